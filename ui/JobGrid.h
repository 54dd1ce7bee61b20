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

#include "shell/Jobs.h"

namespace zv::ui {

// The raw cell value (an int or a QString) under this role.
inline constexpr int CellValueRole = Qt::UserRole;

class JobModel : public QAbstractTableModel {
 public:
  explicit JobModel(QObject* parent) : QAbstractTableModel(parent) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  int AppendRow();
  void DeleteRow(int row);
  void SetCell(int row, shell::GridColumn column, const shell::CellValue& value);
  // Changes inside an update bracket are drawn once, at its end.
  void BeginUpdate() { ++updateDepth_; }
  void EndUpdate();

 private:
  QString StatusLine(int row) const;
  std::vector<std::array<shell::CellValue, shell::GridColumnCount>> rows_;
  int updateDepth_ = 0;
  bool changed_ = false;
};

// The progress column: a gradient bar with the percentage.
class ProgressDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class JobGrid : public QTableView {
 public:
  explicit JobGrid(QWidget* parent);
  JobModel& Model() { return *model_; }
  // Called with the local files of a drop, in drop order.
  std::function<void(const std::vector<std::string>&)> onFilesDropped;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  JobModel* model_;
};

}  // namespace zv::ui
