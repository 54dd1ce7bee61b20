// Program settings: defaults, restoring and applying stored values, the
// output folder rules, the dialog's OK and Escape, and the window's values.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>

#include "FFLog.h"
#include "OutputFolder.h"
#include "ShellFixture.h"

namespace {

using zv::TSettingsControl;

class SettingsTest : public zvtest::MainTest {
 protected:
  void Store(const std::string& AText) { std::ofstream(Scratch / "settings.ini") << AText; }
  // The window as the first show and WM_LOAD_SETTINGS leave it.
  zv::TfrmMain& Start() {
    zv::TMainServices services;
    services.SettingsFile = Scratch / "settings.ini";
    services.Desktop = Desktop;
    services.CreateTaskbar = [] { return nullptr; };
    services.HomeFolder = [this] { return Scratch / "home"; };
    services.DocumentsFolder = [this] { return Documents; };
    services.IsOnCDROM = [this](const std::string& AFolder) { return AFolder == CdromFolder; };
    services.CarryLibraries = false;
    Main = std::make_unique<zv::TfrmMain>(View, SettingsView, services);
    Main->FormShow();
    View.ProcessPosted();
    return *Main;
  }
  std::string Documents = Scratch / "docs";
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
  // The first show made the home folder's VideoOutput; the stored folder was
  // empty, so the Documents folder's is taken.
  EXPECT_TRUE(std::filesystem::is_directory(Scratch.Path() / "home" / "VideoOutput"));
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
