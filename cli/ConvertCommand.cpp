// The console view of the main window and of the Output Options dialog, and
// the convert command that drives MainController through them.
#include "cli/ConvertCommand.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>

#include <CLI/CLI.hpp>

#include "cli/ConsoleReporter.h"
#include "cli/JsonReporter.h"
#include "cli/OptionsCommand.h"
#include "cli/RunLoop.h"
#include "engine/EngineLog.h"
#include "engine/MainThread.h"
#include "engine/MediaUtils.h"
#include "profiles/HeadlessOutputOptionsView.h"
#include "profiles/OutputOptionsController.h"
#include "shell/AboutController.h"
#include "shell/Formats.h"
#include "shell/MainController.h"
#include "shell/OutputFolder.h"
#include "shell/ProcessEntry.h"

namespace zv::cli {
namespace {

// Stands in for the dialog with no user present: ShowModal applies the command line's actions to
// the controller and the headless view, accepts, and returns true without waiting. The actions are
// held by reference and must outlive the window.
class ConsoleOutputOptionsWindow : public zv::shell::OutputOptionsWindow {
 public:
  explicit ConsoleOutputOptionsWindow(const DialogActions& actions) : actions_(actions) {}
  zv::profiles::OutputOptionsView& View() override { return view_; }
  void SetChecked(zv::profiles::OptionControl checkBox, bool checked) override { view_.SetChecked(checkBox, checked); }
  bool ShowModal(zv::profiles::OutputOptionsController& dialog) override {
    // Connected only while the actions run, because the handler refers to the dialog of this one
    // call.
    view_.onScrubberChange = [&dialog] { dialog.ScrubberMoved(); };
    actions_(dialog, view_);
    view_.onScrubberChange = nullptr;
    dialog.Accept();
    return true;
  }

 private:
  const DialogActions& actions_;
  zv::profiles::HeadlessOutputOptionsView view_;
};

// Keeps the settings in memory, starting unchecked and at index 0, with a control's enum value as
// its array index. RunQueue checks a box here and then calls ApplySettings.
class ConsoleSettingsView : public zv::shell::SettingsView {
 public:
  bool Checked(zv::shell::SettingsControl a) override { return checks_[static_cast<int>(a)]; }
  void SetChecked(zv::shell::SettingsControl a, bool checked) override { checks_[static_cast<int>(a)] = checked; }
  int ItemIndex(zv::shell::SettingsControl a) override { return indexes_[static_cast<int>(a)]; }
  void SetItemIndex(zv::shell::SettingsControl a, int index) override { indexes_[static_cast<int>(a)] = index; }
  void SetNotice(const std::string&) override {}  // the log says it as well
  bool ShowModal() override { return false; }

 private:
  bool checks_[zv::shell::SettingsControlCount] = {};
  int indexes_[zv::shell::SettingsControlCount] = {};
};

// The main window on a terminal: the rows as one progress text with the
// overall bar, the log's error lines always and every line with -v.
class ConsoleMainView : public zv::shell::MainView {
 public:
  ConsoleMainView(ConsoleReporter& reporter, const DialogActions& dialog, bool verbose)
      : reporter_(reporter), dialog_(dialog), verbose_(verbose) {}

