// Files handed to the program from outside: the files a start names, a
// second start handing its files (or only itself) to the running window over
// the session bus, and the menu entry's types against the open dialog's.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "shell/Formats.h"
#include "shell/ProcessEntry.h"
#include "tests/ui/GuiFixture.h"
#include "ui/SingleInstance.h"

namespace zvtest {
namespace {

using zv::shell::GridColumn;

class OpenWithTest : public GuiTest {
 protected:
  // The running window's side: it owns the name and passes what comes to it on.
  void Serve() {
    instance = std::make_unique<zv::ui::SingleInstance>(std::vector<std::string>{});
    ASSERT_FALSE(instance->HandedOver());
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_EQ(bus.interface()->serviceOwner(zv::shell::ApplicationId).value(), bus.baseService());
    instance->Serve([this](const std::vector<std::string>& files) { program->Open(files); });
  }
  // The real program started as a file manager would; its exit status.
  int StartProgram(const QStringList& arguments, const QString& folder = ZV_FIXTURE_DIR) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(ZV_PROGRAM, arguments);
    const bool ended = WaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000);
    EXPECT_TRUE(ended) << "the second start did not end";
    if (!ended) {
      process.kill();
      process.waitForFinished();
    }
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << process.readAllStandardError().toStdString();
    return process.exitCode();
  }
  void AnswerOk(int& answered) {
    AnswerNextModal([&answered](QWidget& dialog) {
      Click(Child<QAbstractButton>(dialog, "okButton"));
      ++answered;
    });
  }
  ~OpenWithTest() override { instance.reset(); }

  std::unique_ptr<zv::ui::SingleInstance> instance;
};

// zentravo av_3s.mkv file:///.../av_6s.mkv, started in the fixtures' folder,
// with no window running.
TEST_F(OpenWithTest, FilesOfTheStartAskForTheirOptionsOnceAndAddRows) {
  zv::shell::MainServices services;
  services.tempFolder = scratch.Path().string();
  services.settingsFile = scratch / "settings.ini";
  services.documentsFolder = [this] { return documents; };
  services.carryLibraries = false;
  int answered = 0;
  std::vector<std::string> rows;
  QTimer poll;
  AnswerNextModal([&](QWidget& dialog) {
    ++answered;
    Click(Child<QAbstractButton>(dialog, "okButton"));
    // The rows come once the dialog's own loop has ended.
    auto& window = dynamic_cast<zv::ui::QtMainWindow&>(*dialog.parentWidget()->window());
    QObject::connect(&poll, &QTimer::timeout, [&window, &rows, &poll] {
      QAbstractItemModel& grid = *window.Grid().model();
      if (grid.rowCount() < 2) return;
      for (int row = 0; row < grid.rowCount(); ++row)
        rows.push_back(grid.index(row, zv::shell::Index(GridColumn::FullPath))
                           .data(zv::ui::CellValueRole)
                           .toString()
                           .toStdString());
      poll.stop();
      window.CloseWithoutAsking();
    });
    poll.start(50);
  });
  // Should the dialog never come, the session still ends.
  QTimer::singleShot(60000, &poll, [] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* window = dynamic_cast<zv::ui::QtMainWindow*>(widget)) window->CloseWithoutAsking();
  });
  const QString here = QDir::currentPath();
  QDir::setCurrent(ZV_FIXTURE_DIR);
  bool handedOver = true;
  const int status =
      zv::ui::RunWindowSession({"av_3s.mkv", "file://" + Fixture("av_6s.mkv")}, handedOver, std::move(services));
  QDir::setCurrent(here);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(handedOver);
  EXPECT_EQ(answered, 1);
  EXPECT_EQ(rows, (std::vector<std::string>{Fixture("av_3s.mkv"), Fixture("av_6s.mkv")}));
  // The name went with the window: the next start is a first one again.
  EXPECT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(zv::shell::ApplicationId).value());
}

TEST_F(OpenWithTest, ASecondStartHandsItsFilesToTheRunningWindowAndEnds) {
  Start();
  Serve();
  // A relative path, a file:// URI with an escaped character.
  const std::string spaced = scratch / "with space.mkv";
  std::filesystem::copy_file(Fixture("av_3s.mkv"), spaced);
  int answered = 0;
  AnswerOk(answered);
  EXPECT_EQ(StartProgram({QString("av_6s.mkv"), "file://" + QString::fromStdString(spaced).replace(" ", "%20")}), 0);
  ASSERT_TRUE(WaitFor([&] { return RowCount() == 2; }, 30000)) << "the running window did not add the files";
  EXPECT_EQ(answered, 1);
  EXPECT_EQ(Cell(0, GridColumn::FullPath), Fixture("av_6s.mkv"));
  EXPECT_EQ(Cell(1, GridColumn::FullPath), spaced);

  // Without files: the window comes back, nothing is added.
  Window().showMinimized();
  EXPECT_EQ(StartProgram({}), 0);
  EXPECT_TRUE(WaitFor([&] { return !(Window().windowState() & Qt::WindowMinimized); }, 5000));
  EXPECT_EQ(RowCount(), 2);
}

