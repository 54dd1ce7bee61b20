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

#include "engine/TaskRunner.h"
#include "engine/MainThread.h"
#include "profiles/HeadlessOutputOptionsView.h"
#include "profiles/OutputOptionsController.h"
#include "shell/AboutController.h"
#include "shell/MainController.h"
#include "tests/support/TestSupport.h"

namespace zvtest {

// Replaces what surrounds the main window's logic with recorders, so that shell tests can run it
// without a display. MainTest owns the fakes and hands them to a MainController; a test sets the
// answers in their fields first, calls the controller, and then reads what was recorded. Modal
// calls return at once with the prepared answer, after running the prepared user action if there
// is one. Work handed over by the engine and messages posted by the window wait until PumpUntil or
// ProcessPosted runs them on the test's thread.
class FakeDesktop : public zv::shell::Desktop {
 public:
  std::vector<std::string> calls;
  void OpenPath(const std::string& path) override { calls.push_back("OpenPath " + path); }
  void ShowItem(const std::string& file) override { calls.push_back("ShowItem " + file); }
  void OpenURL(const std::string& url) override { calls.push_back("OpenURL " + url); }
};

// Writes into a list owned by the fixture, because the taskbar object itself is handed over to the
// controller and may be gone when the test reads the calls. State flags are recorded as their
// number.
class FakeTaskbar : public zv::shell::TaskbarButton {
 public:
  explicit FakeTaskbar(std::vector<std::string>& calls) : calls_(calls) {}
  void SetProgressValue(uint64_t completed, uint64_t total) override {
    calls_.push_back("Value " + std::to_string(completed) + "/" + std::to_string(total));
  }
  void SetProgressState(zv::shell::TaskbarState flags) override {
    calls_.push_back("State " + std::to_string(static_cast<int>(flags)));
  }
  void SetCount(int64_t count) override { calls_.push_back("Count " + std::to_string(count)); }
  void SetUrgent(bool urgent) override { calls_.push_back(std::string("Urgent ") + (urgent ? "on" : "off")); }

 private:
  std::vector<std::string>& calls_;
};

// Holds the dialog's controls as two maps. Reading a control that was not set gives false or 0 and
// adds the entry.
class FakeSettingsView : public zv::shell::SettingsView {
 public:
  std::map<zv::shell::SettingsControl, bool> checks;
  std::map<zv::shell::SettingsControl, int> indexes;
  // What the user does in the dialog, and whether the dialog ends with OK.
  std::function<void(FakeSettingsView&)> userAction;
  bool answerOK = true;
  int shown = 0;
  std::string notice;

  bool Checked(zv::shell::SettingsControl a) override { return checks[a]; }
  void SetChecked(zv::shell::SettingsControl a, bool checked) override { checks[a] = checked; }
  int ItemIndex(zv::shell::SettingsControl a) override { return indexes[a]; }
  void SetItemIndex(zv::shell::SettingsControl a, int index) override { indexes[a] = index; }
  void SetNotice(const std::string& text) override { notice = text; }
  bool ShowModal() override {
    ++shown;
    // An empty action is skipped, because calling an empty std::function throws.
    if (userAction) userAction(*this);
    return answerOK;
  }
};

// Stands for one opening of the dialog. The count of openings belongs to the main view and is held
// by reference, since a new window is made for each opening.
class FakeOutputOptionsWindow : public zv::shell::OutputOptionsWindow {
 public:
  FakeOutputOptionsWindow(
      std::function<void(zv::profiles::OutputOptionsController&, zv::profiles::HeadlessOutputOptionsView&)> action,
      bool answerOK, int& shown, bool showsPreview = false)
      : action_(std::move(action)), answerOK_(answerOK), shown_(shown) {
    // Off by default, so adding a file in a test does not spend time decoding a picture that is
    // not looked at.
    view_.showsPreview = showsPreview;
  }
  zv::profiles::OutputOptionsView& View() override { return view_; }
  void SetChecked(zv::profiles::OptionControl checkBox, bool checked) override { view_.SetChecked(checkBox, checked); }
  bool ShowModal(zv::profiles::OutputOptionsController& dialog) override {
    ++shown_;
    // The hook refers to the dialog passed in, so it is removed again after the action; the view
    // must not keep a reference past this call.
    view_.onScrubberChange = [&dialog] { dialog.ScrubberMoved(); };
    if (action_) action_(dialog, view_);
    view_.onScrubberChange = nullptr;
    // Cancel leaves before Accept, so the choices made by the action are not taken over.
    if (!answerOK_) return false;
    dialog.Accept();
    return true;
  }

