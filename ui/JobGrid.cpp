// The job grid: model, progress delegate and the view that takes drops.
#include "ui/JobGrid.h"

#include "ui/FileDrop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace zv::ui {
namespace {

// A number of a cell: an int, or the decimal text some cells hold ("0").
int Number(const shell::CellValue& value) {
  if (const int* number = std::get_if<int>(&value)) return *number;
  try {
    // std::stoi reads the leading digits, so "45" gives 45. Empty or non-numeric text throws
    // invalid_argument and a number too big for int throws out_of_range; both end in the handler
    // below.
    return std::stoi(std::get<std::string>(value));
  } catch (const std::exception&) {
    // In the progress column -1 is drawn as 0%, because ProgressDelegate::paint clamps it.
    return -1;
  }
}

// A kind outside the three cases gives a null icon, and the cell then shows no decoration.
QIcon FileKindIcon(int kind) {
  QStyle* style = QApplication::style();
  switch (static_cast<zv::shell::FileIcon>(kind)) {
    case shell::FileIcon::Video:
      return style->standardIcon(QStyle::SP_MediaPlay);
    case shell::FileIcon::Audio:
      return style->standardIcon(QStyle::SP_MediaVolume);
    case shell::FileIcon::Dvd:
      return style->standardIcon(QStyle::SP_DriveDVDIcon);
    default:
      return {};
  }
}

// Waiting: a small clock (the style has none; a pause symbol said "paused").
QIcon WaitingIcon() {
  QPixmap pixmap(16, 16);
  // A new QPixmap has undefined content, so it is cleared before anything is drawn on it.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.4));
  painter.setBrush(QColor(0xfa, 0xfa, 0xfa));
  // The circle runs from 1.5 to 14.5. Half of the 1.4 wide pen lies outside it, so the outline
  // reaches from 0.8 to 15.2 and is not cut off at the edge of the 16 pixel square.
  painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  painter.drawLine(QPointF(8, 8), QPointF(8, 4));
  painter.drawLine(QPointF(8, 8), QPointF(11, 9.5));
  return QIcon(pixmap);
}

QIcon StatusIcon(int status) {
  QStyle* style = QApplication::style();
  switch (static_cast<shell::JobState>(status)) {
    case shell::JobState::Waiting:
      return WaitingIcon();
    case shell::JobState::Converting:
      return style->standardIcon(QStyle::SP_BrowserReload);
    case shell::JobState::Converted:
      return style->standardIcon(QStyle::SP_DialogApplyButton);
    case shell::JobState::Failed:
      return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case shell::JobState::Stopped:
      return style->standardIcon(QStyle::SP_MediaStop);
    default:
      return {};
  }
}

// QT_TRANSLATE_NOOP only marks the word for the translation tools and hands back the English
// literal. StatusLine translates it later and also needs the English form for a comparison, so
// translating here would break that. The "JobGrid" context must be the same in both places.
const char* StatusText(int status) {
  switch (static_cast<shell::JobState>(status)) {
    case shell::JobState::Waiting:
      return QT_TRANSLATE_NOOP("JobGrid", "Waiting");
    case shell::JobState::Converting:
      return QT_TRANSLATE_NOOP("JobGrid", "Converting");
    case shell::JobState::Converted:
      return QT_TRANSLATE_NOOP("JobGrid", "Converted");
    case shell::JobState::Failed:
      return QT_TRANSLATE_NOOP("JobGrid", "Failed");
    case shell::JobState::Stopped:
      return QT_TRANSLATE_NOOP("JobGrid", "Stopped");
    default:
      return "";
  }
}

}  // namespace

