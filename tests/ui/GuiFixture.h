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
#include <QRadioButton>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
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

#include "Desktop.h"
#include "JobGrid.h"
#include "LogPanel.h"
#include "MainWindow.h"
#include "Program.h"
#include "SettingsDialog.h"
#include "TestSupport.h"

namespace zvtest {

class TRecordingDesktop : public zv::TDesktop {
 public:
  std::vector<std::string> Calls;
  void OpenPath(const std::string& APath) override { Calls.push_back("OpenPath " + APath); }
  void ShowItem(const std::string& AFile) override { Calls.push_back("ShowItem " + AFile); }
  void OpenURL(const std::string& AURL) override { Calls.push_back("OpenURL " + AURL); }
};

// Waits while the event loop runs; false when ADone never came true.
inline bool WaitFor(const std::function<bool()>& ADone, int AMilliseconds = 120000) {
  return QTest::qWaitFor(ADone, AMilliseconds);
}

// Calls AAnswer with the next modal dialog once it is on screen; AAnswer
// closes it. The answer runs inside the dialog's own event loop.
inline void AnswerNextModal(std::function<void(QWidget&)> AAnswer) {
  auto* timer = new QTimer(qApp);
  timer->setObjectName("AnswerNextModal");
  QObject::connect(timer, &QTimer::timeout, timer, [timer, answer = std::move(AAnswer)] {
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
T& Child(QObject& AParent, const char* AName) {
  T* child = AParent.findChild<T*>(AName ? QString(AName) : QString());
  if (!child) throw std::runtime_error(std::string("no child named ") + (AName ? AName : "(any)"));
  return *child;
}

// Check boxes and radio buttons take clicks on their box and text only.
inline void Click(QWidget& AWidget) {
  const bool indicator = qobject_cast<QCheckBox*>(&AWidget) || qobject_cast<QRadioButton*>(&AWidget);
  QTest::mouseClick(&AWidget, Qt::LeftButton, {},
                    indicator ? QPoint(6, AWidget.height() / 2) : AWidget.rect().center());
}

// The screenshots the README shows, written into the build tree.
inline void Screenshot(QWidget& AWidget, const std::string& AName) {
  const QString folder = QString(ZV_TEST_BINARY_DIR) + "/screenshots";
  QDir().mkpath(folder);
  ASSERT_TRUE(AWidget.grab().save(folder + "/" + QString::fromStdString(AName) + ".png"));
}

class GuiTest : public ::testing::Test {
 protected:
  GuiTest() : Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    for (const char* folder : {"out", "docs"}) std::filesystem::create_directories(Scratch.Path() / folder);
  }
  ~GuiTest() override {
    // An answer no dialog came for must not answer the next test's.
    for (QTimer* timer : qApp->findChildren<QTimer*>("AnswerNextModal", Qt::FindDirectChildrenOnly)) delete timer;
    Program.reset();
  }

  // The program as started: windows created, main window shown, stored
  // settings restored; then the output folder of this test.
  zv::ui::TProgram& Start(bool ASetOutputFolder = true) {
    zv::TMainServices services;
    services.TempFolder = Scratch.Path().string();
    services.SettingsFile = Scratch / "settings.ini";
    services.Desktop = Desktop;
    services.DocumentsFolder = [this] { return Documents; };
    services.CarryLibraries = false;
    Program = std::make_unique<zv::ui::TProgram>(services);
    Window().show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    // Settings are restored from a posted message, after the first showing;
    // then the box shows a folder, or the Settings dialog says why not.
    EXPECT_TRUE(WaitFor([this] { return !Window().OutputFolderBox().text().isEmpty() || !Notice().isEmpty(); }, 5000));
    if (ASetOutputFolder) Program->Main().SetOutputFolder(OutFolder());
    return *Program;
  }
  void Stop() {
    if (Program) Window().close();
    Program.reset();
  }

  zv::ui::TQtMainWindow& Window() { return Program->MainWindow(); }
  QString Notice() { return Child<QTextEdit>(Program->SettingsDialog(), "txtNotice").toPlainText(); }
  std::string OutFolder() const { return (Scratch.Path() / "out").string() + "/"; }
  QAction& Command(zv::TMainCommand ACommand) { return Window().Command(ACommand); }
  // The command's tool bar button, clicked as a user would.
  void Press(zv::TMainCommand ACommand) {
    QWidget* button = Window().ToolBar().widgetForAction(&Command(ACommand));
    ASSERT_NE(button, nullptr);
    Click(*button);
  }

  // Files dropped on the grid from a file manager.
  void Drop(const std::vector<std::string>& AFiles) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const std::string& file : AFiles) urls << QUrl::fromLocalFile(QString::fromStdString(file));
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

  // Drops AFiles and confirms the Output Options dialog as it opens, after
  // AInDialog has looked at it.
  void AddWithDialog(const std::vector<std::string>& AFiles,
                     std::function<void(QWidget&)> AInDialog = nullptr) {
    bool answered = false;
    AnswerNextModal([&answered, AInDialog](QWidget& ADialog) {
      if (AInDialog) AInDialog(ADialog);
      Click(Child<QAbstractButton>(ADialog, "btnOK"));
      answered = true;
    });
    const int rows = RowCount();
    Drop(AFiles);
    ASSERT_TRUE(WaitFor([&] { return answered && RowCount() > rows; }, 30000)) << "no dialog or no row";
  }

  int RowCount() { return Window().Grid().model()->rowCount(); }
  // A cell as text: numbers in decimal.
  std::string Cell(int ARow, int AColumn) {
    const QVariant value = Window().Grid().model()->index(ARow, AColumn).data(zv::ui::CellValueRole);
    return value.toString().toStdString();
  }
  QStringList LogLines() { return Window().LogPanel().Text().toPlainText().split('\n'); }
  bool RunEnded() {
    return Command(zv::TMainCommand::bRemoveAll).isEnabled() && !Command(zv::TMainCommand::bStop).isEnabled() &&
           !Program->Main().Running();
  }

  TScratchDir Scratch;
  std::string Documents = Scratch / "docs";
  std::shared_ptr<TRecordingDesktop> Desktop = std::make_shared<TRecordingDesktop>();
  std::unique_ptr<zv::ui::TProgram> Program;
};

}  // namespace zvtest
