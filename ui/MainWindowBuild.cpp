// The main window's widgets, commands and menus, and the forwarding of the
// user's actions to the logic.
#include <QAction>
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

#include "Guard.h"
#include "JobGrid.h"
#include "LogPanel.h"
#include "MainWindow.h"
#include "ProcessEntry.h"
#include "mainU.h"

namespace zv::ui {

using M = TMainCommand;

namespace {

// One row per command: its enum value, the object name its action gets, the caption and the
// logic's method. BuildCommands makes an action from each row, and BuildCentral uses the names
// again for the tool buttons.
struct TCommandInfo {
  M Command;
  const char* Name;
  const char* Caption;
  void (TfrmMain::*Handler)();  // nullptr: handled by the window
};
// Rows are placed by their enum value and not by their position, so their order here is free. A
// command needs a row, or there is no action for it. Pairs such as bAdd and mnuAdd share a handler
// but are separate actions, so each can be enabled or hidden on its own.
constexpr TCommandInfo CommandInfos[MainCommandCount] = {
    {M::bAdd, "bAdd", "Add Video", &TfrmMain::bAddClick},
    {M::mnuAdd, "mnuAdd", "Add Video", &TfrmMain::bAddClick},
    {M::btnDVD, "btnDVD", "Add DVD", nullptr},
    {M::bRemove, "bRemove", "Remove Video", &TfrmMain::bRemoveClick},
    {M::mnuRemove, "mnuRemove", "Remove Selected File", &TfrmMain::bRemoveClick},
    {M::bRemoveAll, "bRemoveAll", "Clear All", &TfrmMain::bRemoveAllClick},
    {M::mnuClear, "mnuClear", "Clear All", &TfrmMain::bRemoveAllClick},
    {M::bStart, "bStart", "Convert", &TfrmMain::bStartClick},
    {M::bStop, "bStop", "Stop", &TfrmMain::bStopClick},
    {M::bPause, "bPause", "Pause", &TfrmMain::bPauseClick},
    {M::bResume, "bResume", "Resume", &TfrmMain::bResumeClick},
    {M::bPreview, "bPreview", "Preview", &TfrmMain::bPreviewClick},
    {M::mnuEdit1, "mnuEdit1", "Conversion Settings", &TfrmMain::mnuEdit1Click},
    {M::mnuPlay, "mnuPlay", "Play Output Video", &TfrmMain::mnuPlayClick},
    {M::mnuOpenFolder, "mnuOpenFolder", "Open Output Folder", &TfrmMain::mnuOpenFolderClick},
    {M::mnuSettings, "mnuSettings", "Settings", &TfrmMain::mnuSettingsClick},
    {M::mnuAbout, "mnuAbout", "About", &TfrmMain::mnuAboutClick},
    {M::btnOutPath, "btnOutPath", "  ...", &TfrmMain::btnOutPathClick},
};

// The banner at the top; pressing it drags the window like its title bar.
class TBanner : public QWidget {
 public:
  explicit TBanner(QWidget* AParent) : QWidget(AParent) {
    setObjectName("imgBanner");
    setFixedHeight(46);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The gradient is made anew for the current width at each paint, so both end colours stay at
    // the edges when the window is resized.
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, QColor(0x1d, 0x3a, 0x5f));
    gradient.setColorAt(1, QColor(0x3f, 0x7c, 0xb8));
    painter.fillRect(rect(), gradient);
    QFont font = painter.font();
    font.setPointSize(font.pointSize() + 8);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(14, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, ApplicationTitle);
  }
  void mousePressEvent(QMouseEvent* AEvent) override {
    // The window system carries out the move from here on, so no mouse move handling is needed.
    // windowHandle() is null until the native window exists.
    if (AEvent->button() == Qt::LeftButton && window()->windowHandle()) window()->windowHandle()->startSystemMove();
  }
};

QIcon Icon(QWidget* AWidget, QStyle::StandardPixmap APixmap) { return AWidget->style()->standardIcon(APixmap); }

}  // namespace

// The order of the build steps matters: BuildCentral puts the actions of BuildCommands on the tool
// bar, and BuildMenus attaches the context menu to the grid that BuildCentral made.
TQtMainWindow::TQtMainWindow() {
  setObjectName("frmMain");
  setWindowTitle(MainCaption);
  BuildCommands();
  BuildCentral();
  BuildMenus();
  resize(900, 600);
}

TQtMainWindow::~TQtMainWindow() = default;

// User actions reach the logic through here, and without a logic they are dropped. closeEvent
// reads its answer directly after the call, and callers capture locals by reference, so the action
// must have run by the time this returns.
void TQtMainWindow::Forward(const std::function<void(TfrmMain&)>& AAction) {
  if (!FMain) return;
  TfrmMain& main = *FMain;
  Guarded([&] { AAction(main); });
}

