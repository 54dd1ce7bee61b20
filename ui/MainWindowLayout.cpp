// The main window's widgets, commands and menus, and the forwarding of the
// user's actions to the logic.
#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "shell/MainController.h"
#include "shell/ProcessEntry.h"
#include "ui/ExceptionGuard.h"
#include "ui/JobGrid.h"
#include "ui/LogPanel.h"
#include "ui/MainWindow.h"

namespace zv::ui {

using M = shell::MainCommand;

namespace {

// Ties one command to its object name, its untranslated caption and the controller method that
// runs it. BuildCommands turns each row into a QAction.
struct CommandInfo {
  M command;
  const char* name;
  const char* caption;
  void (shell::MainController::*handler)();  // nullptr: handled by the window
};
// The array is sized by MainCommandCount: an extra row does not compile, while a missing one
// leaves a zeroed row whose name and caption are null. Row order is free, because BuildCommands
// stores each action under its command's value and not under its row. Commands that share a
// handler, such as Remove and JobMenuRemove, still get separate actions, so each has its own
// caption and state.
constexpr CommandInfo CommandInfos[shell::MainCommandCount] = {
    {M::AddVideos, "addVideos", QT_TRANSLATE_NOOP("MainWindow", "Add Video"), &shell::MainController::AddVideos},
    {M::JobMenuAddVideos, "jobMenuAddVideos", QT_TRANSLATE_NOOP("MainWindow", "Add Video"),
     &shell::MainController::AddVideos},
    {M::AddDvd, "addDvd", QT_TRANSLATE_NOOP("MainWindow", "Add DVD"), nullptr},
    {M::Remove, "removeJob", QT_TRANSLATE_NOOP("MainWindow", "Remove Video"),
     &shell::MainController::RemoveSelectedJob},
    {M::JobMenuRemove, "jobMenuRemove", QT_TRANSLATE_NOOP("MainWindow", "Remove Selected File"),
     &shell::MainController::RemoveSelectedJob},
    {M::ClearAll, "clearAll", QT_TRANSLATE_NOOP("MainWindow", "Clear All"), &shell::MainController::ClearAll},
    {M::MenuClearAll, "jobMenuClearAll", QT_TRANSLATE_NOOP("MainWindow", "Clear All"),
     &shell::MainController::ClearAll},
    {M::Convert, "convert", QT_TRANSLATE_NOOP("MainWindow", "Convert"), &shell::MainController::Convert},
    {M::Stop, "stop", QT_TRANSLATE_NOOP("MainWindow", "Stop"), &shell::MainController::Stop},
    {M::Pause, "pause", QT_TRANSLATE_NOOP("MainWindow", "Pause"), &shell::MainController::Pause},
    {M::Resume, "resume", QT_TRANSLATE_NOOP("MainWindow", "Resume"), &shell::MainController::Resume},
    {M::Preview, "preview", QT_TRANSLATE_NOOP("MainWindow", "Preview"), &shell::MainController::ShowPreview},
    {M::JobMenuSettings, "jobMenuSettings", QT_TRANSLATE_NOOP("MainWindow", "Conversion Settings"),
     &shell::MainController::EditSelectedJob},
    {M::JobMenuPlay, "jobMenuPlay", QT_TRANSLATE_NOOP("MainWindow", "Play Output Video"),
     &shell::MainController::PlaySelectedOutput},
    {M::JobMenuOpenFolder, "jobMenuOpenFolder", QT_TRANSLATE_NOOP("MainWindow", "Open Output Folder"),
     &shell::MainController::OpenOutputFolder},
    {M::Settings, "settings", QT_TRANSLATE_NOOP("MainWindow", "Settings"), &shell::MainController::ShowSettings},
    {M::About, "about", QT_TRANSLATE_NOOP("MainWindow", "About"), &shell::MainController::ShowAbout},
    {M::ChooseOutputFolder, "chooseOutputFolder", "  ...", &shell::MainController::ChooseOutputFolder},
};

// The banner at the top; pressing it drags the window like its title bar.
class Banner : public QWidget {
 public:
  // The height is fixed at 46 pixels, so the layout stretches the banner only in width.
  explicit Banner(QWidget* parent) : QWidget(parent) {
    setObjectName("banner");
    setFixedHeight(46);
  }

