// Program settings: defaults, restoring and applying stored values, the
// output folder rules, the dialog's OK and Escape, the window's values and
// their fit on the screen, and a settings file that cannot be read whole.
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>

#include "engine/EngineLog.h"
#include "shell/OutputFolder.h"
#include "shell/SettingsText.h"
#include "shell/WindowPlacement.h"
#include "tests/shell/ShellFixture.h"

namespace {

using zv::shell::SettingsControl;
using namespace std::string_literals;

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Environment variables set for a scope, restored after it.
class Environment {
 public:
  Environment(std::initializer_list<std::pair<const char*, std::string>> values) {
    for (const auto& [name, value] : values) {
      const char* old = getenv(name);
      old_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      setenv(name, value.c_str(), 1);
    }
  }
  ~Environment() {
    for (const auto& [name, old] : old_) old ? setenv(name, old->c_str(), 1) : unsetenv(name);
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> old_;
};

class SettingsTest : public zvtest::MainTest {
 protected:
  void Store(const std::string& text) { std::ofstream(scratch / "settings.ini") << text; }
  // The window as the first show and MainMessage::LoadSettings leave it.
  zv::shell::MainController& Start() {
    zv::shell::MainServices services;
    services.settingsFile = scratch / "settings.ini";
    services.desktop = desktop;
    services.createTaskbar = [] { return nullptr; };
    if (!realDocumentsFolder) services.documentsFolder = [this] { return documents; };
    services.isOnCDROM = [this](const std::string& folder) { return folder == cdromFolder; };
    services.carryLibraries = false;
    main = std::make_unique<zv::shell::MainController>(view, settingsView, services);
    main->Show();
    view.ProcessPosted();
    return *main;
  }
  // Lines of the log that hold text.
  int Said(const std::string& text) const {
    int count = 0;
    for (const std::string& line : view.logLines) count += line.find(text) != std::string::npos;
    return count;
  }
  std::string documents = scratch / "docs";
  bool realDocumentsFolder = false;  // the user's, from HOME and the XDG user dirs
};

TEST_F(SettingsTest, FirstStartWithoutASettingsFile) {
  Start();
  EXPECT_EQ(settingsView.indexes[SettingsControl::LogLevel], 5);
  EXPECT_EQ(settingsView.indexes[SettingsControl::ThreadPriority], 3);
  EXPECT_TRUE(settingsView.checks[SettingsControl::ErrorMessages]);
  for (SettingsControl box : {SettingsControl::OpenOutputFolder, SettingsControl::PlayVideoAfter,
                              SettingsControl::OverwriteFiles, SettingsControl::KeepAspect, SettingsControl::JoinFiles})
    EXPECT_FALSE(settingsView.checks[box]);
  EXPECT_EQ(zv::engine::EngineLogger().LogLevel(), zv::engine::LogLevel::Info);
  EXPECT_EQ(main->Runner().threadPriority, zv::engine::ThreadPriority::Normal);
  // The stored folder was empty: the Documents folder's is taken.
  EXPECT_EQ(main->OutputFolder(), documents + "/VideoOutput/");
  EXPECT_EQ(view.outputFolderText, documents + "/VideoOutput/");
  EXPECT_TRUE(std::filesystem::is_directory(documents + "/VideoOutput"));
  EXPECT_FALSE(view.logPanelVisible);
}

TEST_F(SettingsTest, StoredValuesAreRestoredAndApplied) {
  const std::string folder = scratch / "out";
  Store("[Ortolane\\Options]\nedtOutPath_Text=" + folder +
        "/\nShowLog1_Checked=TRUE\nLogLevel_ItemIndex=7\n"
        "ThreadPriority_ItemIndex=0\nOverwriteFiles_Checked=yes\nErrorMessages_Checked=no\nKeepAspect_Checked=Y\n"
        "PlayVideoAfter_Checked=maybe\n"
        "[Ortolane]\nfrmMain_WindowState=2\nfrmMain_Left=5\nfrmMain_Top=6\nfrmMain_Width=700\nfrmMain_Height=500\n");
  Start();
  EXPECT_EQ(zv::engine::EngineLogger().LogLevel(), zv::engine::LogLevel::Debug);
  EXPECT_EQ(main->Runner().threadPriority, zv::engine::ThreadPriority::Idle);
  EXPECT_TRUE(settingsView.checks[SettingsControl::OverwriteFiles]);
  EXPECT_TRUE(settingsView.checks[SettingsControl::KeepAspect]);
  EXPECT_FALSE(settingsView.checks[SettingsControl::PlayVideoAfter]);  // an unknown text keeps the default
  EXPECT_FALSE(settingsView.checks[SettingsControl::ErrorMessages]);   // "no" turns error boxes on
  main->HandleException(std::runtime_error("Visible"));
  EXPECT_EQ(view.messages, std::vector<std::string>{"Visible."});
  EXPECT_EQ(main->OutputFolder(), folder + "/");
  EXPECT_TRUE(view.logPanelVisible);
  EXPECT_TRUE(view.showLogChecked);
  EXPECT_EQ(view.windowPlacement, (zv::shell::WindowPlacement{true, 5, 6, 700, 500}));
  zv::engine::EngineLogger().SetLogLevel(zv::engine::LogLevel::Info);
}

// As a build from before the code's names changed wrote it (its own spacing
// included); the keys are a file format, whatever the code calls things now.
TEST_F(SettingsTest, AFileOfAnEarlierBuildLoadsAndIsWrittenBackKeyForKey) {
  const std::string folder = scratch / "out";
  std::filesystem::create_directories(folder);
  const std::string old =
      "[Ortolane\\Options]\n"
      "edtOutPath_Text = " +
      folder +
      "/\n"
      "ShowLog1_Checked = TRUE\n"
      "OpenOutputFolder_Checked = TRUE\n"
      "PlayVideoAfter_Checked = FALSE\n"
      "OverwriteFiles_Checked = TRUE\n"
      "KeepAspect_Checked = TRUE\n"
      "ErrorMessages_Checked = FALSE\n"
      "JoinFiles_Checked = FALSE\n"
      "LogLevel_ItemIndex = 3\n"
      "ThreadPriority_ItemIndex = 2\n"
      "\n\n"
      "[Ortolane]\n"
      "frmMain_WindowState = 0\n"
      "frmMain_Left = 10\n"
      "frmMain_Top = 20\n"
      "frmMain_Width = 1000\n"
      "frmMain_Height = 700\n"
      "FormVersion = 0\n";
  Store(old);
  Start();
  EXPECT_EQ(main->OutputFolder(), folder + "/");
  EXPECT_TRUE(view.showLogChecked);
  EXPECT_EQ(view.windowPlacement, (zv::shell::WindowPlacement{false, 10, 20, 1000, 700}));
  for (SettingsControl box :
       {SettingsControl::OpenOutputFolder, SettingsControl::OverwriteFiles, SettingsControl::KeepAspect})
    EXPECT_TRUE(settingsView.checks[box]);
  for (SettingsControl box :
       {SettingsControl::PlayVideoAfter, SettingsControl::ErrorMessages, SettingsControl::JoinFiles})
    EXPECT_FALSE(settingsView.checks[box]);
  EXPECT_EQ(settingsView.indexes[SettingsControl::LogLevel], 3);
  EXPECT_EQ(settingsView.indexes[SettingsControl::ThreadPriority], 2);
  EXPECT_EQ(zv::engine::EngineLogger().LogLevel(), zv::engine::LogLevel::Error);
  EXPECT_EQ(main->Runner().threadPriority, zv::engine::ThreadPriority::Lower);

  // OK without a change, then closing: every key written back with its value;
  // the keys later builds added join their section with their defaults.
  settingsView.answerOK = true;
  main->ShowSettings();
  main->Close();
  std::string expected = old;
  expected.insert(expected.find("\n\n\n[Ortolane]") + 1,
                  "NotifyWhenDone_Checked = TRUE\nSimultaneousJobs_ItemIndex = 0\n");
  EXPECT_EQ(ReadAll(scratch / "settings.ini"), expected);
  zv::engine::EngineLogger().SetLogLevel(zv::engine::LogLevel::Info);
}

TEST_F(SettingsTest, AStoredFolderThatIsGoneAndACorruptFile) {
  Store("[Ortolane\\Options]\nedtOutPath_Text=" + (scratch / "gone") +
        "/\n\x01\x02\x03 no equals\n[broken\n"
        "LogLevel_ItemIndex=42\n");
  Start();
  EXPECT_EQ(main->OutputFolder(), documents + "/VideoOutput/");
  EXPECT_EQ(settingsView.indexes[SettingsControl::LogLevel], 5);  // out of range: the default stays
  main.reset();
  // Without a Documents folder the box is emptied.
  documents.clear();
  Start();
  EXPECT_EQ(main->OutputFolder(), "");
}

TEST_F(SettingsTest, OKSavesAndAppliesEscapeKeepsTheControlsButSavesNothing) {
  Start();
  settingsView.userAction = [](zvtest::FakeSettingsView& view) {
    view.checks[SettingsControl::ErrorMessages] = false;
    view.indexes[SettingsControl::LogLevel] = 3;
  };
  settingsView.answerOK = false;
  main->ShowSettings();
  EXPECT_FALSE(std::filesystem::exists(scratch / "settings.ini"));
  EXPECT_EQ(zv::engine::EngineLogger().LogLevel(), zv::engine::LogLevel::Info);
  EXPECT_FALSE(settingsView.checks[SettingsControl::ErrorMessages]);  // the control keeps the change...
  main->HandleException(std::runtime_error("Seen at once"));          // ...and it counts at once
  EXPECT_EQ(view.messages.size(), 1u);

  settingsView.answerOK = true;
  main->ShowSettings();
  EXPECT_EQ(zv::engine::EngineLogger().LogLevel(), zv::engine::LogLevel::Error);
  zv::shell::SettingsFile ini(scratch / "settings.ini");
  EXPECT_EQ(ini.ReadInteger("Ortolane\\Options\\LogLevel_ItemIndex"), 3);
  EXPECT_EQ(ini.ReadString("Ortolane\\Options\\ErrorMessages_Checked"), "FALSE");
  EXPECT_EQ(ini.ReadString("Ortolane\\Options\\JoinFiles_Checked"), "FALSE");
  EXPECT_FALSE(ini.ReadString("Ortolane\\Options\\edtOutPath_Text"));  // the window saves that at closing
  zv::engine::EngineLogger().SetLogLevel(zv::engine::LogLevel::Info);
}

// "Simultaneous conversions": Automatic at first, a count chosen with OK
// stored under its key, read back at the next start and given to the run.
TEST_F(SettingsTest, TheSimultaneousConversionsAreStoredAndReadBack) {
  Start();
  EXPECT_EQ(settingsView.indexes[SettingsControl::SimultaneousJobs], 0);
  EXPECT_EQ(main->simultaneousJobs, 0);  // the run's plan chooses
  settingsView.userAction = [](zvtest::FakeSettingsView& view) {
    view.indexes[SettingsControl::SimultaneousJobs] = 5;  // "6"
  };
  main->ShowSettings();
  EXPECT_EQ(main->simultaneousJobs, 6);
  zv::shell::SettingsFile ini(scratch / "settings.ini");
  EXPECT_EQ(ini.ReadInteger("Ortolane\\Options\\SimultaneousJobs_ItemIndex"), 5);
  main.reset();

  settingsView = {};
  Start();
  EXPECT_EQ(settingsView.indexes[SettingsControl::SimultaneousJobs], 5);
  EXPECT_EQ(main->simultaneousJobs, 6);
  main.reset();

  // An index the group does not have keeps Automatic.
  Store("[Ortolane\\Options]\nSimultaneousJobs_ItemIndex=7\n");
  settingsView = {};
  Start();
  EXPECT_EQ(settingsView.indexes[SettingsControl::SimultaneousJobs], 0);
  EXPECT_EQ(main->simultaneousJobs, 0);
}

TEST_F(SettingsTest, ClosingSavesTheWindowsValues) {
  Start();
  main->ToggleLog();
  view.windowPlacement = {false, 1, 2, 640, 480};
  main->Close();
  zv::shell::SettingsFile ini(scratch / "settings.ini");
  EXPECT_EQ(ini.ReadString("Ortolane\\Options\\edtOutPath_Text"), main->OutputFolder());
  EXPECT_EQ(ini.ReadBool("Ortolane\\Options\\ShowLog1_Checked"), true);
  EXPECT_EQ(ini.ReadInteger("Ortolane\\frmMain_Width"), 640);
  main->HideLog();
  EXPECT_FALSE(view.logPanelVisible);
  EXPECT_FALSE(view.showLogChecked);
}

TEST_F(SettingsTest, ChoosingTheOutputFolder) {
  Start();
  const std::string before = main->OutputFolder();
  view.browseAnswer = cdromFolder;
  main->ChooseOutputFolder();
  EXPECT_EQ(view.messages, std::vector<std::string>{"Output folder cannot be located in CD-ROM."});
  EXPECT_EQ(view.icons, std::vector<zv::shell::MessageIcon>{zv::shell::MessageIcon::Information});
  EXPECT_EQ(main->OutputFolder(), before);
  view.browseAnswer = scratch / "out";
  main->ChooseOutputFolder();
  EXPECT_EQ(main->OutputFolder(), (scratch / "out") + "/");
}

// The default output folder by the real rule (the XDG user dirs' Documents
// folder, else ~/Documents, + VideoOutput) is made with its parents at the
// first start, so the box shows the folder outputs go to; nothing is made in
// the home folder itself.
TEST_F(SettingsTest, TheFirstStartMakesTheDefaultFolderTheBoxShows) {
  const std::string home = scratch / "home";
  const Environment environment{{"HOME", home}, {"XDG_CONFIG_HOME", home + "/.config"}};
  realDocumentsFolder = true;
  const std::pair<const char*, std::string> cases[] = {
      {"", home + "/Documents/VideoOutput/"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Papers/Mine\"\n", home + "/Papers/Mine/VideoOutput/"},
  };
  for (const auto& [userDirs, expected] : cases) {
    SCOPED_TRACE(expected);
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home + "/.config");
    std::ofstream(home + "/.config/user-dirs.dirs") << userDirs;
    Start();
    EXPECT_EQ(view.outputFolderText, expected);
    EXPECT_EQ(main->OutputFolder(), expected);
    EXPECT_TRUE(std::filesystem::is_directory(expected));
    EXPECT_FALSE(std::filesystem::exists(home + "/VideoOutput"));
    EXPECT_EQ(settingsView.notice, "");
    main.reset();
  }
}

TEST_F(SettingsTest, ADefaultFolderThatCannotBeMadeIsSaidInTheLogAndTheDialog) {
  std::ofstream(scratch / "file") << "not a folder";
  documents = scratch / "file/Documents";
  Start();
  const std::string text = "The output folder " + documents + "/VideoOutput/ could not be created: Not a directory.";
  EXPECT_EQ(settingsView.notice, text);
  EXPECT_EQ(Said(text), 1);
  // An empty box: the Output Options dialog puts outputs beside their sources.
  EXPECT_EQ(view.outputFolderText, "");
  view.browseAnswer = scratch / "out";
  main->ChooseOutputFolder();
  EXPECT_EQ(settingsView.notice, "");
}

// What survives a start and a close of a settings file that cannot be read
// whole: the original, kept aside and said once, and beside the program's
// values every key that could be read, the other programs' sections too.
TEST_F(SettingsTest, ADamagedFileIsKeptAsideOnceAndItsReadableKeysSurvive) {
  const std::string options = "[Ortolane\\Options]\nLogLevel_ItemIndex=7\n";
  std::string utf16 = "\xFF\xFE";
  for (const char c : options + "[Other Program]\nmine=1\n") utf16 += {c, '\0'};
  struct Case {
    const char* name;
    std::string text;
    int logLevel;
    std::vector<std::pair<std::string, std::string>> kept;
  };
  const std::pair<std::string, std::string> level{"Ortolane\\Options\\LogLevel_ItemIndex", "7"};
  const Case cases[] = {
      {"a NUL in the middle",
       options + "[Other Program]\nmine=1\nbro\0ken=2\n[Other Program\\Deeper]\nlast=3\n"s,
       7,
       {level, {"Other Program\\mine", "1"}, {"Other Program\\Deeper\\last", "3"}}},
      {"garbage before valid lines",
       "\x7f"
       "ELF\x02\x01\x01 no equals\n[broken\n" +
           options + "[Other Program]\nmine=1\n",
       7,
       {level, {"Other Program\\mine", "1"}}},
      {"UTF-16", utf16, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"settings.ini", "settings.ini.bad", "settings.ini.bad.1"})
      std::filesystem::remove(scratch / name);
    view.logLines.clear();
    Store(c.text);
    Start();
    EXPECT_EQ(settingsView.indexes[SettingsControl::LogLevel], c.logLevel);
    main->Close();
    main.reset();
    EXPECT_EQ(ReadAll(scratch / "settings.ini.bad"), c.text);
    EXPECT_EQ(Said("is kept as " + (scratch / "settings.ini.bad")), 1);
    const std::string written = ReadAll(scratch / "settings.ini");
    EXPECT_EQ(zv::shell::CheckIniText(written).fault, "") << written;
    zv::shell::SettingsFile ini(scratch / "settings.ini");
    for (const auto& [path, value] : c.kept) EXPECT_EQ(ini.ReadString(path), value) << path;
    EXPECT_EQ(ini.ReadInteger("Ortolane\\frmMain_Width"), 800);
  }
  // A start that writes nothing (the console program's) leaves the file as
  // it was; the next start finds its copy made already.
  std::filesystem::remove(scratch / "settings.ini.bad");
  Store(cases[0].text);
  for (int start = 0; start < 2; ++start) {
    Start();
    main.reset();
  }
  EXPECT_EQ(ReadAll(scratch / "settings.ini"), cases[0].text);
  EXPECT_EQ(ReadAll(scratch / "settings.ini.bad"), cases[0].text);
  EXPECT_FALSE(std::filesystem::exists(scratch / "settings.ini.bad.1"));
  zv::engine::EngineLogger().SetLogLevel(zv::engine::LogLevel::Info);
}

