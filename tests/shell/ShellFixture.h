// What the shell tests share: views that record what they are told (main
// window, settings dialog, Output Options window, About box), a desktop and a
// taskbar that record their calls, and a fixture that builds the main
// window's logic over them on the real engine, with a pump for the engine's
// hand-offs and the window's posted messages.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FFEncode.h"
#include "MainThread.h"
#include "OptionsU.h"
#include "OptionsViewState.h"
#include "TestSupport.h"
#include "aboutU.h"
#include "mainU.h"

namespace zvtest {

class TFakeDesktop : public zv::TDesktop {
 public:
  std::vector<std::string> Calls;
  void OpenPath(const std::string& APath) override { Calls.push_back("OpenPath " + APath); }
  void ShowItem(const std::string& AFile) override { Calls.push_back("ShowItem " + AFile); }
  void OpenURL(const std::string& AURL) override { Calls.push_back("OpenURL " + AURL); }
};

class TFakeTaskbar : public zv::TTaskbarList3 {
 public:
  explicit TFakeTaskbar(std::vector<std::string>& ACalls) : FCalls(ACalls) {}
  void SetProgressValue(uint64_t ACompleted, uint64_t ATotal) override {
    FCalls.push_back("Value " + std::to_string(ACompleted) + "/" + std::to_string(ATotal));
  }
  void SetProgressState(zv::TTaskbarProgressFlags AFlags) override {
    FCalls.push_back("State " + std::to_string(static_cast<int>(AFlags)));
  }

 private:
  std::vector<std::string>& FCalls;
};

class TFakeSettingsView : public zv::TSettingsView {
 public:
  std::map<zv::TSettingsControl, bool> Checks;
  std::map<zv::TSettingsControl, int> Indexes;
  // What the user does in the dialog, and whether the dialog ends with OK.
  std::function<void(TFakeSettingsView&)> UserAction;
  bool AnswerOK = true;
  int Shown = 0;
  std::string Notice;

  bool Checked(zv::TSettingsControl A) override { return Checks[A]; }
  void SetChecked(zv::TSettingsControl A, bool AChecked) override { Checks[A] = AChecked; }
  int ItemIndex(zv::TSettingsControl A) override { return Indexes[A]; }
  void SetItemIndex(zv::TSettingsControl A, int AIndex) override { Indexes[A] = AIndex; }
  void SetNotice(const std::string& AText) override { Notice = AText; }
  bool ShowModal() override {
    ++Shown;
    if (UserAction) UserAction(*this);
    return AnswerOK;
  }
};

class TFakeOptionsWindow : public zv::TOptionsWindow {
 public:
  TFakeOptionsWindow(std::function<void(zv::TfrmOption&, zv::TOptionsViewState&)> AAction, bool AAnswerOK,
                     int& AShown)
      : FAction(std::move(AAction)), FAnswerOK(AAnswerOK), FShown(AShown) {}
  zv::TOptionsView& View() override { return FView; }
  void SetChecked(zv::TOptionControl ACheckBox, bool AChecked) override { FView.SetChecked(ACheckBox, AChecked); }
  bool ShowModal(zv::TfrmOption& ADialog) override {
    ++FShown;
    FView.OnScrubberChange = [&ADialog] { ADialog.trcPreviewChange(); };
    if (FAction) FAction(ADialog, FView);
    FView.OnScrubberChange = nullptr;
    if (!FAnswerOK) return false;
    ADialog.btnOkClick();
    return true;
  }