void TQtMainWindow::BuildCommands() {
  for (const TCommandInfo& info : CommandInfos) {
    auto* action = new QAction(info.Caption, this);
    action->setObjectName(info.Name);
    FCommands[static_cast<int>(info.Command)] = action;
    // The handler is applied to the logic attached at the time of the click, so the actions can be
    // made before there is one. btnDVD has no handler and gets its own connection below.
    if (info.Handler)
      connect(action, &QAction::triggered, this,
              [this, handler = info.Handler] { Forward([&](TfrmMain& AMain) { (AMain.*handler)(); }); });
  }
  connect(&Command(M::btnDVD), &QAction::triggered, this, [this] {
    // Looked up at each click, so OnAddDVD may be set after the window is built; until then the
    // command does nothing.
    if (OnAddDVD) Guarded(OnAddDVD);
  });
  const std::pair<M, QStyle::StandardPixmap> icons[] = {
      {M::bAdd, QStyle::SP_FileDialogNewFolder}, {M::btnDVD, QStyle::SP_DriveDVDIcon},
      {M::bRemove, QStyle::SP_DialogDiscardButton}, {M::bRemoveAll, QStyle::SP_TrashIcon},
      {M::bStart, QStyle::SP_MediaPlay}, {M::bStop, QStyle::SP_MediaStop}, {M::bPause, QStyle::SP_MediaPause},
      {M::bResume, QStyle::SP_MediaSeekForward}, {M::bPreview, QStyle::SP_DesktopIcon},
      {M::mnuSettings, QStyle::SP_FileDialogDetailedView}};
  for (const auto& [command, pixmap] : icons) Command(command).setIcon(Icon(this, pixmap));

  FShowLog = new QAction("Show Log", this);
  FShowLog->setObjectName("ShowLog1");
  FShowLog->setCheckable(true);
  // triggered comes from the user's click but not from setChecked(), so when the logic sets the
  // check mark itself it does not get the command back.
  connect(FShowLog, &QAction::triggered, this, [this] { Forward([](TfrmMain& AMain) { AMain.ShowLogClick(); }); });
  FOnlineHelp = new QAction("&Online Help", this);
  FHomePage = new QAction("&Home Page of Zentravo", this);
  FUpdate = new QAction("&Update", this);
  connect(FOnlineHelp, &QAction::triggered, this, [this] { Forward([](TfrmMain& AMain) { AMain.OnlineHelpClick(); }); });
  connect(FHomePage, &QAction::triggered, this, [this] { Forward([](TfrmMain& AMain) { AMain.HomePageClick(); }); });
  connect(FUpdate, &QAction::triggered, this, [this] { Forward([](TfrmMain& AMain) { AMain.UpdateClick(); }); });
}

void TQtMainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  file->addActions({&Command(M::bAdd), &Command(M::btnDVD), &Command(M::bRemove), &Command(M::mnuClear)});
  file->addSeparator();
  // Exit takes the same way as the title bar's close button, so closeEvent can still ask and
  // refuse.
  file->addAction("E&xit", this, &QWidget::close);
  QMenu* convert = menuBar()->addMenu("&Convert");
  convert->addActions({&Command(M::bStart), &Command(M::bStop), &Command(M::bPause), &Command(M::bResume),
                       &Command(M::bPreview)});
  QMenu* options = menuBar()->addMenu("&Options");
  options->addActions({&Command(M::mnuEdit1), &Command(M::mnuOpenFolder), &Command(M::mnuPlay)});
  options->addSeparator();
  options->addActions({FShowLog, &Command(M::mnuSettings)});
  QMenu* help = menuBar()->addMenu("&Help");
  help->addActions({FOnlineHelp, FHomePage, FUpdate});
  help->addSeparator();
  help->addAction(&Command(M::mnuAbout));
  // The row commands' states are worked out as their menus open.
  for (QMenu* menu : {options, file})
    connect(menu, &QMenu::aboutToShow, this, [this] { Forward([](TfrmMain& AMain) { AMain.PopupMenuPopup(); }); });

  FPopup = new QMenu(this);
  FPopup->setObjectName("PopupMenu1");
  FPopup->addActions({&Command(M::mnuAdd), &Command(M::mnuRemove), &Command(M::mnuEdit1)});
  FPopup->addSeparator();
  FPopup->addActions({&Command(M::mnuOpenFolder), &Command(M::mnuPlay)});
  // With this policy Qt sends a signal with the position instead of calling a menu handler of the
  // grid.
  FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& APoint) {
    // The popup menu is not among the menus connected to aboutToShow above, so its commands are
    // brought up to date here, before it opens.
    Forward([](TfrmMain& AMain) { AMain.PopupMenuPopup(); });
    // For a scroll area the reported point is relative to the viewport. Mapping it from the grid
    // itself would shift the menu by the header's height.
    FPopup->popup(FGrid->viewport()->mapToGlobal(APoint));
  });
}