 private:
  zv::profiles::HeadlessOutputOptionsView view_;
  std::function<void(zv::profiles::OutputOptionsController&, zv::profiles::HeadlessOutputOptionsView&)> action_;
  bool answerOK_;
  int& shown_;
};

// Keeps the grid, the log and the last state of the window in public fields, next to the answers a
// test prepares. Its lists are not locked, so calls must come from the test's own thread.
class FakeMainView : public zv::shell::MainView {
 public:
  std::vector<std::array<zv::shell::CellValue, zv::shell::GridColumnCount>> rows;
  std::vector<std::string> logLines;
  std::vector<std::string> messages;  // ShowMessage and MessageBox texts
  // Filled by MessageBox alone, while messages also takes the texts of ShowMessage, so the two
  // lists need not line up by index.
  std::vector<zv::shell::MessageIcon> icons;
  std::map<zv::shell::MainCommand, bool> enabled, visible;
  std::vector<int> positions;  // every overall position drawn
  int overallMax = 0, overallPosition = 0;
  zv::shell::ProgressState overallState = zv::shell::ProgressState::Normal;
  std::string statusText;
  std::vector<std::string> notices;    // non-modal messages
  std::vector<std::string> questions;  // what Ask was asked
  bool answer = true;                  // and what the user answers
  std::vector<int> selected;
  std::string outputFolderText;
  bool logPanelVisible = false, showLogChecked = false, dropsAccepted = false;
  // Back at 0 when every BeginUpdate has had its EndUpdate.
  int updateDepth = 0;
  zv::shell::WindowPlacement windowPlacement{false, 10, 20, 800, 600};
  std::vector<zv::shell::ScreenArea> screens{{0, 0, 1920, 1080}};
  // The open-file dialog's answer; empty: cancelled.
  std::vector<std::string> openAnswer;
  std::string browseAnswer;
  // The Output Options window: what the user does, and OK or Cancel.
  std::function<void(zv::profiles::OutputOptionsController&, zv::profiles::HeadlessOutputOptionsView&)> optionsAction;
  bool optionsOK = true;
  int optionsShown = 0;
  bool optionsShowPreview = false;  // the dialog draws its preview, as a window's does
  std::deque<std::function<void()>> posted;
  std::vector<std::string> titles;
  bool active = true;                                         // the user looks at the window
  std::vector<std::pair<std::string, std::string>> notified;  // summary, folder
  // The checks before a run: every list of problems shown, and the answer.
  std::vector<std::vector<zv::shell::PreflightProblem>> preflights;
  std::vector<bool> preflightOthersLeft;
  bool convertOthers = true;