 protected:
  // Everything is worked out from the current size on each paint, so the gradient spans the full
  // width after a resize. Only the left edge of the text rectangle moves in, by 14 pixels, which
  // indents the title and keeps it vertically centred.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, QColor(0x1d, 0x3a, 0x5f));
    gradient.setColorAt(1, QColor(0x3f, 0x7c, 0xb8));
    painter.fillRect(rect(), gradient);
    QFont font = painter.font();
    font.setPointSize(font.pointSize() + 8);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(14, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, shell::ApplicationTitle);
  }
  // The windowHandle() test is needed because a widget has no QWindow until its native window
  // exists. From startSystemMove() on, the window system carries out the drag, so no move or
  // release handling is needed here.
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && window()->windowHandle()) window()->windowHandle()->startSystemMove();
  }
};

QIcon Icon(QWidget* widget, QStyle::StandardPixmap pixmap) { return widget->style()->standardIcon(pixmap); }

}  // namespace

// The order of the three steps matters. BuildCommands creates the actions that the toolbar and the
// menus share, and BuildMenus attaches the context menu to grid_, which BuildCentral creates.
// Swapping them would use pointers that are not set yet.
QtMainWindow::QtMainWindow() {
  setObjectName("mainWindow");
  setWindowTitle(shell::MainCaption);
  BuildCommands();
  BuildCentral();
  BuildMenus();
  resize(900, 600);
}

QtMainWindow::~QtMainWindow() = default;

// Every call from the window to the controller goes through here. Without a controller the action
// is silently dropped, so callers must set up beforehand any result they read afterwards, as
// closeEvent does with its flag. The reference is taken before the call, so the action keeps
// working on the same controller even if main_ changes while it runs.
void QtMainWindow::Forward(const std::function<void(shell::MainController&)>& action) {
  if (!main_) return;
  shell::MainController& main = *main_;
  Guarded([&] { action(main); });
}