void TQtMainWindow::BuildCentral() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(new TBanner(central));

  FToolBar = new QToolBar("Commands", central);
  FToolBar->setObjectName("ToolBar1");
  FToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  for (M command : {M::bAdd, M::btnDVD, M::bRemove, M::bRemoveAll}) FToolBar->addAction(&Command(command));
  FToolBar->addSeparator();
  for (M command : {M::bStart, M::bStop, M::bPause, M::bResume, M::bPreview}) FToolBar->addAction(&Command(command));
  FToolBar->addSeparator();
  FToolBar->addAction(&Command(M::mnuSettings));
  auto* help = new QToolButton(FToolBar);
  help->setObjectName("bHelp");
  help->setText("Help");
  help->setIcon(Icon(this, QStyle::SP_DialogHelpButton));
  help->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  // The button has no action of its own; a press opens the menu at once.
  help->setPopupMode(QToolButton::InstantPopup);
  auto* helpMenu = new QMenu(help);
  helpMenu->addActions({FOnlineHelp, FHomePage, FUpdate});
  helpMenu->addSeparator();
  helpMenu->addAction(&Command(M::mnuAbout));
  help->setMenu(helpMenu);
  FToolBar->addWidget(help);
  // Gives the tool buttons names made from their command, such as "bAddButton" for bAdd. This has
  // to follow the addAction calls, since the buttons exist only from then on. Commands that are
  // not on the tool bar give null and are skipped.
  for (const TCommandInfo& info : CommandInfos)
    if (QWidget* button = FToolBar->widgetForAction(FCommands[static_cast<int>(info.Command)]))
      button->setObjectName(QString(info.Name) + "Button");
  layout->addWidget(FToolBar);

  auto* folderRow = new QHBoxLayout;
  folderRow->setContentsMargins(6, 0, 6, 0);
  folderRow->addWidget(new QLabel("Output Folder:", central));
  FOutPath = new QLineEdit(central);
  FOutPath->setObjectName("edtOutPath");
  FOutPath->setReadOnly(true);
  folderRow->addWidget(FOutPath, 1);
  auto* browse = new QToolButton(central);
  browse->setObjectName("btnOutPathButton");
  // Qt drops a trailing "..." from an action's text on buttons; the
  // caption is kept as it is.
  Command(M::btnOutPath).setIconText(Command(M::btnOutPath).text());
  // The button takes over the action's text, tooltip and enabled state and triggers it when
  // clicked, so it needs no connection of its own.
  browse->setDefaultAction(&Command(M::btnOutPath));
  folderRow->addWidget(browse);
  layout->addLayout(folderRow);

  FGrid = new TJobGrid(central);
  FGrid->OnFilesDropped = [this](const std::vector<std::string>& AFiles) {
    Forward([&](TfrmMain& AMain) { AMain.FilesDropped(AFiles); });
  };
  // A double click on a row does the same as the "Conversion Settings" command.
  connect(FGrid, &QAbstractItemView::doubleClicked, this,
          [this] { Forward([](TfrmMain& AMain) { AMain.mnuEdit1Click(); }); });
  // The stretch factor gives the grid the spare height; the banner, tool bar and folder row keep
  // the height they need.
  layout->addWidget(FGrid, 1);

  FLogPanel = new TLogPanel(central);
  FLogPanel->OnClose = [this] { Forward([](TfrmMain& AMain) { AMain.LogPanelCloseClick(); }); };
  // The log starts hidden, and a hidden widget takes no room in the layout.
  FLogPanel->hide();
  layout->addWidget(FLogPanel);

  FOverall = new QProgressBar(central);
  FOverall->setObjectName("ProgressBar1");
  FOverall->setRange(0, 100);
  FOverall->setValue(0);
  layout->addWidget(FOverall);
  setCentralWidget(central);
  statusBar()->setObjectName("StatusBar1");
}

void TQtMainWindow::showEvent(QShowEvent* AEvent) {
  QMainWindow::showEvent(AEvent);
  // A window can get show events more than once, for example when it is restored after being
  // minimized, but FormShow is meant for the first.
  if (FShown) return;
  // Set before the call, so that a further show event during FormShow does not start it again. It
  // is set even when no logic is attached, so the logic has to be there before the first show.
  FShown = true;
  Forward([](TfrmMain& AMain) { AMain.FormShow(); });
}

void TQtMainWindow::closeEvent(QCloseEvent* AEvent) {
  bool allowed = true;
  // The answer starts as true, so a window without a logic, or one told not to ask, closes.
  if (!FCloseWithoutAsking) Forward([&allowed](TfrmMain& AMain) { allowed = AMain.FormCloseQuery(); });
  if (!allowed) {
    AEvent->ignore();
    return;
  }
  // Runs only once the close is certain; a refused close returns above and leaves the logic
  // untouched by FormClose.
  Forward([](TfrmMain& AMain) { AMain.FormClose(); });
  QMainWindow::closeEvent(AEvent);
}

void TQtMainWindow::CloseWithoutAsking() {
  // close() delivers the close event before it returns, so the flag has to be set first. Only the
  // question is left out; FormClose still runs.
  FCloseWithoutAsking = true;
  close();
}

}  // namespace zv::ui