  int AppendRow() override {
    rows.emplace_back();
    return static_cast<int>(rows.size()) - 1;
  }
  // Rows below move up by one, as in a real grid, so indexes held elsewhere must follow. The row
  // must exist.
  void DeleteRow(int row) override { rows.erase(rows.begin() + row); }
  void SetCell(int row, zv::shell::GridColumn column, const zv::shell::CellValue& value) override {
    // at() throws on a wrong row or column, so a bad index fails the test instead of writing past
    // the end.
    rows.at(row).at(zv::shell::Index(column)) = value;
  }
  void BeginUpdate() override { ++updateDepth; }
  void EndUpdate() override { --updateDepth; }
  std::vector<int> SelectedRows() override { return selected; }
  void FocusGrid() override {}
  void AcceptDroppedFiles() override { dropsAccepted = true; }
  void SetCommandEnabled(zv::shell::MainCommand a, bool givenEnabled) override { enabled[a] = givenEnabled; }
  void SetCommandVisible(zv::shell::MainCommand a, bool givenVisible) override { visible[a] = givenVisible; }
  void SetOverallProgress(int, int max, int position, zv::shell::ProgressState state) override {
    overallMax = max;
    overallPosition = position;
    overallState = state;
    positions.push_back(position);
  }
  void SetStatusText(const std::string& text) override { statusText = text; }
  void SetWindowTitle(const std::string& title) override { titles.push_back(title); }
  bool IsActive() override { return active; }
  void NotifyRunEnded(const std::string& summary, const std::string& folder) override {
    notified.emplace_back(summary, folder);
  }
  void AppendLog(const std::string& line) override { logLines.push_back(line); }
  void SetLogPanelVisible(bool visible) override { logPanelVisible = visible; }
  void SetShowLogChecked(bool checked) override { showLogChecked = checked; }
  void SetOutputFolderText(const std::string& text) override { outputFolderText = text; }
  std::string BrowseFolder(const std::string&, const std::string&) override { return browseAnswer; }
  zv::shell::WindowPlacement Placement() override { return windowPlacement; }
  void SetPlacement(const zv::shell::WindowPlacement& a) override { windowPlacement = a; }
  std::vector<zv::shell::ScreenArea> ScreenAreas() override { return screens; }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void MessageBox(const std::string& text, const std::string&, zv::shell::MessageIcon icon) override {
    messages.push_back(text);
    icons.push_back(icon);
  }
  void ShowNotice(const std::string& text) override { notices.push_back(text); }
  bool Ask(const std::string& text, const std::string&, const std::string&) override {
    questions.push_back(text);
    return answer;
  }
  bool RunOpenDialog(const zv::shell::OpenDialogSetup&, std::vector<std::string>& files) override {
    files = openAnswer;
    // Cancel is told by the empty list, so a test cannot play an OK without files.
    return !openAnswer.empty();
  }
  std::unique_ptr<zv::shell::OutputOptionsWindow> CreateOptionsWindow() override {
    // The action is copied as it is now, while optionsShown goes by reference; this view must
    // therefore outlive the window.
    return std::make_unique<FakeOutputOptionsWindow>(optionsAction, optionsOK, optionsShown, optionsShowPreview);
  }
  std::unique_ptr<zv::shell::AboutView> CreateAboutView() override { return nullptr; }
  void PostMessage(std::function<void()> call) override { posted.push_back(std::move(call)); }
  bool ConfirmPreflight(const std::vector<zv::shell::PreflightProblem>& problems, bool othersLeft) override {
    preflights.push_back(problems);
    preflightOthersLeft.push_back(othersLeft);
    return convertOthers;
  }

  // Runs the posted calls in order and returns how many ran. Calls posted by a running call are
  // run and counted too, so one that posts itself again without end would keep this loop going.
  int ProcessPosted() {
    int count = 0;
    while (!posted.empty()) {
      auto call = std::move(posted.front());
      // The entry leaves the queue before it runs, so the call is free to post more.
      posted.pop_front();
      call();
      ++count;
    }
    return count;
  }
  int Count(const std::string& prefix) const {
    int n = 0;
    // Searching backwards from position 0 can match at the start only, which makes this a test for
    // the prefix.
    for (const std::string& line : logLines) n += line.rfind(prefix, 0) == 0;
    return n;
  }
  std::string Text(int row, zv::shell::GridColumn column) const {
    const zv::shell::CellValue& value = rows.at(row).at(zv::shell::Index(column));
    // A cell holds either text or a number; a number comes back in decimal, so 45 reads "45".
    return std::holds_alternative<std::string>(value) ? std::get<std::string>(value)
                                                      : std::to_string(std::get<int>(value));
  }
};

// The profile the user picks in the Output Options dialog.
inline std::function<void(zv::profiles::OutputOptionsController&, zv::profiles::HeadlessOutputOptionsView&)>
ChooseProfile(const std::string& title) {
  // The title is captured by value because the action runs later, when the options window opens.
  return [title](zv::profiles::OutputOptionsController& dialog, zv::profiles::HeadlessOutputOptionsView& view) {
    zv::profiles::Profile profile = zv::profiles::FindProfile(dialog.CatalogueRoot(), title);
    for (const zv::profiles::Category& category : zv::profiles::Categories)
      if (profile.Groups() == category.group) {
        // The button is pressed on the view and the controller is then told, the two halves of a
        // user's click.
        view.SetPressed(category.button, true);
        dialog.ButtonChoice(category.tag);
      }
    // Skipped if the category already opened on this title: choosing it again from the list would
    // replace the quality's values with the profile's list defaults.
    if (dialog.Text(zv::profiles::OptionControl::Profile) != title)
      dialog.ListTextChanged(zv::profiles::OptionControl::Profile, title);
  };
}

// Builds a controller over the fakes in a scratch folder named after the running test. The media
// libraries are loaded once for the suite, before its first test.
class MainTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { LoadMediaLibraries(); }

