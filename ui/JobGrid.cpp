// The job grid: model, progress delegate and the view that takes drops.
#include "JobGrid.h"

#include <QApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QUrl>

namespace zv::ui {
namespace {

// A number of a cell: an int, or the decimal text some cells hold ("0").
int Number(const TCellValue& AValue) {
  if (const int* number = std::get_if<int>(&AValue)) return *number;
  try {
    return std::stoi(std::get<std::string>(AValue));
  } catch (const std::exception&) {
    return -1;
  }
}

QIcon FileIcon(int AKind) {
  QStyle* style = QApplication::style();
  switch (AKind) {
    case fiVideo: return style->standardIcon(QStyle::SP_MediaPlay);
    case fiAudio: return style->standardIcon(QStyle::SP_MediaVolume);
    case fiDVD: return style->standardIcon(QStyle::SP_DriveDVDIcon);
    default: return {};
  }
}

// Waiting: a small clock (the style has none; a pause symbol said "paused").
QIcon WaitingIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.4));
  painter.setBrush(QColor(0xfa, 0xfa, 0xfa));
  painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  painter.drawLine(QPointF(8, 8), QPointF(8, 4));
  painter.drawLine(QPointF(8, 8), QPointF(11, 9.5));
  return QIcon(pixmap);
}

QIcon StatusIcon(int AStatus) {
  QStyle* style = QApplication::style();
  switch (AStatus) {
    case jsWaiting: return WaitingIcon();
    case jsConverting: return style->standardIcon(QStyle::SP_BrowserReload);
    case jsConverted: return style->standardIcon(QStyle::SP_DialogApplyButton);
    case jsFailed: return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case jsStopped: return style->standardIcon(QStyle::SP_MediaStop);
    default: return {};
  }
}

const char* StatusText(int AStatus) {
  switch (AStatus) {
    case jsWaiting: return "Waiting";
    case jsConverting: return "Converting";
    case jsConverted: return "Converted";
    case jsFailed: return "Failed";
    case jsStopped: return "Stopped";
    default: return "";
  }
}

}  // namespace

int TJobModel::rowCount(const QModelIndex& AParent) const {
  return AParent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TJobModel::columnCount(const QModelIndex& AParent) const { return AParent.isValid() ? 0 : GridColumnCount; }

QVariant TJobModel::data(const QModelIndex& AIndex, int ARole) const {
  if (!AIndex.isValid() || AIndex.row() >= rowCount()) return {};
  const TCellValue& value = FRows[AIndex.row()][AIndex.column()];
  const int column = AIndex.column();
  switch (ARole) {
    case CellValueRole:
      if (const int* number = std::get_if<int>(&value)) return *number;
      return QString::fromStdString(std::get<std::string>(value));
    case Qt::DisplayRole:
      if (column == colStatus) return StatusLine(AIndex.row());
      if (column == clFileIcon) return {};
      if (column == ColProgress) return Number(value);
      if (const int* number = std::get_if<int>(&value)) return QString::number(*number);
      return QString::fromStdString(std::get<std::string>(value));
    case Qt::DecorationRole:
      if (column == clFileIcon) return FileIcon(Number(value));
      if (column == colStatus) return StatusIcon(Number(value));
      return {};
    case Qt::ToolTipRole:
      if (column == colStatus) return StatusLine(AIndex.row());
      return {};
    case Qt::TextAlignmentRole:
      if (column == clFileIcon) return int(Qt::AlignCenter);
      return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
      return {};
  }
}

// "Failed: the reason" (or the state alone), for the status cell and its tooltip.
QString TJobModel::StatusLine(int ARow) const {
  const auto& row = FRows[ARow];
  const QString state = StatusText(Number(row[colStatus]));
  const std::string* reason = std::get_if<std::string>(&row[colReason]);
  if (!reason || reason->empty() || QString::fromStdString(*reason) == state) return state;
  return state + ": " + QString::fromStdString(*reason);
}

QVariant TJobModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
  if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole || ASection < 0 || ASection >= GridColumnCount)
    return {};
  return QString(GridColumns[ASection].Caption);
}