// Creates the actions once. Toolbar, menus and context menu later add these same objects, so
// enabling, hiding or renaming an action shows in all of them at once.
void QtMainWindow::BuildCommands() {
  for (const CommandInfo& info : CommandInfos) {
    auto* action = new QAction(QCoreApplication::translate("MainWindow", info.caption), this);
    action->setObjectName(info.name);
    // The slot is the command's numeric value, so those values must stay within the array.
    // BuildCentral looks the actions up in the same way.
    commands_[static_cast<int>(info.command)] = action;
    // A row without a handler gets no connection here and must be connected by hand, as AddDvd is
    // just below. The method pointer is copied into the lambda and called on whatever controller
    // Forward finds when the action fires.
    if (info.handler)
      connect(action, &QAction::triggered, this,
              [this, handler = info.handler] { Forward([&](shell::MainController& main) { (main.*handler)(); }); });
  }
  // The callback is tested when the action fires and not now, so it may be assigned after the
  // window is built. It bypasses Forward and therefore works without a controller.
  connect(&Command(M::AddDvd), &QAction::triggered, this, [this] {
    if (onAddDVD) Guarded(onAddDVD);
  });
  // These are exactly the commands that BuildCentral puts on the toolbar, where the icon stands
  // above the text. Menu-only commands have none.
  const std::pair<M, QStyle::StandardPixmap> icons[] = {{M::AddVideos, QStyle::SP_FileDialogNewFolder},
                                                        {M::AddDvd, QStyle::SP_DriveDVDIcon},
                                                        {M::Remove, QStyle::SP_DialogDiscardButton},
                                                        {M::ClearAll, QStyle::SP_TrashIcon},
                                                        {M::Convert, QStyle::SP_MediaPlay},
                                                        {M::Stop, QStyle::SP_MediaStop},
                                                        {M::Pause, QStyle::SP_MediaPause},
                                                        {M::Resume, QStyle::SP_MediaSeekForward},
                                                        {M::Preview, QStyle::SP_DesktopIcon},
                                                        {M::Settings, QStyle::SP_FileDialogDetailedView}};
  for (const auto& [command, pixmap] : icons) Command(command).setIcon(Icon(this, pixmap));
  // Pause and Resume share a key: only the one shown takes it.
  const std::pair<M, QKeySequence> keys[] = {{M::AddVideos, QKeySequence::Open},
                                             {M::AddDvd, QKeySequence(Qt::CTRL | Qt::Key_D)},
                                             {M::Remove, QKeySequence::Delete},
                                             {M::Convert, QKeySequence(Qt::CTRL | Qt::Key_Return)},
                                             {M::Pause, QKeySequence(Qt::CTRL | Qt::Key_P)},
                                             {M::Resume, QKeySequence(Qt::CTRL | Qt::Key_P)},
                                             {M::Stop, QKeySequence(Qt::CTRL | Qt::Key_Period)},
                                             {M::Settings, QKeySequence(Qt::CTRL | Qt::Key_Comma)}};
  for (const auto& [command, key] : keys) Command(command).setShortcut(key);
  // setShortcuts() replaces the single key set by the loop above, so Ctrl+Return has to be listed
  // again. Qt::Key_Enter is the Enter key of the numeric keypad, which Qt treats as a different
  // key from Return.
  Command(M::Convert).setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});

  // This action and the three help actions below are not MainCommand values, so they live in their
  // own members and are connected one by one.
  showLog_ = new QAction(QCoreApplication::translate("MainWindow", "Show Log"), this);
  showLog_->setObjectName("showLogAction");
  showLog_->setCheckable(true);
  // The signal is triggered and not toggled: triggered comes from the user's activation, but not
  // from setChecked(). The logic can therefore update the check mark without calling ToggleLog
  // again.
  connect(showLog_, &QAction::triggered, this,
          [this] { Forward([](shell::MainController& main) { main.ToggleLog(); }); });
  onlineHelp_ = new QAction(QCoreApplication::translate("MainWindow", "&Online Help"), this);
  onlineHelp_->setShortcut(QKeySequence::HelpContents);
  homePage_ = new QAction(QCoreApplication::translate("MainWindow", "&Home Page of Zentravo"), this);
  update_ = new QAction(QCoreApplication::translate("MainWindow", "&Update"), this);
  connect(onlineHelp_, &QAction::triggered, this,
          [this] { Forward([](shell::MainController& main) { main.OpenOnlineHelp(); }); });
  connect(homePage_, &QAction::triggered, this,
          [this] { Forward([](shell::MainController& main) { main.OpenHomePage(); }); });
  connect(update_, &QAction::triggered, this,
          [this] { Forward([](shell::MainController& main) { main.OpenHomePage(); }); });
}