  // A row's number is its position: the third row appended gets 2, and deleting row 0 makes it 1.
  int AppendRow() override {
    rows_.emplace_back();
    return static_cast<int>(rows_.size()) - 1;
  }
  void DeleteRow(int row) override { rows_.erase(rows_.begin() + row); }
  // The value is stored before onStateChange runs, so a handler that reads the row finds the new
  // status. The handler is called during an update too; only the drawing waits for its end.
  void SetCell(int row, zv::shell::GridColumn column, const zv::shell::CellValue& value) override {
    rows_.at(row).at(zv::shell::Index(column)) = value;
    if (column == zv::shell::GridColumn::Status && onStateChange) onStateChange(row);
    if (!updating_) Draw();
  }
  // Updates may nest: the counter lets only the outermost EndUpdate draw, once for all the cells
  // changed in between.
  void BeginUpdate() override { ++updating_; }
  void EndUpdate() override {
    if (--updating_ == 0) Draw();
  }
  std::vector<int> SelectedRows() override { return {}; }
  void FocusGrid() override {}
  void AcceptDroppedFiles() override {}
  void SetCommandEnabled(zv::shell::MainCommand, bool) override {}
  void SetCommandVisible(zv::shell::MainCommand, bool) override {}
  // The figures are stored even during an update, since the Draw in EndUpdate uses them.
  void SetOverallProgress(int, int max, int position, zv::shell::ProgressState) override {
    max_ = max;
    position_ = position;
    if (!updating_) Draw();
  }
  // rfind from position 0 matches only at the start of the line. Each error line adds to failures
  // whether or not it came with -v, and so decides the exit status.
  void AppendLog(const std::string& line) override {
    if (verbose_ || line.rfind("ERROR: ", 0) == 0 || line.rfind("***File load error", 0) == 0) reporter_.Message(line);
    if (line.rfind("ERROR: ", 0) == 0 || line.rfind("***File load error", 0) == 0) ++failures;
  }
  void SetLogPanelVisible(bool) override {}
  void SetShowLogChecked(bool) override {}
  void SetOutputFolderText(const std::string&) override {}
  std::string BrowseFolder(const std::string&, const std::string&) override { return {}; }
  zv::shell::WindowPlacement Placement() override { return {}; }
  void SetPlacement(const zv::shell::WindowPlacement&) override {}
  std::vector<zv::shell::ScreenArea> ScreenAreas() override { return {}; }
  void ShowMessage(const std::string& text) override { reporter_.Message(text); }
  void MessageBox(const std::string& text, const std::string&, zv::shell::MessageIcon) override {
    reporter_.Message(text);
  }
  // Files that could not be added: the command did not do all it was asked.
  void ShowNotice(const std::string& text) override {
    reporter_.Message(text);
    // Kept beside the message because RunQueue hands it to the JSON report after the add.
    notice = text;
    ++failures;
  }
  // Nothing on a terminal waits for an answer: the safe one is taken.
  bool Ask(const std::string&, const std::string&, const std::string&) override { return false; }
  // The problems are said and the other files converted; the run did not do all it was asked.
  bool ConfirmPreflight(const std::vector<zv::shell::PreflightProblem>& problems, bool othersLeft) override {
    reporter_.Message(othersLeft ? "These files will not be converted:" : "No file can be converted:");
    for (const zv::shell::PreflightProblem& problem : problems)
      reporter_.Message("  " + problem.fileName + ": " + problem.text);
    // Counts once for the whole list, however many files it names, so the run ends with status 1
    // even when the others convert.
    ++failures;
    return othersLeft;
  }
  void SetStatusText(const std::string& text) override { status = text; }
  bool RunOpenDialog(const zv::shell::OpenDialogSetup&, std::vector<std::string>&) override { return false; }
  std::unique_ptr<zv::shell::OutputOptionsWindow> CreateOptionsWindow() override {
    return std::make_unique<ConsoleOutputOptionsWindow>(dialog_);
  }
  std::unique_ptr<zv::shell::AboutView> CreateAboutView() override { return nullptr; }
  // Only queues the call; it runs when RunQueue next calls ProcessPosted. The queue takes no lock,
  // so posting and processing belong on one thread.
  void PostMessage(std::function<void()> call) override { posted_.push_back(std::move(call)); }

  // Runs calls until the queue is empty, including those posted meanwhile, and returns how many
  // ran: two waiting calls, one of which posts a third, give 3. A call that always posts itself
  // again would keep this from returning.
  int ProcessPosted() {
    int count = 0;
    for (; !posted_.empty(); ++count) {
      // Moved out and removed before it runs, so a call that throws is not left at the front to
      // run again.
      auto call = std::move(posted_.front());
      posted_.pop_front();
      call();
    }
    return count;
  }
  // Numbers come back as text, so a cell can be compared or printed without asking which kind it
  // holds; a status of 1 reads "1" in Draw.
  std::string Cell(int row, zv::shell::GridColumn column) const {
    const zv::shell::CellValue& value = rows_.at(row).at(zv::shell::Index(column));
    return std::holds_alternative<int>(value) ? std::to_string(std::get<int>(value)) : std::get<std::string>(value);
  }
  // Error lines, notices and failed preflight checks add to this; above 0, a local run that was
  // not interrupted returns 1.
  int failures = 0;
  // True only while RunQueue converts; the progress text is drawn just then, and the JSON state
  // reports are given the flag.
  bool running = false;
  std::string notice;  // the last add's files that could not be added
  std::function<void(int row)> onStateChange;
  std::string status;  // the status bar: the run's summary at its end