  MainTest() : scratch(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    std::filesystem::create_directories(scratch.Path() / "out");
    std::filesystem::create_directories(scratch.Path() / "docs");
  }

  // The window as created and first shown, with stored settings loaded.
  zv::shell::MainController& Create(bool carryLibraries = false) {
    // The plain fields below are copied into the services here, so a test must set fileSystem,
    // queueFile, processorCount and timeLeftSettle before it calls Create.
    zv::shell::MainServices services;
    services.tempFolder = scratch.Path().string();
    services.settingsFile = scratch / "settings.ini";
    services.desktop = desktop;
    services.createTaskbar = [this] { return std::make_unique<FakeTaskbar>(taskbarCalls); };
    services.documentsFolder = [this] { return scratch / "docs"; };
    // Compares with the field at the time of the call, so cdromFolder may still be changed after
    // Create.
    services.isOnCDROM = [this](const std::string& folder) { return folder == cdromFolder; };
    services.carryLibraries = carryLibraries;
    services.fileSystem = fileSystem;
    services.queueFile = queueFile;
    services.processorCount = processorCount;
    services.timeLeftSettle = timeLeftSettle;
    main = std::make_unique<zv::shell::MainController>(view, settingsView, services);
    main->Show();
    // Whatever Show posted is run before the test goes on.
    view.ProcessPosted();
    // Set last, so that output goes to the scratch folder whatever folder the start-up chose.
    main->SetOutputFolder(OutFolder());
    return *main;
  }
  std::string OutFolder() const { return (scratch.Path() / "out").string() + "/"; }

  // Adds the files as one add, the user choosing title.
  void Add(const std::vector<std::string>& files, const std::string& title = "MP3 Audio (*.mp3)") {
    // Action and file list must be in place first, because AddVideos opens both dialogs before it
    // returns.
    view.optionsAction = ChooseProfile(title);
    view.openAnswer = files;
    main->AddVideos();
  }

  // Pumps the engine's hand-offs and the posted messages until done.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(120)) {
    // A steady clock, so a change of the system time cannot cut the wait short or stretch it.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      // The limit is looked at between rounds; a call that blocks inside a round is not
      // interrupted.
      if (std::chrono::steady_clock::now() > deadline) return false;
      zv::engine::ProcessMainThreadQueue(std::chrono::milliseconds(5));
      view.ProcessPosted();
    }
    // Needed when done holds at the first check: the loop body has not run then, and posted
    // messages would be left over.
    view.ProcessPosted();
    return true;
  }
  // False means that the run was still going at the time limit. True says that nothing is running
  // any more, which also holds if no run began, so tests must check the results themselves.
  bool Convert() {
    main->Convert();
    return PumpUntil([this] { return !main->Running(); });
  }

  // Declared first and so destroyed last, after the controller that works in this folder.
  ScratchDir scratch;
  FakeMainView view;
  FakeSettingsView settingsView;
  std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
  std::vector<std::string> taskbarCalls;
  std::string cdromFolder = "/media/cdrom0/";
  std::shared_ptr<zv::shell::PreflightFileSystem> fileSystem;  // none: the real one
  std::string queueFile;                                       // none unless a test asks
  // The cores the run's plan shares out: one, so that a run converts one job
  // at a time on any machine, unless a test asks for more.
  std::function<int()> processorCount = [] { return 1; };
  std::chrono::steady_clock::duration timeLeftSettle = std::chrono::seconds(3);
  // Declared last and so destroyed first: the controller refers to the views and the lists above,
  // which must still exist while it shuts down.
  std::unique_ptr<zv::shell::MainController> main;
};

}  // namespace zvtest
