// The console view of the main window and of the Output Options dialog, and
// the convert command that drives TfrmMain through them.
#include "ConvertCommand.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>

#include "ConsoleReporter.h"
#include "FFLog.h"
#include "MainThread.h"
#include "OptionsCommand.h"
#include "OptionsU.h"
#include "OptionsViewState.h"
#include "OutputFolder.h"
#include "FFUtils.h"
#include "Formats.h"
#include "ProcessEntry.h"
#include "aboutU.h"
#include "mainU.h"

namespace {

volatile std::sig_atomic_t gInterrupted = 0;
void OnInterrupt(int) { gInterrupted = 1; }

struct TConvertArguments : TQueueArguments {
  std::vector<std::string> Files;
};

TConvertArguments Parse(int argc, char** argv) {
  TConvertArguments args;
  std::vector<std::string> rest;
  static_cast<TQueueArguments&>(args) = TakeQueueOptions(std::vector<std::string>(argv, argv + argc), rest);
  for (const std::string& arg : rest) {
    std::error_code missing;
    if (arg.size() > 1 && arg[0] == '-' && !std::filesystem::exists(arg, missing))
      throw TUsageError("unknown option " + arg);
    args.Files.push_back(arg);
  }
  if (args.Files.empty()) throw TUsageError("no files given");
  return args;
}

class TConsoleOptionsWindow : public zv::TOptionsWindow {
 public:
  explicit TConsoleOptionsWindow(const TDialogActions& AActions) : FActions(AActions) {}
  zv::TOptionsView& View() override { return FView; }
  void SetChecked(zv::TOptionControl ACheckBox, bool AChecked) override { FView.SetChecked(ACheckBox, AChecked); }
  bool ShowModal(zv::TfrmOption& ADialog) override {
    FView.OnScrubberChange = [&ADialog] { ADialog.trcPreviewChange(); };
    FActions(ADialog, FView);
    FView.OnScrubberChange = nullptr;
    ADialog.btnOkClick();
    return true;
  }

 private:
  const TDialogActions& FActions;
  zv::TOptionsViewState FView;
};

class TConsoleSettingsView : public zv::TSettingsView {
 public:
  bool Checked(zv::TSettingsControl A) override { return FChecks[static_cast<int>(A)]; }
  void SetChecked(zv::TSettingsControl A, bool AChecked) override { FChecks[static_cast<int>(A)] = AChecked; }
  int ItemIndex(zv::TSettingsControl A) override { return FIndexes[static_cast<int>(A)]; }
  void SetItemIndex(zv::TSettingsControl A, int AIndex) override { FIndexes[static_cast<int>(A)] = AIndex; }
  void SetNotice(const std::string&) override {}  // the log says it as well
  bool ShowModal() override { return false; }

 private:
  bool FChecks[zv::SettingsControlCount] = {};
  int FIndexes[zv::SettingsControlCount] = {};
};

// The main window on a terminal: the rows as one progress text with the
// overall bar, the log's error lines always and every line with -v.
class TConsoleMainView : public zv::TMainView {
 public:
  TConsoleMainView(zvcli::TConsoleReporter& AReporter, const TQueueArguments& AArgs)
      : FReporter(AReporter), FArgs(AArgs) {}

