// Program settings: defaults, restoring and applying stored values, the
// output folder rules, the dialog's OK and Escape, the window's values and
// their fit on the screen, and a settings file that cannot be read whole.
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>

#include "FFLog.h"
#include "IniText.h"
#include "OutputFolder.h"
#include "ShellFixture.h"
#include "WindowPlacement.h"

namespace {

using zv::TSettingsControl;
using namespace std::string_literals;

std::string ReadAll(const std::string& APath) {
  std::ifstream file(APath, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Environment variables set for a scope, restored after it.
class TEnvironment {
 public:
  TEnvironment(std::initializer_list<std::pair<const char*, std::string>> AValues) {
    for (const auto& [name, value] : AValues) {
      const char* old = getenv(name);
      FOld.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      setenv(name, value.c_str(), 1);
    }
  }
  ~TEnvironment() {
    for (const auto& [name, old] : FOld) old ? setenv(name, old->c_str(), 1) : unsetenv(name);
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> FOld;
};

class SettingsTest : public zvtest::MainTest {
 protected:
  void Store(const std::string& AText) { std::ofstream(Scratch / "settings.ini") << AText; }
  // The window as the first show and WM_LOAD_SETTINGS leave it.
  zv::TfrmMain& Start() {
    zv::TMainServices services;
    services.SettingsFile = Scratch / "settings.ini";
    services.Desktop = Desktop;
    services.CreateTaskbar = [] { return nullptr; };
    if (!RealDocumentsFolder) services.DocumentsFolder = [this] { return Documents; };
    services.IsOnCDROM = [this](const std::string& AFolder) { return AFolder == CdromFolder; };
    services.CarryLibraries = false;
    Main = std::make_unique<zv::TfrmMain>(View, SettingsView, services);
    Main->FormShow();
    View.ProcessPosted();
    return *Main;
  }
  // Lines of the log that hold AText.
  int Said(const std::string& AText) const {
    int count = 0;
    for (const std::string& line : View.LogLines) count += line.find(AText) != std::string::npos;
    return count;
  }
  std::string Documents = Scratch / "docs";
  bool RealDocumentsFolder = false;  // the user's, from HOME and the XDG user dirs
};

TEST_F(SettingsTest, FirstStartWithoutASettingsFile) {
  Start();
  EXPECT_EQ(SettingsView.Indexes[TSettingsControl::LogLevel], 5);
  EXPECT_EQ(SettingsView.Indexes[TSettingsControl::ThreadPriority], 3);
  EXPECT_TRUE(SettingsView.Checks[TSettingsControl::ErrorMessages]);
  for (TSettingsControl box : {TSettingsControl::OpenOutputFolder, TSettingsControl::PlayVideoAfter,
                               TSettingsControl::OverwriteFiles, TSettingsControl::KeepAspect, TSettingsControl::JoinFiles})
    EXPECT_FALSE(SettingsView.Checks[box]);
  EXPECT_EQ(zv::FFLogger().LogLevel(), zv::llInfo);
  EXPECT_EQ(Main->Encoder().ThreadPriority, zv::TThreadPriority::Normal);
  // The stored folder was empty: the Documents folder's is taken.
  EXPECT_EQ(Main->OutputFolder(), Documents + "/VideoOutput/");
  EXPECT_EQ(View.OutputFolderText, Documents + "/VideoOutput/");
  EXPECT_TRUE(std::filesystem::is_directory(Documents + "/VideoOutput"));
  EXPECT_FALSE(View.LogPanelVisible);
}

TEST_F(SettingsTest, StoredValuesAreRestoredAndApplied) {
  const std::string folder = Scratch / "out";
  Store("[Ortolane\\Options]\nedtOutPath_Text=" + folder + "/\nShowLog1_Checked=TRUE\nLogLevel_ItemIndex=7\n"
        "ThreadPriority_ItemIndex=0\nOverwriteFiles_Checked=yes\nErrorMessages_Checked=no\nKeepAspect_Checked=Y\n"
        "PlayVideoAfter_Checked=maybe\n"
        "[Ortolane]\nfrmMain_WindowState=2\nfrmMain_Left=5\nfrmMain_Top=6\nfrmMain_Width=700\nfrmMain_Height=500\n");
  Start();
  EXPECT_EQ(zv::FFLogger().LogLevel(), zv::llDebug);
  EXPECT_EQ(Main->Encoder().ThreadPriority, zv::TThreadPriority::Idle);
  EXPECT_TRUE(SettingsView.Checks[TSettingsControl::OverwriteFiles]);
  EXPECT_TRUE(SettingsView.Checks[TSettingsControl::KeepAspect]);
  EXPECT_FALSE(SettingsView.Checks[TSettingsControl::PlayVideoAfter]);  // an unknown text keeps the default
  EXPECT_FALSE(SettingsView.Checks[TSettingsControl::ErrorMessages]);  // "no" turns error boxes on
  Main->ApplicationException(std::runtime_error("Visible"));
  EXPECT_EQ(View.Messages, std::vector<std::string>{"Visible."});
  EXPECT_EQ(Main->OutputFolder(), folder + "/");
  EXPECT_TRUE(View.LogPanelVisible);
  EXPECT_TRUE(View.ShowLogChecked);
  EXPECT_EQ(View.WindowPlacement, (zv::TWindowPlacement{true, 5, 6, 700, 500}));
  zv::FFLogger().SetLogLevel(zv::llInfo);
}

TEST_F(SettingsTest, AStoredFolderThatIsGoneAndACorruptFile) {
  Store("[Ortolane\\Options]\nedtOutPath_Text=" + (Scratch / "gone") + "/\n\x01\x02\x03 no equals\n[broken\n"
        "LogLevel_ItemIndex=42\n");
  Start();
  EXPECT_EQ(Main->OutputFolder(), Documents + "/VideoOutput/");
  EXPECT_EQ(SettingsView.Indexes[TSettingsControl::LogLevel], 5);  // out of range: the default stays
  Main.reset();
  // Without a Documents folder the box is emptied.
  Documents.clear();
  Start();
  EXPECT_EQ(Main->OutputFolder(), "");
}

TEST_F(SettingsTest, OKSavesAndAppliesEscapeKeepsTheControlsButSavesNothing) {
  Start();
  SettingsView.UserAction = [](zvtest::TFakeSettingsView& AView) {
    AView.Checks[TSettingsControl::ErrorMessages] = false;
    AView.Indexes[TSettingsControl::LogLevel] = 3;
  };
  SettingsView.AnswerOK = false;
  Main->mnuSettingsClick();
  EXPECT_FALSE(std::filesystem::exists(Scratch / "settings.ini"));
  EXPECT_EQ(zv::FFLogger().LogLevel(), zv::llInfo);
  EXPECT_FALSE(SettingsView.Checks[TSettingsControl::ErrorMessages]);  // the control keeps the change...
  Main->ApplicationException(std::runtime_error("Seen at once"));    // ...and it counts at once
  EXPECT_EQ(View.Messages.size(), 1u);

  SettingsView.AnswerOK = true;
  Main->mnuSettingsClick();
  EXPECT_EQ(zv::FFLogger().LogLevel(), zv::llError);
  zv::TIniFile ini(Scratch / "settings.ini");
  EXPECT_EQ(ini.ReadInteger("Ortolane\\Options\\LogLevel_ItemIndex"), 3);
  EXPECT_EQ(ini.ReadString("Ortolane\\Options\\ErrorMessages_Checked"), "FALSE");
  EXPECT_EQ(ini.ReadString("Ortolane\\Options\\JoinFiles_Checked"), "FALSE");
  EXPECT_FALSE(ini.ReadString("Ortolane\\Options\\edtOutPath_Text"));  // the window saves that at closing
  zv::FFLogger().SetLogLevel(zv::llInfo);
}

TEST_F(SettingsTest, ClosingSavesTheWindowsValues) {
  Start();
  Main->ShowLogClick();
  View.WindowPlacement = {false, 1, 2, 640, 480};
  Main->FormClose();
  zv::TIniFile ini(Scratch / "settings.ini");
  EXPECT_EQ(ini.ReadString("Ortolane\\Options\\edtOutPath_Text"), Main->OutputFolder());
  EXPECT_EQ(ini.ReadBool("Ortolane\\Options\\ShowLog1_Checked"), true);
  EXPECT_EQ(ini.ReadInteger("Ortolane\\frmMain_Width"), 640);
  Main->LogPanelCloseClick();
  EXPECT_FALSE(View.LogPanelVisible);
  EXPECT_FALSE(View.ShowLogChecked);
}

TEST_F(SettingsTest, ChoosingTheOutputFolder) {
  Start();
  const std::string before = Main->OutputFolder();
  View.BrowseAnswer = CdromFolder;
  Main->btnOutPathClick();
  EXPECT_EQ(View.Messages, std::vector<std::string>{"Output folder cannot be located in CD-ROM."});
  EXPECT_EQ(View.Icons, std::vector<zv::TMessageIcon>{zv::TMessageIcon::Information});
  EXPECT_EQ(Main->OutputFolder(), before);
  View.BrowseAnswer = Scratch / "out";
  Main->btnOutPathClick();
  EXPECT_EQ(Main->OutputFolder(), (Scratch / "out") + "/");
}

// The default output folder by the real rule (the XDG user dirs' Documents
// folder, else ~/Documents, + VideoOutput) is made with its parents at the
// first start, so the box shows the folder outputs go to; nothing is made in
// the home folder itself.
TEST_F(SettingsTest, TheFirstStartMakesTheDefaultFolderTheBoxShows) {
  const std::string home = Scratch / "home";
  const TEnvironment environment{{"HOME", home}, {"XDG_CONFIG_HOME", home + "/.config"}};
  RealDocumentsFolder = true;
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
    EXPECT_EQ(View.OutputFolderText, expected);
    EXPECT_EQ(Main->OutputFolder(), expected);
    EXPECT_TRUE(std::filesystem::is_directory(expected));
    EXPECT_FALSE(std::filesystem::exists(home + "/VideoOutput"));
    EXPECT_EQ(SettingsView.Notice, "");
    Main.reset();
  }
}

TEST_F(SettingsTest, ADefaultFolderThatCannotBeMadeIsSaidInTheLogAndTheDialog) {
  std::ofstream(Scratch / "file") << "not a folder";
  Documents = Scratch / "file/Documents";
  Start();
  const std::string text = "The output folder " + Documents + "/VideoOutput/ could not be created: Not a directory.";
  EXPECT_EQ(SettingsView.Notice, text);
  EXPECT_EQ(Said(text), 1);
  // An empty box: the Output Options dialog puts outputs beside their sources.
  EXPECT_EQ(View.OutputFolderText, "");
  View.BrowseAnswer = Scratch / "out";
  Main->btnOutPathClick();
  EXPECT_EQ(SettingsView.Notice, "");
}

// What survives a start and a close of a settings file that cannot be read
// whole: the original, kept aside and said once, and beside the program's
// values every key that could be read, the other programs' sections too.
TEST_F(SettingsTest, ADamagedFileIsKeptAsideOnceAndItsReadableKeysSurvive) {
  const std::string options = "[Ortolane\\Options]\nLogLevel_ItemIndex=7\n";
  std::string utf16 = "\xFF\xFE";
  for (const char c : options + "[Other Program]\nmine=1\n") utf16 += {c, '\0'};
  struct TCase {
    const char* Name;
    std::string Text;
    int LogLevel;
    std::vector<std::pair<std::string, std::string>> Kept;
  };
  const std::pair<std::string, std::string> level{"Ortolane\\Options\\LogLevel_ItemIndex", "7"};
  const TCase cases[] = {
      {"a NUL in the middle", options + "[Other Program]\nmine=1\nbro\0ken=2\n[Other Program\\Deeper]\nlast=3\n"s, 7,
       {level, {"Other Program\\mine", "1"}, {"Other Program\\Deeper\\last", "3"}}},
      {"garbage before valid lines", "\x7f" "ELF\x02\x01\x01 no equals\n[broken\n" + options + "[Other Program]\nmine=1\n", 7,
       {level, {"Other Program\\mine", "1"}}},
      {"UTF-16", utf16, 5, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const char* name : {"settings.ini", "settings.ini.bad", "settings.ini.bad.1"})
      std::filesystem::remove(Scratch / name);
    View.LogLines.clear();
    Store(c.Text);
    Start();
    EXPECT_EQ(SettingsView.Indexes[TSettingsControl::LogLevel], c.LogLevel);
    Main->FormClose();
    Main.reset();
    EXPECT_EQ(ReadAll(Scratch / "settings.ini.bad"), c.Text);
    EXPECT_EQ(Said("is kept as " + (Scratch / "settings.ini.bad")), 1);
    const std::string written = ReadAll(Scratch / "settings.ini");
    EXPECT_EQ(zv::CheckIniText(written).Fault, "") << written;
    zv::TIniFile ini(Scratch / "settings.ini");
    for (const auto& [path, value] : c.Kept) EXPECT_EQ(ini.ReadString(path), value) << path;
    EXPECT_EQ(ini.ReadInteger("Ortolane\\frmMain_Width"), 800);
  }
  // A start that writes nothing (the console program's) leaves the file as
  // it was; the next start finds its copy made already.
  std::filesystem::remove(Scratch / "settings.ini.bad");
  Store(cases[0].Text);
  for (int start = 0; start < 2; ++start) {
    Start();
    Main.reset();
  }
  EXPECT_EQ(ReadAll(Scratch / "settings.ini"), cases[0].Text);
  EXPECT_EQ(ReadAll(Scratch / "settings.ini.bad"), cases[0].Text);
  EXPECT_FALSE(std::filesystem::exists(Scratch / "settings.ini.bad.1"));
  zv::FFLogger().SetLogLevel(zv::llInfo);
}

// A settings.ini that links elsewhere (kept with the user's other files)
// stays a link; the file it names gets the values, made if it is not there.
TEST_F(SettingsTest, ALinkedSettingsFileStaysALinkAndItsTargetGetsTheValues) {
  const std::filesystem::path dotfiles = Scratch.Path() / "dotfiles";
  std::filesystem::create_directories(dotfiles);
  std::ofstream(dotfiles / "zentravo.ini") << "[Other Program]\nmine=1\n";
  for (const char* target : {"zentravo.ini", "fresh.ini"}) {
    SCOPED_TRACE(target);
    const std::filesystem::path link = Scratch / "settings.ini";
    std::filesystem::remove(link);
    std::filesystem::create_symlink(std::filesystem::path("dotfiles") / target, link);
    Start();
    View.WindowPlacement = {false, 1, 2, 640, 480};
    Main->FormClose();
    Main.reset();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), std::filesystem::path("dotfiles") / target);
    zv::TIniFile ini((dotfiles / target).string());
    EXPECT_EQ(ini.ReadInteger("Ortolane\\frmMain_Width"), 640);
    if (target == std::string("zentravo.ini")) {
      EXPECT_EQ(ini.ReadString("Other Program\\mine"), "1");
    }
  }
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dotfiles), {}), 2);
}