Qt::ItemFlags TJobModel::flags(const QModelIndex& AIndex) const {
  return AIndex.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

int TJobModel::AppendRow() {
  const int row = rowCount();
  beginInsertRows({}, row, row);
  FRows.emplace_back();
  endInsertRows();
  return row;
}

void TJobModel::DeleteRow(int ARow) {
  if (ARow < 0 || ARow >= rowCount()) return;
  beginRemoveRows({}, ARow, ARow);
  FRows.erase(FRows.begin() + ARow);
  endRemoveRows();
}

void TJobModel::SetCell(int ARow, int AColumn, const TCellValue& AValue) {
  if (ARow < 0 || ARow >= rowCount() || AColumn < 0 || AColumn >= GridColumnCount) return;
  FRows[ARow][AColumn] = AValue;
  if (FUpdateDepth > 0)
    FChanged = true;
  else
    emit dataChanged(index(ARow, AColumn), index(ARow, AColumn));
}

void TJobModel::EndUpdate() {
  if (FUpdateDepth > 0 && --FUpdateDepth == 0 && FChanged) {
    FChanged = false;
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, GridColumnCount - 1));
  }
}

void TProgressDelegate::paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const {
  QStyleOptionViewItem option(AOption);
  initStyleOption(&option, AIndex);
  option.text.clear();
  QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &option, APainter, option.widget);

  const int percent = std::clamp(AIndex.data(Qt::DisplayRole).toInt(), 0, 100);
  const QRect frame = AOption.rect.adjusted(4, 6, -4, -6);
  APainter->save();
  APainter->setRenderHint(QPainter::Antialiasing);
  APainter->setPen(QColor(0x80, 0x80, 0x80));
  APainter->setBrush(QColor(0xf4, 0xf4, 0xf4));
  APainter->drawRoundedRect(frame, 3, 3);
  if (percent > 0) {
    QRect bar = frame.adjusted(1, 1, -1, -1);
    bar.setWidth(bar.width() * percent / 100);
    QLinearGradient gradient(bar.topLeft(), bar.bottomLeft());
    gradient.setColorAt(0, QColor(0x9c, 0xe0, 0x8a));
    gradient.setColorAt(1, QColor(0x2e, 0x9a, 0x2a));
    APainter->setPen(Qt::NoPen);
    APainter->setBrush(gradient);
    APainter->drawRoundedRect(bar, 2, 2);
  }
  APainter->setPen(Qt::black);
  APainter->drawText(frame, Qt::AlignCenter, QString::number(percent) + "%");
  APainter->restore();
}

TJobGrid::TJobGrid(QWidget* AParent) : QTableView(AParent), FModel(new TJobModel(this)) {
  setObjectName("lvFiles");
  setModel(FModel);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);
  setDragDropMode(QAbstractItemView::DropOnly);
  setAcceptDrops(false);
  setShowGrid(true);
  setItemDelegateForColumn(ColProgress, new TProgressDelegate(this));
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(30);
  QHeaderView* header = horizontalHeader();
  header->setFixedHeight(24);
  header->setSectionsMovable(false);
  header->setSectionsClickable(false);
  header->setSectionResizeMode(QHeaderView::Stretch);
  header->setSectionResizeMode(clFileIcon, QHeaderView::Fixed);
  header->resizeSection(clFileIcon, 34);
  for (int column = 0; column < GridColumnCount; ++column)
    if (!GridColumns[column].Visible) hideColumn(column);
}

namespace {

std::vector<std::string> LocalFiles(const QMimeData* AData) {
  std::vector<std::string> files;
  if (!AData || !AData->hasUrls()) return files;
  for (const QUrl& url : AData->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  return files;
}

}  // namespace

void TJobGrid::dragEnterEvent(QDragEnterEvent* AEvent) {
  if (LocalFiles(AEvent->mimeData()).empty()) return AEvent->ignore();
  AEvent->acceptProposedAction();
}

void TJobGrid::dragMoveEvent(QDragMoveEvent* AEvent) {
  if (LocalFiles(AEvent->mimeData()).empty()) return AEvent->ignore();
  AEvent->acceptProposedAction();
}

void TJobGrid::dropEvent(QDropEvent* AEvent) {
  const std::vector<std::string> files = LocalFiles(AEvent->mimeData());
  if (files.empty()) return AEvent->ignore();
  AEvent->acceptProposedAction();
  // Handled once the drag source has its answer, as the system's dropped-files
  // message was: the add runs a modal dialog, which must not hold the drag.
  QMetaObject::invokeMethod(
      this, [this, files] {
        if (OnFilesDropped) OnFilesDropped(files);
      },
      Qt::QueuedConnection);
}

}  // namespace zv::ui