// A settings.ini that links elsewhere (kept with the user's other files)
// stays a link; the file it names gets the values, made if it is not there.
TEST_F(SettingsTest, ALinkedSettingsFileStaysALinkAndItsTargetGetsTheValues) {
  const std::filesystem::path dotfiles = scratch.Path() / "dotfiles";
  std::filesystem::create_directories(dotfiles);
  std::ofstream(dotfiles / "zentravo.ini") << "[Other Program]\nmine=1\n";
  for (const char* target : {"zentravo.ini", "fresh.ini"}) {
    SCOPED_TRACE(target);
    const std::filesystem::path link = scratch / "settings.ini";
    std::filesystem::remove(link);
    std::filesystem::create_symlink(std::filesystem::path("dotfiles") / target, link);
    Start();
    view.windowPlacement = {false, 1, 2, 640, 480};
    main->Close();
    main.reset();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), std::filesystem::path("dotfiles") / target);
    zv::shell::SettingsFile ini((dotfiles / target).string());
    EXPECT_EQ(ini.ReadInteger("Ortolane\\frmMain_Width"), 640);
    if (target == std::string("zentravo.ini")) {
      EXPECT_EQ(ini.ReadString("Other Program\\mine"), "1");
    }
  }
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dotfiles), {}), 2);
}