// Needs the actions from BuildCommands and the grid from BuildCentral.
void QtMainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(QCoreApplication::translate("MainWindow", "&File"));
  file->addActions({&Command(M::AddVideos), &Command(M::AddDvd), &Command(M::Remove), &Command(M::MenuClearAll)});
  file->addSeparator();
  // Exit only calls close(), so it passes through closeEvent and its CanClose question like the
  // title bar's close button.
  QAction* exit = file->addAction(QCoreApplication::translate("MainWindow", "E&xit"), this, &QWidget::close);
  exit->setObjectName("exitAction");
  exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  QMenu* convert = menuBar()->addMenu(QCoreApplication::translate("MainWindow", "&Convert"));
  convert->addActions(
      {&Command(M::Convert), &Command(M::Stop), &Command(M::Pause), &Command(M::Resume), &Command(M::Preview)});
  QMenu* options = menuBar()->addMenu(QCoreApplication::translate("MainWindow", "&Options"));
  options->addActions({&Command(M::JobMenuSettings), &Command(M::JobMenuOpenFolder), &Command(M::JobMenuPlay)});
  options->addSeparator();
  options->addActions({showLog_, &Command(M::Settings)});
  QMenu* help = menuBar()->addMenu(QCoreApplication::translate("MainWindow", "&Help"));
  help->addActions({onlineHelp_, homePage_, update_});
  help->addSeparator();
  help->addAction(&Command(M::About));
  // The row commands' states are worked out as their menus open.
  for (QMenu* menu : {options, file})
    connect(menu, &QMenu::aboutToShow, this,
            [this] { Forward([](shell::MainController& main) { main.PrepareJobMenu(); }); });

  // The context menu is kept for the window's lifetime and reused for each request. It repeats
  // some File and Options entries under the JobMenu commands' own captions.
  popup_ = new QMenu(this);
  popup_->setObjectName("jobMenu");
  popup_->addActions({&Command(M::JobMenuAddVideos), &Command(M::JobMenuRemove), &Command(M::JobMenuSettings)});
  popup_->addSeparator();
  popup_->addActions({&Command(M::JobMenuOpenFolder), &Command(M::JobMenuPlay)});
  // With this policy Qt emits customContextMenuRequested instead of sending the grid a context
  // menu event, so the menu can be handled here.
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
    // The states must be settled before the menu appears. popup_ is not among the menus connected
    // to aboutToShow above, so the call is made here.
    Forward([](shell::MainController& main) { main.PrepareJobMenu(); });
    // For a scrolling view the signal's point is in viewport coordinates. Mapping it from the grid
    // itself would shift the menu by the size of the headers and frame. popup() returns at once
    // and does not wait for a choice.
    popup_->popup(grid_->viewport()->mapToGlobal(point));
  });
}

