// The job grid (lvFiles): a table model over the columns of the job
// records' rows, a delegate that draws the progress column as a bar, and the
// table view that takes dropped files (local files of a text/uri-list).
#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "Jobs.h"

namespace zv::ui {

// The raw cell value (an int or a QString) under this role.
inline constexpr int CellValueRole = Qt::UserRole;

class TJobModel : public QAbstractTableModel {
 public:
  explicit TJobModel(QObject* AParent) : QAbstractTableModel(AParent) {}

  int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
  int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
  QVariant data(const QModelIndex& AIndex, int ARole) const override;
  QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

  int AppendRow();
  void DeleteRow(int ARow);
  void SetCell(int ARow, int AColumn, const TCellValue& AValue);
  // Changes inside an update bracket are drawn once, at its end.
  void BeginUpdate() { ++FUpdateDepth; }
  void EndUpdate();

 private:
  QString StatusLine(int ARow) const;
  std::vector<std::array<TCellValue, GridColumnCount>> FRows;
  int FUpdateDepth = 0;
  bool FChanged = false;
};

// The progress column: a gradient bar with the percentage.
class TProgressDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;
};

class TJobGrid : public QTableView {
 public:
  explicit TJobGrid(QWidget* AParent);
  TJobModel& Model() { return *FModel; }
  // Called with the local files of a drop, in drop order.
  std::function<void(const std::vector<std::string>&)> OnFilesDropped;

 protected:
  void dragEnterEvent(QDragEnterEvent* AEvent) override;
  void dragMoveEvent(QDragMoveEvent* AEvent) override;
  void dropEvent(QDropEvent* AEvent) override;

 private:
  TJobModel* FModel;
};

}  // namespace zv::ui