TEST(SettingsText, WhatCanBeReadWhole) {
  struct Case {
    std::string text;
    std::string fault;
    std::string readable;  // when not the whole text
  };
  const Case cases[] = {
      {"; note\n\n[Ortolane\\Options]\r\n  key = value \n#x\n[Empty]", "", ""},
      {"\xEF\xBB\xBF[A]\nk=\xE9t\xE9\n", "", ""},  // a UTF-8 mark, and a Latin-1 folder name
      {"[A]\nk=1\nbro\0ken\n[B]\n"s, "line 3 holds a NUL byte", "[A]\nk=1\n[B]\n"},
      {"[A]\nk=1\x1b[0m\n", "line 2 holds the control byte 0x1B", "[A]\n"},
      {"[A]\nno equals\n=no name\n", "line 2 is neither a section, a key nor a comment", ""},
      {"[A\nk=1\n", "line 1 has no \"]\" after its section name", ""},
      {"[A] ; note\n", "line 1 has more after its section name", ""},
      {"\xFF\xFE[\0A\0]\0"s, "it is UTF-16 or UTF-32 text, not UTF-8", "-"},
      {"\xFE\xFF\0[\0A\0]"s, "it is UTF-16 or UTF-32 text, not UTF-8", "-"},
      {"[\0A\0]\0\n\0"s, "line 1 holds a NUL byte", "-"},
  };
  for (const Case& c : cases) {
    const zv::shell::SettingsText text = zv::shell::CheckIniText(c.text);
    EXPECT_EQ(text.fault, c.fault) << c.text;
    const std::string readable = c.readable.empty() ? c.text : c.readable == "-" ? "" : c.readable;
    EXPECT_EQ(text.readable, readable) << c.text;
  }
}