int JobModel::rowCount(const QModelIndex& parent) const {
  // Only the invisible root has rows. Qt expects a table model to report 0 for a valid parent,
  // otherwise the cells would seem to have children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int JobModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shell::GridColumnCount; }

QVariant JobModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const shell::CellValue& value = rows_[index.row()][index.column()];
  const int column = index.column();
  switch (role) {
    case CellValueRole:
      if (const int* number = std::get_if<int>(&value)) return *number;
      // What is not an int is read as a string here. This role gives the stored value as it is,
      // without the icons, state words and number conversion of the other roles.
      return QString::fromStdString(std::get<std::string>(value));
    case Qt::DisplayRole:
      // The status cell's text is put together from two columns of the row, the state and the
      // reason.
      if (column == shell::Index(shell::GridColumn::Status)) return StatusLine(index.row());
      if (column == shell::Index(shell::GridColumn::FileIcon)) return {};
      // Progress goes out as an int even when the cell holds decimal text, because the delegate
      // reads this role with toInt().
      if (column == shell::Index(shell::GridColumn::Progress)) return Number(value);
      if (const int* number = std::get_if<int>(&value)) return QString::number(*number);
      return QString::fromStdString(std::get<std::string>(value));
    case Qt::DecorationRole:
      if (column == shell::Index(shell::GridColumn::FileIcon)) return FileKindIcon(Number(value));
      if (column == shell::Index(shell::GridColumn::Status)) return StatusIcon(Number(value));
      return {};
    case Qt::ToolTipRole:
      if (column == shell::Index(shell::GridColumn::Status)) return StatusLine(index.row());
      return {};
    case Qt::TextAlignmentRole:
      if (column == shell::Index(shell::GridColumn::FileIcon)) return int(Qt::AlignCenter);
      return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
      return {};
  }
}

// "Failed: the reason" (or the state alone), for the status cell and its tooltip.
QString JobModel::StatusLine(int givenRow) const {
  const auto& row = rows_[givenRow];
  const char* englishState = StatusText(Number(row[shell::Index(shell::GridColumn::Status)]));
  const QString state = QCoreApplication::translate("JobGrid", englishState);
  // get_if gives null when the reason cell holds an int; the state is then shown alone.
  const std::string* reason = std::get_if<std::string>(&row[shell::Index(shell::GridColumn::Reason)]);
  // The logic's reason may be the state's English word ("Stopped").
  if (!reason || reason->empty() || *reason == englishState || QString::fromStdString(*reason) == state) return state;
  // The arg form with two strings fills both places in one pass, so a "%2" inside an inserted text
  // is not taken for a place marker. "Failed" with the reason "disk full" gives "Failed: disk
  // full".
  return QCoreApplication::translate("JobGrid", "%1: %2").arg(state, QString::fromStdString(*reason));
}

QVariant JobModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= shell::GridColumnCount)
    return {};
  return QCoreApplication::translate("JobGrid", shell::GridColumns[section].caption);
}

// No cell is editable or a drop target by itself. Drops work because JobGrid answers the drag
// events for the whole view.
Qt::ItemFlags JobModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Returns the new row's number for later SetCell calls. The row appears in the view at once, even
// inside an update bracket, since only cell changes are held back. The begin and end calls must
// enclose the change to rows_, or the view's idea of the rows goes out of step with the model.
int JobModel::AppendRow() {
  const int row = rowCount();
  beginInsertRows({}, row, row);
  rows_.emplace_back();
  endInsertRows();
  return row;
}

// A row number out of range is ignored. The rows below the deleted one move up by one, so row
// numbers a caller has kept for them are then one too high.
void JobModel::DeleteRow(int row) {
  if (row < 0 || row >= rowCount()) return;
  beginRemoveRows({}, row, row);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
}

void JobModel::SetCell(int row, shell::GridColumn givenColumn, const shell::CellValue& value) {
  const int column = shell::Index(givenColumn);
  if (row < 0 || row >= rowCount() || column < 0 || column >= shell::GridColumnCount) return;
  rows_[row][column] = value;
  // Inside a bracket the value is stored at once and only the signal waits; data() already returns
  // the new value.
  if (updateDepth_ > 0)
    changed_ = true;
  else
    emit dataChanged(index(row, column), index(row, column));
}