  int AppendRow() override {
    FRows.emplace_back();
    return static_cast<int>(FRows.size()) - 1;
  }
  void DeleteRow(int ARow) override { FRows.erase(FRows.begin() + ARow); }
  void SetCell(int ARow, int AColumn, const zv::TCellValue& AValue) override {
    FRows.at(ARow).at(AColumn) = AValue;
    if (!FUpdating) Draw();
  }
  void BeginUpdate() override { ++FUpdating; }
  void EndUpdate() override {
    if (--FUpdating == 0) Draw();
  }
  std::vector<int> SelectedRows() override { return {}; }
  void FocusGrid() override {}
  void AcceptDroppedFiles() override {}
  void SetCommandEnabled(zv::TMainCommand, bool) override {}
  void SetCommandVisible(zv::TMainCommand, bool) override {}
  void SetOverallProgress(int, int AMax, int APosition, zv::TProgressBarState) override {
    FMax = AMax;
    FPosition = APosition;
    if (!FUpdating) Draw();
  }
  void AppendLog(const std::string& ALine) override {
    if (FArgs.Verbose || ALine.rfind("ERROR: ", 0) == 0 || ALine.rfind("***File load error", 0) == 0)
      FReporter.Message(ALine);
    if (ALine.rfind("ERROR: ", 0) == 0 || ALine.rfind("***File load error", 0) == 0) ++Failures;
  }
  void SetLogPanelVisible(bool) override {}
  void SetShowLogChecked(bool) override {}
  void SetOutputFolderText(const std::string&) override {}
  std::string BrowseFolder(const std::string&, const std::string&) override { return {}; }
  zv::TWindowPlacement Placement() override { return {}; }
  void SetPlacement(const zv::TWindowPlacement&) override {}
  std::vector<zv::TScreenArea> ScreenAreas() override { return {}; }
  void ShowMessage(const std::string& AText) override { FReporter.Message(AText); }
  void MessageBox(const std::string& AText, const std::string&, zv::TMessageIcon) override { FReporter.Message(AText); }
  // Files that could not be added: the command did not do all it was asked.
  void ShowNotice(const std::string& AText) override {
    FReporter.Message(AText);
    ++Failures;
  }
  // Nothing on a terminal waits for an answer: the safe one is taken.
  bool Ask(const std::string&, const std::string&, const std::string&) override { return false; }
  void SetStatusText(const std::string& AText) override { Status = AText; }
  bool RunOpenDialog(const zv::TOpenDialogSetup&, std::vector<std::string>&) override { return false; }
  std::unique_ptr<zv::TOptionsWindow> CreateOptionsWindow() override {
    return std::make_unique<TConsoleOptionsWindow>(FArgs.Dialog);
  }
  std::unique_ptr<zv::TAboutView> CreateAboutView() override { return nullptr; }
  void PostMessage(std::function<void()> ACall) override { FPosted.push_back(std::move(ACall)); }

  int ProcessPosted() {
    int count = 0;
    for (; !FPosted.empty(); ++count) {
      auto call = std::move(FPosted.front());
      FPosted.pop_front();
      call();
    }
    return count;
  }
  std::string Cell(int ARow, int AColumn) const {
    const zv::TCellValue& value = FRows.at(ARow).at(AColumn);
    return std::holds_alternative<int>(value) ? std::to_string(std::get<int>(value)) : std::get<std::string>(value);
  }
  int Failures = 0;
  bool Running = false;
  std::string Status;  // the status bar: the run's summary at its end

 private:
  // "[2/3] clip.mp4 45% 00:00:04 1.2 MB 25 fps  overall 61/90 s"
  void Draw() {
    if (!Running || FMax == 0) return;
    std::string text;
    for (size_t row = 0; row < FRows.size(); ++row) {
      if (Cell(row, zv::colStatus) != "1") continue;
      const std::string fps = Cell(row, zv::ColFPS);
      text = zv::Fmt("[%zu/%zu]%s %s%% %s %s%s", row + 1, FRows.size(), Cell(row, zv::ColFile).c_str(),
                     Cell(row, zv::ColProgress).c_str(), Cell(row, zv::ColTime).c_str(),
                     Cell(row, zv::ColSize).c_str(), fps.empty() ? "" : (" " + fps + " fps").c_str());
    }
    text += zv::Fmt("%soverall %d/%d s", text.empty() ? "" : "  ", FPosition, FMax);
    FReporter.Status(text);
  }

  zvcli::TConsoleReporter& FReporter;
  const TQueueArguments& FArgs;
  std::vector<std::array<zv::TCellValue, zv::GridColumnCount>> FRows;
  int FUpdating = 0;
  int FMax = 0, FPosition = 0;
  std::deque<std::function<void()>> FPosted;
};

}  // namespace