 private:
  // "[2/3] clip.mp4 45% 00:00:04 1.2 MB 25 fps  overall 61/90 s"
  void Draw() {
    // Keeps the terminal quiet while files are being added, and as long as the overall bar has no
    // length.
    if (!running || max_ == 0) return;
    std::string text;
    for (size_t row = 0; row < rows_.size(); ++row) {
      if (Cell(row, zv::shell::GridColumn::Status) != "1") continue;
      const std::string fps = Cell(row, zv::shell::GridColumn::Fps);
      text = zv::engine::Fmt(
          "[%zu/%zu]%s %s%% %s %s%s", row + 1, rows_.size(), Cell(row, zv::shell::GridColumn::File).c_str(),
          Cell(row, zv::shell::GridColumn::Progress).c_str(), Cell(row, zv::shell::GridColumn::Time).c_str(),
          Cell(row, zv::shell::GridColumn::Size).c_str(), fps.empty() ? "" : (" " + fps + " fps").c_str());
    }
    // Position 61 of 90 gives "overall 61/90 s"; the two blanks before it appear only when a row's
    // text precedes it.
    text += zv::engine::Fmt("%soverall %d/%d s", text.empty() ? "" : "  ", position_, max_);
    reporter_.Status(text);
  }

  ConsoleReporter& reporter_;
  const DialogActions& dialog_;
  const bool verbose_;
  std::vector<std::array<zv::shell::CellValue, zv::shell::GridColumnCount>> rows_;
  int updating_ = 0;
  int max_ = 0, position_ = 0;
  std::deque<std::function<void()>> posted_;
};

}  // namespace

// The options are bound to the fields of args and fill them during the parse, so args must stay at
// its address until then.
void AddQueueOptions(CLI::App& command, QueueArguments& args) {
  AddDialogOptions(command, args.dialog);
  command.add_option("--out", args.outputFolder);
  command.add_flag("--overwrite", args.overwrite);
  command.add_flag("-v", args.verbose);
  AddJobsOption(command, args.jobs);
}

void CheckQueueArguments(const QueueArguments& args) { CheckDialogArguments(args.dialog); }

// Sets up the view, the settings and the controller, lets add fill the queue, then converts here
// or hands the queue to RunOnSlurm. A local run returns 1 when the folder cannot be made, the
// queue stays empty or a failure was counted, and 130 when interrupted. The controller is declared
// after the views it uses, so it is destroyed before them.
int RunQueue(const QueueArguments& args, const std::function<void(zv::shell::MainController&)>& add,
             const std::vector<std::string>& sources) {
  ConsoleReporter reporter(zv::engine::LogLevel::Debug);
  if (!args.outputFolder.empty()) {
    // As the window makes its default folder: with every missing parent.
    std::error_code error;
    // A folder that already exists is no error here; the check after it makes sure that the path
    // really is a directory.
    std::filesystem::create_directories(args.outputFolder, error);
    if (error || !std::filesystem::is_directory(args.outputFolder, error)) {
      reporter.Message("The output folder " + args.outputFolder + " cannot be made" +
                       (error ? ": " + error.message() : std::string()) + ".");
      return 1;
    }
  }
  // Needs a name of its own: the view and the option windows it creates hold only a reference to
  // it.
  const DialogActions dialog = DialogActionsOf(args.dialog);
  ConsoleMainView view(reporter, dialog, args.verbose);
  ConsoleSettingsView settingsView;
  zv::shell::MainServices services;
  services.createTaskbar = [] { return nullptr; };
  // As a task of a Slurm job the cores are those Slurm gave it, not the node's.
  const char* slurmCpus = std::getenv("SLURM_CPUS_PER_TASK");
  // Both variables are needed and the count must be positive: "8" within a job gives 8 cores,
  // while an unset or unreadable count leaves the usual processor count in force.
  if (const int cpus = slurmCpus ? std::atoi(slurmCpus) : 0; std::getenv("SLURM_JOB_ID") && cpus > 0) {
    services.processorCount = [cpus] { return cpus; };
    services.coresAllotted = true;
  }
  if (!args.outputFolder.empty()) {
    // The folder is given: no default folder is made anywhere.
    services.documentsFolder = [] { return std::string(); };
  }
  // Empty without --json. Declared before main, whose progress handler refers to it, so that it
  // outlives the controller.
  std::optional<JsonReporter> json;
  zv::shell::MainController main(view, settingsView, services);
  // Declared after main and so destroyed first: the state handler, which calls main.Jobs(), is
  // cleared before the controller goes.
  struct Detach {
    ConsoleMainView& view;
    ~Detach() { view.onStateChange = nullptr; }  // it reads the window, which is going
  } detach{view};
  if (args.json) {
    json.emplace();
    view.onStateChange = [&](int row) {
      // A row beyond the end of the job list is skipped rather than used as an index.
      if (row < static_cast<int>(main.Jobs().size())) json->StateChanged(row, *main.Jobs()[row], view.running);
    };
    // The window's own handler keeps its work; the report sees the figures
    // before the window rounds them for its cells.
    main.Runner().onProgress = [&json, window = main.Runner().onProgress](zv::engine::TaskRunner* encoder,
                                                                          zv::engine::ProgressInfo* info) {
      // A copy of the earlier handler, captured before the assignment replaced it, so this call
      // does not come back here.
      window(encoder, info);
      json->Progress(*info);
    };
  }
  if (args.verbose) reporter.Message("Libraries from " + main.LibraryFolder());
  main.Show();
  // Whatever Show posted runs now, ahead of the folder and the settings that the command line sets
  // below.
  view.ProcessPosted();
  if (!args.outputFolder.empty()) {
    // The folder is made absolute and ends in a delimiter: "out", given in /home/user, becomes
    // "/home/user/out/".
    std::error_code error;
    main.SetOutputFolder(
        zv::shell::WithTrailingDelimiter(std::filesystem::absolute(args.outputFolder, error).string()));
  }
  if (args.overwrite) {
    settingsView.SetChecked(zv::shell::SettingsControl::OverwriteFiles, true);
    main.ApplySettings();
  }
  // Not the window's stored choice: without --jobs the run plans for itself.
  main.simultaneousJobs = args.jobs;

  // The output folder, the overwrite choice and the number of jobs have to be set before the files
  // come in.
  add(main);
  // Comes before the test for an empty queue, so the report also tells of files refused when none
  // could be added.
  if (json) json->Added(sources, main.Jobs(), view.notice);
  if (main.Jobs().empty()) {
    reporter.Message("Nothing to convert.");
    if (json) json->Finish();
    return 1;
  }
  // Job 0 exists, as an empty queue has returned above, and Run accepts --output-file only with
  // exactly one file.
  if (!args.outputFile.empty()) main.NameOutput(0, std::filesystem::absolute(args.outputFile).string());
  // The filled queue goes to Slurm with the failures counted so far, and no local conversion
  // starts. The report is passed as a pointer, null without --json.
  if (args.slurm.enabled) return RunOnSlurm(args, main, reporter, json ? &*json : nullptr, view.failures);

  RunLoop loop;
  // Set before Convert, so that the first state changes are already drawn and reported as part of
  // the run.
  view.running = true;
  main.Convert();
  // The loop gets three callbacks: the test for the end, the way to stop the conversion, and the
  // running of posted calls.
  loop.Run([&] { return !main.Running(); }, [&] { main.Stop(); }, [&] { view.ProcessPosted(); });
  // Calls still waiting when the loop ends run while running is true, so their cells and failures
  // count before the results are printed.
  view.ProcessPosted();
  view.running = false;
  // Clears the progress line first, so that the results do not land on top of it.
  reporter.Finish();
  // With --json stdout is the report's alone. A job the checks held back
  // never got an output name: its source names it.
  for (const auto& job : main.Jobs())
    std::fprintf(json ? stderr : stdout, "%s %s\n",
                 job->state == zv::shell::JobState::Converted ? "converted" : "not converted",
                 (job->outputPath.empty() ? job->inputOptions.fileName : job->outputPath).c_str());
  if (json) json->Finish();
  // Tested before the failures, so an interrupted run returns 130 even if errors were counted as
  // well.
  if (loop.Interrupted()) return 130;
  return view.failures > 0 ? 1 : 0;
}

// Prints the indented entries without a heading, so they can follow other usage text; PrintHelp
// puts "usage:" before them.
void PrintConvertCommandHelp() {
  std::printf(
      "       zentravo-cli convert [--category GROUP | --profile TITLE] [the dialog options of \"options\"]\n"
      "                    [--out DIR] [--overwrite] [--jobs N] [-v] [--json] [--output-file PATH] FILES...\n"
      "                              converts the files with one choice of settings into DIR, made if\n"
      "                              missing (else the program's output folder); prints each output's\n"
      "                              path, or with --json only JSON lines of the run (see README.md);\n"
      "                              --jobs N converts N files at a time, else as many as there are\n"
      "                              cores; the cores are shared out among the encoders; --output-file\n"
      "                              PATH writes the one file given as PATH\n"
      "       zentravo-cli convert --slurm [--partition P] [--slurm-opt=\"SBATCH OPTIONS\"] [--no-wait]\n"
      "                    [the options of convert] --out DIR FILES...\n"
      "                              converts on a Slurm cluster, one array task per file, with the names\n"
      "                              and summary of a local run; DIR and the files on a file system the\n"
      "                              nodes share; --no-wait prints the job id and returns\n");
}

// Binds the options to args_ and slurmOptions_, which the parse fills; Run may read them only
// after that.
ConvertCommand::ConvertCommand(CLI::App& parent) : Command(parent, "convert") {
  AddQueueOptions(app_, args_);
  app_.add_flag("--json", args_.json);
  app_.add_option("--output-file", args_.outputFile);
  app_.add_flag("--slurm", args_.slurm.enabled);
  app_.add_option("--partition", args_.slurm.partition);
  // Each use takes exactly one value, so the file names after it stay operands, and TakeAll keeps
  // every use, unlike the root's rule that the last one counts.
  app_.add_option("--slurm-opt", slurmOptions_)
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app_.add_flag("--no-wait", args_.slurm.noWait);
}

void ConvertCommand::PrintHelp() const {
  std::printf("usage:\n");
  PrintConvertCommandHelp();
}

// Checks the whole command line before any folder is made or file added. A UsageError ends in
// Refuse with status 2, any other exception in a message and status 1.
int ConvertCommand::Run() {
  try {
    CheckQueueArguments(args_);
    const std::vector<std::string> files = Operands(app_);
    if (files.empty()) throw UsageError("no files given");
    // One --slurm-opt may hold several options: its text is split into words, which join a single
    // list in the order given.
    for (const std::string& text : slurmOptions_)
      for (std::string& word : SplitWords(text)) args_.slurm.options.push_back(std::move(word));
    const SlurmArguments& slurm = args_.slurm;
    // Without --slurm these would have no effect, so they are refused instead of being passed
    // over.
    if (!slurm.enabled && (!slurm.partition.empty() || !slurm.options.empty() || slurm.noWait))
      throw UsageError("--partition, --slurm-opt and --no-wait go with --slurm");
    if (slurm.enabled && args_.outputFolder.empty())
      throw UsageError("--slurm needs --out DIR, on a file system that the cluster's nodes share");
    if (slurm.noWait && args_.json) throw UsageError("--no-wait prints the job id, not --json lines");
    if (!args_.outputFile.empty()) {
      if (files.size() != 1 || slurm.enabled) throw UsageError("--output-file names the output of one file");
      // Without --out the file's own folder serves: "clips/a.mp4", given in /home/user, makes it
      // /home/user/clips, which RunQueue creates if missing.
      if (args_.outputFolder.empty())
        args_.outputFolder = std::filesystem::absolute(args_.outputFile).parent_path().string();
    }
    zv::shell::SetFormatSettings();
    // The lambda may hold files by reference because RunQueue calls it before returning.
    return RunQueue(
        args_,
        [&files](zv::shell::MainController& main) {
          // Reset before the sources are set, so the batch starts afresh with just this command's
          // files.
          zv::shell::ResetSourceBatch(main.sourceBatch);
          main.sourceBatch.sources = files;
          main.AddSources(main.sourceBatch, false);
        },
        files);
  } catch (const UsageError& e) {
    return Refuse(e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zentravo-cli convert: %s\n", e.what());
    return 1;
  }
}

}  // namespace zv::cli