// Stacks banner, toolbar, folder row, grid, log panel and progress bar from top to bottom. Of
// these only the grid has a stretch factor, so it takes the spare height and gives some up when
// the log panel appears.
void QtMainWindow::BuildCentral() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(new Banner(central));

  toolBar_ = new QToolBar(QCoreApplication::translate("MainWindow", "Commands"), central);
  toolBar_->setObjectName("toolBar");
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  for (M command : {M::AddVideos, M::AddDvd, M::Remove, M::ClearAll}) toolBar_->addAction(&Command(command));
  toolBar_->addSeparator();
  for (M command : {M::Convert, M::Stop, M::Pause, M::Resume, M::Preview}) toolBar_->addAction(&Command(command));
  toolBar_->addSeparator();
  toolBar_->addAction(&Command(M::Settings));
  // Help is a plain button because it has no command of its own. InstantPopup opens its menu on a
  // press, with no separate arrow to hit.
  auto* help = new QToolButton(toolBar_);
  help->setObjectName("helpButton");
  help->setText(QCoreApplication::translate("MainWindow", "Help"));
  help->setIcon(Icon(this, QStyle::SP_DialogHelpButton));
  help->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  help->setPopupMode(QToolButton::InstantPopup);
  auto* helpMenu = new QMenu(help);
  helpMenu->addActions({onlineHelp_, homePage_, update_});
  helpMenu->addSeparator();
  helpMenu->addAction(&Command(M::About));
  help->setMenu(helpMenu);
  toolBar_->addWidget(help);
  // Runs after the toolbar is filled, because widgetForAction() returns null for an action that is
  // not on it. Such commands are skipped; the others get names like "convertButton", from
  // "convert" plus "Button".
  for (const CommandInfo& info : CommandInfos)
    if (QWidget* button = toolBar_->widgetForAction(commands_[static_cast<int>(info.command)]))
      button->setObjectName(QString(info.name) + "Button");
  layout->addWidget(toolBar_);

  auto* folderRow = new QHBoxLayout;
  folderRow->setContentsMargins(6, 0, 6, 0);
  folderRow->addWidget(new QLabel(QCoreApplication::translate("MainWindow", "Output Folder:"), central));
  outPath_ = new QLineEdit(central);
  outPath_->setObjectName("outputFolderEdit");
  // The path is for display only. The user changes it through the browse button, which triggers
  // ChooseOutputFolder.
  outPath_->setReadOnly(true);
  folderRow->addWidget(outPath_, 1);
  auto* browse = new QToolButton(central);
  browse->setObjectName("outputFolderBrowseButton");
  // Qt drops a trailing "..." from an action's text on buttons; the
  // caption is kept as it is.
  Command(M::ChooseOutputFolder).setIconText(Command(M::ChooseOutputFolder).text());
  // The button takes its text from the action, so the icon text has to be set first. It then
  // follows the action's enabled state and triggers it when clicked.
  browse->setDefaultAction(&Command(M::ChooseOutputFolder));
  folderRow->addWidget(browse);
  layout->addLayout(folderRow);

  grid_ = new JobGrid(central);
  grid_->onFilesDropped = [this](const std::vector<std::string>& files) {
    Forward([&](shell::MainController& main) { main.FilesDropped(files); });
  };
  // The clicked index is ignored: EditSelectedJob takes no row, and the view signals this only for
  // a valid item.
  connect(grid_, &QAbstractItemView::doubleClicked, this,
          [this] { Forward([](shell::MainController& main) { main.EditSelectedJob(); }); });
  layout->addWidget(grid_, 1);

  logPanel_ = new zv::ui::LogPanel(central);
  logPanel_->onClose = [this] { Forward([](shell::MainController& main) { main.HideLog(); }); };
  // Starts hidden, which matches the unchecked Show Log action.
  logPanel_->hide();
  layout->addWidget(logPanel_);

  overall_ = new QProgressBar(central);
  overall_->setObjectName("overallProgress");
  overall_->setRange(0, 100);
  overall_->setValue(0);
  layout->addWidget(overall_);
  // The window takes ownership of the central widget, and with it of everything created under it
  // above.
  setCentralWidget(central);
  statusBar()->setObjectName("statusBar");
}

// Qt sends a show event each time the window reappears, but the controller's Show must run once.
// The flag is set before the call, so a show event arriving during it does not start a second one.
// It is set even without a controller, so main_ has to be in place before the first show.
void QtMainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  Forward([](shell::MainController& main) { main.Show(); });
}

// Only the first paint starts the engine load; later ones just draw. The flag is set before
// posting, so another paint ahead of the queued call does not post it twice.
void QtMainWindow::paintEvent(QPaintEvent* event) {
  QMainWindow::paintEvent(event);
  if (painted_) return;
  painted_ = true;
  // Queued behind this paint, so the window is on screen before the engine loads.
  PostMessage([this] { Forward([](shell::MainController& main) { main.LoadEngineAhead(); }); });
}

void QtMainWindow::closeEvent(QCloseEvent* event) {
  // Starts as true so that a window without a controller, for which Forward does nothing, can
  // still be closed.
  bool allowed = true;
  if (!closeWithoutAsking_) Forward([&allowed](shell::MainController& main) { allowed = main.CanClose(); });
  if (!allowed) {
    // An ignored close event keeps the window open. The return also skips the controller's Close,
    // which must run only when the window is really going.
    event->ignore();
    return;
  }
  Forward([](shell::MainController& main) { main.Close(); });
  QMainWindow::closeEvent(event);
}

// The flag has to be set before close(), which delivers the close event at once. It is not reset,
// so no later close asks either, but closeEvent still calls the controller's Close.
void QtMainWindow::CloseWithoutAsking() {
  closeWithoutAsking_ = true;
  close();
}

}  // namespace zv::ui