 private:
  zv::TOptionsViewState FView;
  std::function<void(zv::TfrmOption&, zv::TOptionsViewState&)> FAction;
  bool FAnswerOK;
  int& FShown;
};

class TFakeMainView : public zv::TMainView {
 public:
  std::vector<std::array<zv::TCellValue, zv::GridColumnCount>> Rows;
  std::vector<std::string> LogLines;
  std::vector<std::string> Messages;  // ShowMessage and MessageBox texts
  std::vector<zv::TMessageIcon> Icons;
  std::map<zv::TMainCommand, bool> Enabled, Visible;
  std::vector<int> Positions;  // every overall position drawn
  int OverallMax = 0, OverallPosition = 0;
  zv::TProgressBarState OverallState = zv::TProgressBarState::Normal;
  std::string StatusText;
  std::vector<std::string> Notices;    // non-modal messages
  std::vector<std::string> Questions;  // what Ask was asked
  bool Answer = true;                  // and what the user answers
  std::vector<int> Selected;
  std::string OutputFolderText;
  bool LogPanelVisible = false, ShowLogChecked = false, DropsAccepted = false;
  int UpdateDepth = 0;
  zv::TWindowPlacement WindowPlacement{false, 10, 20, 800, 600};
  std::vector<zv::TScreenArea> Screens{{0, 0, 1920, 1080}};
  // The open-file dialog's answer; empty: cancelled.
  std::vector<std::string> OpenAnswer;
  std::string BrowseAnswer;
  // The Output Options window: what the user does, and OK or Cancel.
  std::function<void(zv::TfrmOption&, zv::TOptionsViewState&)> OptionsAction;
  bool OptionsOK = true;
  int OptionsShown = 0;
  std::deque<std::function<void()>> Posted;

  int AppendRow() override {
    Rows.emplace_back();
    return static_cast<int>(Rows.size()) - 1;
  }
  void DeleteRow(int ARow) override { Rows.erase(Rows.begin() + ARow); }
  void SetCell(int ARow, int AColumn, const zv::TCellValue& AValue) override { Rows.at(ARow).at(AColumn) = AValue; }
  void BeginUpdate() override { ++UpdateDepth; }
  void EndUpdate() override { --UpdateDepth; }
  std::vector<int> SelectedRows() override { return Selected; }
  void FocusGrid() override {}
  void AcceptDroppedFiles() override { DropsAccepted = true; }
  void SetCommandEnabled(zv::TMainCommand A, bool AEnabled) override { Enabled[A] = AEnabled; }
  void SetCommandVisible(zv::TMainCommand A, bool AVisible) override { Visible[A] = AVisible; }
  void SetOverallProgress(int, int AMax, int APosition, zv::TProgressBarState AState) override {
    OverallMax = AMax;
    OverallPosition = APosition;
    OverallState = AState;
    Positions.push_back(APosition);
  }
  void SetStatusText(const std::string& AText) override { StatusText = AText; }
  void AppendLog(const std::string& ALine) override { LogLines.push_back(ALine); }
  void SetLogPanelVisible(bool AVisible) override { LogPanelVisible = AVisible; }
  void SetShowLogChecked(bool AChecked) override { ShowLogChecked = AChecked; }
  void SetOutputFolderText(const std::string& AText) override { OutputFolderText = AText; }
  std::string BrowseFolder(const std::string&, const std::string&) override { return BrowseAnswer; }
  zv::TWindowPlacement Placement() override { return WindowPlacement; }
  void SetPlacement(const zv::TWindowPlacement& A) override { WindowPlacement = A; }
  std::vector<zv::TScreenArea> ScreenAreas() override { return Screens; }
  void ShowMessage(const std::string& AText) override { Messages.push_back(AText); }
  void MessageBox(const std::string& AText, const std::string&, zv::TMessageIcon AIcon) override {
    Messages.push_back(AText);
    Icons.push_back(AIcon);
  }
  void ShowNotice(const std::string& AText) override { Notices.push_back(AText); }
  bool Ask(const std::string& AText, const std::string&, const std::string&) override {
    Questions.push_back(AText);
    return Answer;
  }
  bool RunOpenDialog(const zv::TOpenDialogSetup&, std::vector<std::string>& AFiles) override {
    AFiles = OpenAnswer;
    return !OpenAnswer.empty();
  }
  std::unique_ptr<zv::TOptionsWindow> CreateOptionsWindow() override {
    return std::make_unique<TFakeOptionsWindow>(OptionsAction, OptionsOK, OptionsShown);
  }
  std::unique_ptr<zv::TAboutView> CreateAboutView() override { return nullptr; }
  void PostMessage(std::function<void()> ACall) override { Posted.push_back(std::move(ACall)); }