// A key written back reads as it was read, and so do the others. The reader
// skips a UTF-8 mark and the lines it cannot take: a file's mark stays, and
// a text whose first key starts with the bytes of a UTF-16 mark is not
// written out so that the next read takes it for UTF-16 and finds nothing.
TEST(SettingsFileText, KeysWrittenBackReadTheSame) {
  struct Case {
    std::string text;
    std::string formVersion;
    bool marked;  // the file written starts with the UTF-8 mark
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF[Ortolane]\nFormVersion=3\n", "3", true},
      {"\xEF\xBB\xBF\xFF\xFE=\n[Ortolane]\nFormVersion=", "", true},  // found by fuzz/settings_fuzz.cpp
      {"\x01\n\xFF\xFE=1\n[Ortolane]\nFormVersion=3\n", "3", true},
      {"[Ortolane]\nFormVersion=3\n", "3", false},
  };
  zvtest::ScratchDir scratch("settings-text");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::filesystem::remove_all(scratch.Path());
    std::filesystem::create_directories(scratch.Path());
    std::ofstream(scratch / "settings.ini", std::ios::binary) << c.text;
    zv::shell::SettingsFile file(scratch / "settings.ini");
    ASSERT_EQ(file.ReadString("Ortolane\\FormVersion"), c.formVersion);
    ASSERT_TRUE(file.WriteString("Ortolane\\FormVersion", c.formVersion));
    ASSERT_TRUE(file.WriteString("Ortolane\\frmMain_Left", "5"));
    EXPECT_EQ(file.ReadString("Ortolane\\FormVersion"), c.formVersion);
    EXPECT_EQ(file.ReadString("Ortolane\\frmMain_Left"), "5");
    EXPECT_EQ(ReadAll(scratch / "settings.ini").starts_with("\xEF\xBB\xBF"), c.marked);
  }
}