TEST(SettingsText, WhatCanBeReadWhole) {
  struct TCase {
    std::string Text;
    std::string Fault;
    std::string Readable;  // when not the whole text
  };
  const TCase cases[] = {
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
  for (const TCase& c : cases) {
    const zv::TIniText text = zv::CheckIniText(c.Text);
    EXPECT_EQ(text.Fault, c.Fault) << c.Text;
    const std::string readable = c.Readable.empty() ? c.Text : c.Readable == "-" ? "" : c.Readable;
    EXPECT_EQ(text.Readable, readable) << c.Text;
  }
}

TEST(WindowPlacement, TheStoredPlaceIsFittedOnAScreen) {
  const zv::TWindowPlacement standard{false, 40, 30, 900, 600};
  // The primary screen, and one to its right whose panel is at the top.
  const std::vector<zv::TScreenArea> screens{{0, 0, 1280, 900}, {1280, 100, 1920, 980}};
  struct TCase {
    const char* Name;
    zv::TWindowPlacement Saved, Fitted;
  };
  const TCase cases[] = {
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
  for (const TCase& c : cases) EXPECT_EQ(zv::FitOnScreen(c.Saved, standard, screens), c.Fitted) << c.Name;
  // Without a screen only the size is mended.
  EXPECT_EQ(zv::FitOnScreen({false, -9, 9, 0, 500}, standard, {}), (zv::TWindowPlacement{false, -9, 9, 900, 500}));
}

TEST(CdromCheck, MountsFromSrDevicesOnly) {
  zvtest::TScratchDir dir("Cdrom");
  struct stat info {};
  ASSERT_EQ(stat(dir.Path().c_str(), &info), 0);
  const std::string numbers = std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev));
  EXPECT_TRUE(zv::IsOnCDROM(dir.Path(), "36 25 " + numbers + " / /media/cdrom0 ro - iso9660 /dev/sr0 ro\n"));
  EXPECT_FALSE(zv::IsOnCDROM(dir.Path(), "36 25 " + numbers + " / /home rw - ext4 /dev/sda1 rw\n"));
  EXPECT_FALSE(zv::IsOnCDROM(dir.Path(), "36 25 0:999 / /media/cdrom0 ro - iso9660 /dev/sr0 ro\n"));
  EXPECT_FALSE(zv::IsOnCDROM(dir.Path()));
}

}  // namespace