  int ProcessPosted() {
    int count = 0;
    while (!Posted.empty()) {
      auto call = std::move(Posted.front());
      Posted.pop_front();
      call();
      ++count;
    }
    return count;
  }
  int Count(const std::string& APrefix) const {
    int n = 0;
    for (const std::string& line : LogLines) n += line.rfind(APrefix, 0) == 0;
    return n;
  }
  std::string Text(int ARow, int AColumn) const {
    const zv::TCellValue& value = Rows.at(ARow).at(AColumn);
    return std::holds_alternative<std::string>(value) ? std::get<std::string>(value)
                                                      : std::to_string(std::get<int>(value));
  }
};

// The profile the user picks in the Output Options dialog.
inline std::function<void(zv::TfrmOption&, zv::TOptionsViewState&)> ChooseProfile(const std::string& ATitle) {
  return [ATitle](zv::TfrmOption& ADialog, zv::TOptionsViewState& AView) {
    zv::TXMLProfileType profile = zv::FindProfile(ADialog.CatalogueRoot(), ATitle);
    for (const zv::TCategory& category : zv::Categories)
      if (profile.Groups() == category.Group) {
        AView.SetPressed(category.Button, true);
        ADialog.ButtonChoice(category.Tag);
      }
    if (ADialog.Text(zv::TOptionControl::cmbFormats) != ATitle)
      ADialog.ListTextChanged(zv::TOptionControl::cmbFormats, ATitle);
  };
}

class MainTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { LoadMediaLibraries(); }

  MainTest() : Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    std::filesystem::create_directories(Scratch.Path() / "out");
    std::filesystem::create_directories(Scratch.Path() / "docs");
  }

  // The window as created and first shown, with stored settings loaded.
  zv::TfrmMain& Create(bool ACarryLibraries = false) {
    zv::TMainServices services;
    services.TempFolder = Scratch.Path().string();
    services.SettingsFile = Scratch / "settings.ini";
    services.Desktop = Desktop;
    services.CreateTaskbar = [this] { return std::make_unique<TFakeTaskbar>(TaskbarCalls); };
    services.DocumentsFolder = [this] { return Scratch / "docs"; };
    services.IsOnCDROM = [this](const std::string& AFolder) { return AFolder == CdromFolder; };
    services.CarryLibraries = ACarryLibraries;
    Main = std::make_unique<zv::TfrmMain>(View, SettingsView, services);
    Main->FormShow();
    View.ProcessPosted();
    Main->SetOutputFolder(OutFolder());
    return *Main;
  }
  std::string OutFolder() const { return (Scratch.Path() / "out").string() + "/"; }

  // Adds the files as one add, the user choosing ATitle.
  void Add(const std::vector<std::string>& AFiles, const std::string& ATitle = "MP3 Audio (*.mp3)") {
    View.OptionsAction = ChooseProfile(ATitle);
    View.OpenAnswer = AFiles;
    Main->bAddClick();
  }

  // Pumps the engine's hand-offs and the posted messages until ADone.
  bool PumpUntil(const std::function<bool()>& ADone, std::chrono::seconds ALimit = std::chrono::seconds(120)) {
    const auto deadline = std::chrono::steady_clock::now() + ALimit;
    while (!ADone()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      zv::ProcessMainThreadQueue(std::chrono::milliseconds(5));
      View.ProcessPosted();
    }
    View.ProcessPosted();
    return true;
  }
  bool Convert() {
    Main->bStartClick();
    return PumpUntil([this] { return !Main->Running(); });
  }

  TScratchDir Scratch;
  TFakeMainView View;
  TFakeSettingsView SettingsView;
  std::shared_ptr<TFakeDesktop> Desktop = std::make_shared<TFakeDesktop>();
  std::vector<std::string> TaskbarCalls;
  std::string CdromFolder = "/media/cdrom0/";
  std::unique_ptr<zv::TfrmMain> Main;
};

}  // namespace zvtest