// A file that comes while the first one's dialog is open waits for it: the
// two adds would otherwise share one batch.
TEST_F(OpenWithTest, FilesThatComeDuringTheOptionsDialogGetTheirOwnAfterIt) {
  Start();
  Serve();
  int handedOver = -1, secondAnswered = 0;
  AnswerNextModal([&](QWidget& dialog) {
    handedOver = StartProgram({QString("av_6s.mkv")});
    AnswerOk(secondAnswered);
    Click(Child<QAbstractButton>(dialog, "okButton"));
  });
  program->Open({Fixture("av_3s.mkv")});
  ASSERT_TRUE(WaitFor([&] { return RowCount() == 2; }, 30000));
  EXPECT_EQ(handedOver, 0);
  EXPECT_EQ(secondAnswered, 1);
  EXPECT_EQ(Cell(0, GridColumn::FullPath), Fixture("av_3s.mkv"));
  EXPECT_EQ(Cell(1, GridColumn::FullPath), Fixture("av_6s.mkv"));
}

// The desktop matches the window to its menu entry by the class of WM_CLASS.
TEST_F(OpenWithTest, TheWindowsClassIsTheMenuEntrysStartupWMClass) {
  Start();
  std::ifstream entry(ZV_DESKTOP_ENTRY);
  std::string wmClass;
  for (std::string line; std::getline(entry, line);)
    if (line.rfind("StartupWMClass=", 0) == 0) wmClass = line.substr(15);
  ASSERT_FALSE(wmClass.empty());
  QProcess xprop;
  xprop.start("xprop", {"-id", QString::number(Window().winId()), "WM_CLASS"});
  ASSERT_TRUE(xprop.waitForFinished(10000));
  // WM_CLASS(STRING) = "instance", "class"
  EXPECT_TRUE(xprop.readAllStandardOutput().trimmed().endsWith(QByteArray(", \"") + wmClass.c_str() + "\""));
}

// The patterns "name|pattern;pattern|..." of one entry of the open dialog.
std::vector<std::string> Extensions(const std::string& entry) {
  const std::string filter = zv::shell::OpenFileFilter();
  const size_t start = filter.find("|" + entry + "|") + entry.size() + 2;
  std::istringstream patterns(filter.substr(start, filter.find('|', start) - start));
  std::vector<std::string> extensions;
  for (std::string pattern; std::getline(patterns, pattern, ';');)
    if (pattern.size() > 2) extensions.push_back(QString::fromStdString(pattern.substr(2)).toLower().toStdString());
  return extensions;
}

// Each video and audio pattern of the open dialog that the shared MIME
// database knows brings the program into Open With for at least one of its
// types; MIDI alone is left out (nothing reads it).
TEST(DesktopEntry, NamesATypeForEachVideoAndAudioPatternOfTheOpenDialog) {
  std::ifstream entry(ZV_DESKTOP_ENTRY);
  std::set<std::string> listed;
  for (std::string line; std::getline(entry, line);)
    if (line.rfind("MimeType=", 0) == 0) {
      std::istringstream types(line.substr(9));
      for (std::string type; std::getline(types, type, ';');) listed.insert(type);
    }
  ASSERT_FALSE(listed.empty());
  std::map<std::string, std::set<std::string>> known;  // extension: types
  std::ifstream globs("/usr/share/mime/globs2");
  for (std::string line; std::getline(globs, line);) {
    const size_t type = line.find(':'), glob = line.find(":*.", type + 1);
    if (line[0] != '#' && type != std::string::npos && glob != std::string::npos)
      known[line.substr(glob + 3)].insert(line.substr(type + 1, glob - type - 1));
  }
  ASSERT_FALSE(known.empty()) << "no shared MIME database";
  for (const char* kind : {"Video Files", "Audio Files"})
    for (const std::string& extension : Extensions(kind)) {
      if (extension == "mid" || !known.count(extension)) continue;
      const std::set<std::string>& types = known[extension];
      EXPECT_TRUE(std::any_of(types.begin(), types.end(), [&](const std::string& type) { return listed.count(type); }))
          << "*." << extension << " is offered for none of its types";
    }
}

}  // namespace
}  // namespace zvtest