// Brackets may be nested: with two open, the first EndUpdate only lowers the depth from 2 to 1 and
// the second sends the signal. A call without an open bracket does nothing.
void JobModel::EndUpdate() {
  if (updateDepth_ > 0 && --updateDepth_ == 0 && changed_) {
    changed_ = false;
    // One signal covers the whole table instead of tracking single cells. The row check is needed
    // because the changed rows may have been deleted inside the bracket, and there would be no
    // valid index to report.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, shell::GridColumnCount - 1));
  }
}

void ProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& givenOption,
                             const QModelIndex& index) const {
  QStyleOptionViewItem option(givenOption);
  initStyleOption(&option, index);
  // With the text removed the style still draws the cell's background and selection, but no bare
  // number underneath the bar.
  option.text.clear();
  QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &option, painter, option.widget);

  // Number() may give -1 and a cell may hold more than 100; the clamp keeps the bar inside its
  // frame.
  const int percent = std::clamp(index.data(Qt::DisplayRole).toInt(), 0, 100);
  const QRect frame = givenOption.rect.adjusted(4, 6, -4, -6);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(QColor(0x80, 0x80, 0x80));
  painter->setBrush(QColor(0xf4, 0xf4, 0xf4));
  painter->drawRoundedRect(frame, 3, 3);
  if (percent > 0) {
    QRect bar = frame.adjusted(1, 1, -1, -1);
    // Multiplying before dividing keeps the integer result useful: a width of 89 at 50 percent
    // gives 4450 / 100 = 44, while 50 / 100 first would give 0.
    bar.setWidth(bar.width() * percent / 100);
    QLinearGradient gradient(bar.topLeft(), bar.bottomLeft());
    gradient.setColorAt(0, QColor(0x9c, 0xe0, 0x8a));
    gradient.setColorAt(1, QColor(0x2e, 0x9a, 0x2a));
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    painter->drawRoundedRect(bar, 2, 2);
  }
  painter->setPen(Qt::black);
  painter->drawText(frame, Qt::AlignCenter, QString::number(percent) + "%");
  // The view uses the same painter for the other cells, so the pen, brush and render hint set here
  // must not stay behind.
  painter->restore();
}

JobGrid::JobGrid(QWidget* parent) : QTableView(parent), model_(new JobModel(this)) {
  setObjectName("jobGrid");
  setModel(model_);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);
  setDragDropMode(QAbstractItemView::DropOnly);
  // The DropOnly mode above switches drops on, so this has to come after it. The grid then refuses
  // files until QtMainWindow::AcceptDroppedFiles.
  setAcceptDrops(false);
  setShowGrid(true);
  // A view does not own its delegates; the grid as parent is what deletes this one.
  setItemDelegateForColumn(shell::Index(shell::GridColumn::Progress), new ProgressDelegate(this));
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(30);
  QHeaderView* header = horizontalHeader();
  header->setFixedHeight(24);
  header->setSectionsMovable(false);
  header->setSectionsClickable(false);
  header->setSectionResizeMode(QHeaderView::Stretch);
  // The call without a section applies to the whole header, so the exception for the icon column
  // must follow it. In the other order the column would be stretched as well and lose its fixed
  // width.
  header->setSectionResizeMode(shell::Index(shell::GridColumn::FileIcon), QHeaderView::Fixed);
  header->resizeSection(shell::Index(shell::GridColumn::FileIcon), 34);
  // Hidden columns keep their cells in the model, so SetCell, data and StatusLine work on them as
  // on the visible ones.
  for (int column = 0; column < shell::GridColumnCount; ++column)
    if (!shell::GridColumns[column].visible) hideColumn(column);
}

// The base class is not called, so Qt's item view checks, which look at the model's MIME types and
// drop flags, do not decide about files.
void JobGrid::dragEnterEvent(QDragEnterEvent* event) { AnswerFileDrag(event); }

void JobGrid::dragMoveEvent(QDragMoveEvent* event) { AnswerFileDrag(event); }

void JobGrid::dropEvent(QDropEvent* event) {
  TakeFileDrop(event, this, [this](const std::vector<std::string>& files) {
    // Calling an empty std::function throws, so a drop without a handler is simply let go.
    if (onFilesDropped) onFilesDropped(files);
  });
}

}  // namespace zv::ui
