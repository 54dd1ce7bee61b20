// What the GUI tests share: the real program's windows built over a scratch
// folder (settings, Documents folder, output folder), helpers that
// click real widgets, answer modal dialogs as they open, drop files on the
// job grid, read grid cells and the log, and save screenshots into the
// build tree.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QtTest/QTest>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/Desktop.h"
#include "tests/support/TestSupport.h"
#include "ui/JobGrid.h"
#include "ui/LogPanel.h"
#include "ui/MainWindow.h"
#include "ui/Program.h"
#include "ui/SettingsDialog.h"

namespace zvtest {

class RecordingDesktop : public zv::shell::Desktop {
 public:
  std::vector<std::string> calls;
  void OpenPath(const std::string& path) override { calls.push_back("OpenPath " + path); }
  void ShowItem(const std::string& file) override { calls.push_back("ShowItem " + file); }
  void OpenURL(const std::string& url) override { calls.push_back("OpenURL " + url); }
};

// Waits while the event loop runs; false when done never came true.
inline bool WaitFor(const std::function<bool()>& done, int milliseconds = 120000) {
  return QTest::qWaitFor(done, milliseconds);
}

// Calls answer with the next modal dialog once it is on screen; answer
// closes it. The answer runs inside the dialog's own event loop.
inline void AnswerNextModal(std::function<void(QWidget&)> answer) {
  auto* timer = new QTimer(qApp);
  timer->setObjectName("AnswerNextModal");
  QObject::connect(timer, &QTimer::timeout, timer, [timer, answer = std::move(answer)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    (void)QTest::qWaitForWindowExposed(modal);
    answer(*modal);
  });
  timer->start(20);
}

template <class T>
T& Child(QObject& parent, const char* name) {
  T* child = parent.findChild<T*>(name ? QString(name) : QString());
  if (!child) throw std::runtime_error(std::string("no child named ") + (name ? name : "(any)"));
  return *child;
}

// Check boxes and radio buttons take clicks on their box and text only.
inline void Click(QWidget& widget) {
  const bool indicator = qobject_cast<QCheckBox*>(&widget) || qobject_cast<QRadioButton*>(&widget);
  QTest::mouseClick(&widget, Qt::LeftButton, {}, indicator ? QPoint(6, widget.height() / 2) : widget.rect().center());
}

// The screenshots the README shows, written into the build tree.
inline void Screenshot(QWidget& widget, const std::string& name) {
  const QString folder = QString(ZV_TEST_BINARY_DIR) + "/screenshots";
  QDir().mkpath(folder);
  ASSERT_TRUE(widget.grab().save(folder + "/" + QString::fromStdString(name) + ".png"));
}

class GuiTest : public ::testing::Test {
 protected:
  GuiTest() : scratch(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    for (const char* folder : {"out", "docs"}) std::filesystem::create_directories(scratch.Path() / folder);
  }
  ~GuiTest() override {
    // An answer no dialog came for must not answer the next test's.
    for (QTimer* timer : qApp->findChildren<QTimer*>("AnswerNextModal", Qt::FindDirectChildrenOnly)) delete timer;
    program.reset();
  }

  // The program as started: windows created, main window shown, stored
  // settings restored; then the output folder of this test.
  zv::ui::Program& Start(bool setOutputFolder = true) {
    zv::shell::MainServices services;
    services.tempFolder = scratch.Path().string();
    services.settingsFile = scratch / "settings.ini";
    services.desktop = desktop;
    services.documentsFolder = [this] { return documents; };
    services.carryLibraries = false;
    services.queueFile = queueFile;
    // One core for the run's plan: a run converts one job at a time on any
    // machine, unless a test says otherwise.
    services.processorCount = [] { return 1; };
    if (adjustServices) adjustServices(services);
    program = std::make_unique<zv::ui::Program>(services);
    Window().show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    // Settings are restored from a posted message, after the first showing;
    // then the box shows a folder, or the Settings dialog says why not.
    EXPECT_TRUE(WaitFor([this] { return !Window().OutputFolderBox().text().isEmpty() || !Notice().isEmpty(); }, 5000));
    if (setOutputFolder) program->Main().SetOutputFolder(OutFolder());
    return *program;
  }
  void Stop() {
    if (program) Window().close();
    program.reset();
  }

  zv::ui::QtMainWindow& Window() { return program->MainWindow(); }
  QString Notice() { return Child<QTextEdit>(program->SettingsDialog(), "notice").toPlainText(); }
  std::string OutFolder() const { return (scratch.Path() / "out").string() + "/"; }
  QAction& Command(zv::shell::MainCommand command) { return Window().Command(command); }
  // The command's tool bar button, clicked as a user would.
  void Press(zv::shell::MainCommand command) {
    QWidget* button = Window().ToolBar().widgetForAction(&Command(command));
    ASSERT_NE(button, nullptr);
    Click(*button);
  }

  // Files dropped on the grid from a file manager.
  void Drop(const std::vector<std::string>& files) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const std::string& file : files) urls << QUrl::fromLocalFile(QString::fromStdString(file));
    data->setUrls(urls);
    QWidget* target = Window().Grid().viewport();
    const QPointF at = target->rect().center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted()) << "the grid refused the drag";
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    delete data;
  }

  // Drops files and confirms the Output Options dialog as it opens, after
  // inDialog has looked at it.
  void AddWithDialog(const std::vector<std::string>& files, std::function<void(QWidget&)> inDialog = nullptr) {
    bool answered = false;
    AnswerNextModal([&answered, inDialog](QWidget& dialog) {
      if (inDialog) inDialog(dialog);
      Click(Child<QAbstractButton>(dialog, "okButton"));
      answered = true;
    });
    const int rows = RowCount();
    Drop(files);
    ASSERT_TRUE(WaitFor([&] { return answered && RowCount() > rows; }, 30000)) << "no dialog or no row";
  }

  int RowCount() { return Window().Grid().model()->rowCount(); }
  // A cell as text: numbers in decimal.
  std::string Cell(int row, zv::shell::GridColumn column) {
    const QVariant value = Window().Grid().model()->index(row, zv::shell::Index(column)).data(zv::ui::CellValueRole);
    return value.toString().toStdString();
  }
  QStringList LogLines() { return Window().LogPanel().Text().toPlainText().split('\n'); }
  bool RunEnded() {
    return Command(zv::shell::MainCommand::ClearAll).isEnabled() &&
           !Command(zv::shell::MainCommand::Stop).isEnabled() && !program->Main().Running();
  }

  ScratchDir scratch;
  std::function<void(zv::shell::MainServices&)> adjustServices;  // before Start
  std::string documents = scratch / "docs";
  std::string queueFile;  // none unless a test asks
  std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
  std::unique_ptr<zv::ui::Program> program;
};

}  // namespace zvtest