TEST(WindowPlacement, TheStoredPlaceIsFittedOnAScreen) {
  const zv::shell::WindowPlacement standard{false, 40, 30, 900, 600};
  // The primary screen, and one to its right whose panel is at the top.
  const std::vector<zv::shell::ScreenArea> screens{{0, 0, 1280, 900}, {1280, 100, 1920, 980}};
  struct Case {
    const char* name;
    zv::shell::WindowPlacement saved, fitted;
  };
  const Case cases[] = {
      {"fits: kept", {true, 100, 50, 1000, 650}, {true, 100, 50, 1000, 650}},
      {"the largest width", {false, 10, 10, 2147483647, 650}, {false, 0, 10, 1280, 650}},
      {"larger than the screen", {false, 50, 50, 1400, 950}, {false, 0, 0, 1280, 900}},
      {"far left and above", {false, -2147483647 - 1, -5, 800, 600}, {false, 0, 0, 800, 600}},
      {"no size", {false, 100, 100, 0, -1}, {false, 100, 100, 900, 600}},
      {"too small", {false, 100, 100, 319, 239}, {false, 100, 100, 900, 600}},
      {"over the second screen's edge", {false, 3000, 200, 400, 300}, {false, 2800, 200, 400, 300}},
      {"under the second screen's panel", {false, 1500, 20, 400, 300}, {false, 1500, 100, 400, 300}},
      {"off every screen", {false, 5000, 5000, 400, 300}, {false, 880, 600, 400, 300}},
  };
  for (const Case& c : cases) EXPECT_EQ(zv::shell::FitOnScreen(c.saved, standard, screens), c.fitted) << c.name;
  // Without a screen only the size is mended.
  EXPECT_EQ(zv::shell::FitOnScreen({false, -9, 9, 0, 500}, standard, {}),
            (zv::shell::WindowPlacement{false, -9, 9, 900, 500}));
}

TEST(CdromCheck, MountsFromSrDevicesOnly) {
  zvtest::ScratchDir dir("Cdrom");
  struct stat info {};
  ASSERT_EQ(stat(dir.Path().c_str(), &info), 0);
  const std::string numbers = std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev));
  EXPECT_TRUE(zv::shell::IsOnCDROM(dir.Path(), "36 25 " + numbers + " / /media/cdrom0 ro - iso9660 /dev/sr0 ro\n"));
  EXPECT_FALSE(zv::shell::IsOnCDROM(dir.Path(), "36 25 " + numbers + " / /home rw - ext4 /dev/sda1 rw\n"));
  EXPECT_FALSE(zv::shell::IsOnCDROM(dir.Path(), "36 25 0:999 / /media/cdrom0 ro - iso9660 /dev/sr0 ro\n"));
  EXPECT_FALSE(zv::shell::IsOnCDROM(dir.Path()));
}

}  // namespace