TQueueArguments TakeQueueOptions(const std::vector<std::string>& AArgs, std::vector<std::string>& ARest) {
  TQueueArguments args;
  std::vector<std::string> rest;
  args.Dialog = TakeDialogOptions(AArgs, rest);
  for (size_t i = 0; i < rest.size(); ++i) {
    const std::string& arg = rest[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= rest.size()) throw TUsageError(arg + " needs a value");
      return rest[++i];
    };
    if (arg == "--out") {
      args.OutputFolder = value();
    } else if (arg == "--overwrite") {
      args.Overwrite = true;
    } else if (arg == "-v") {
      args.Verbose = true;
    } else if (arg == "--jobs") {
      const std::string text = value();
      auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), args.Jobs);
      if (error != std::errc() || end != text.data() + text.size() || args.Jobs < 1)
        throw TUsageError("--jobs needs a whole number of at least 1, not \"" + text + "\"");
    } else {
      ARest.push_back(arg);
    }
  }
  std::error_code error;
  if (!args.OutputFolder.empty() && !std::filesystem::is_directory(args.OutputFolder, error))
    throw TUsageError("the output folder " + args.OutputFolder + " does not exist");
  return args;
}

int RunQueue(const TQueueArguments& AArgs, const std::function<void(zv::TfrmMain&)>& AAdd) {
  zvcli::TConsoleReporter reporter(zv::llDebug);
  TConsoleMainView view(reporter, AArgs);
  TConsoleSettingsView settingsView;
  zv::TMainServices services;
  services.CreateTaskbar = [] { return nullptr; };
  if (!AArgs.OutputFolder.empty()) {
    // The folder is given: no default folder is made anywhere.
    services.DocumentsFolder = [] { return std::string(); };
  }
  zv::TfrmMain main(view, settingsView, services);
  if (AArgs.Verbose) reporter.Message("Libraries from " + main.LibraryFolder());
  main.FormShow();
  view.ProcessPosted();
  if (!AArgs.OutputFolder.empty()) {
    std::error_code error;
    main.SetOutputFolder(zv::WithTrailingDelimiter(std::filesystem::absolute(AArgs.OutputFolder, error).string()));
  }
  if (AArgs.Overwrite) {
    settingsView.SetChecked(zv::TSettingsControl::OverwriteFiles, true);
    main.ApplySettings();
  }
  main.ThreadCount = AArgs.Jobs;

  AAdd(main);
  if (main.Jobs().empty()) {
    reporter.Message("Nothing to convert.");
    return 1;
  }

  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  view.Running = true;
  main.bStartClick();
  bool stopping = false;
  while (main.Running()) {
    zv::ProcessMainThreadQueue(std::chrono::milliseconds(50));
    view.ProcessPosted();
    if (gInterrupted && !stopping) {
      stopping = true;
      main.bStopClick();
    }
  }
  view.ProcessPosted();
  view.Running = false;
  reporter.Finish();
  for (const auto& job : main.Jobs())
    std::printf("%s %s\n", job->State == zv::jsConverted ? "converted" : "not converted", job->OutputPath.c_str());
  if (gInterrupted) return 130;
  return view.Failures > 0 ? 1 : 0;
}

void PrintConvertCommandHelp() {
  std::printf(
      "       zentravo-cli convert [--category GROUP | --profile TITLE] [the dialog options of \"options\"]\n"
      "                    [--out DIR] [--overwrite] [--jobs N] [-v] FILES...\n"
      "                              converts the files with one choice of settings into DIR (else the\n"
      "                              program's output folder); prints each output's path\n");
}

int RunConvertCommand(int argc, char** argv) {
  try {
    const TConvertArguments args = Parse(argc, argv);
    zv::SetFormatSettings();
    return RunQueue(args, [&args](zv::TfrmMain& AMain) {
      zv::ResetPassData(AMain.PassData);
      AMain.PassData.Sources = args.Files;
      AMain.AddSources(AMain.PassData, false);
    });
  } catch (const TUsageError& e) {
    std::fprintf(stderr, "zentravo-cli convert: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zentravo-cli convert: %s\n", e.what());
    return 1;
  }
}
