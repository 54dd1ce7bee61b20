// The DVD mode of zentravo-cli over the dialog logic (DvdDialogController).
#include "cli/DvdCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include <CLI/CLI.hpp>

#include "dvd/AddDvd.h"
#include "dvd/DvdDialogController.h"
#include "dvd/DvdPluginBinding.h"
#include "dvd/HeadlessDvdView.h"
#include "shell/MainController.h"
#include "shell/ProcessEntry.h"

namespace zv::cli {
namespace {

// The dialog as state in memory; what it would show goes to the console.
class ConsoleDvdView : public zv::dvd::HeadlessDvdView {
 public:
  // The caption in the second parameter has no place on a terminal and is ignored. Writing to
  // stderr keeps the text out of a piped title list.
  void ShowInformation(const std::string& text, const std::string&) override {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
  void ShowWarning(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

// The stream is the caller's choice: stdout when help was asked for, stderr when a command line is
// refused.
void PrintUsage(FILE* stream) {
  std::fprintf(stream,
               "usage: zentravo-cli dvd list PATH\n"
               "       zentravo-cli dvd convert PATH --titles N[,N...] [--audio ID] [--subtitle ID] [--deinterlace]\n"
               "                    [--no-video] [--plugin-dir DIR] [profile options] [--out DIR] [--overwrite] [-v]\n"
               "PATH is a folder holding VIDEO_TS or an optical drive's device; IDs are the stream ids that\n"
               "'dvd list' shows (0 disables the audio or the subtitle). Profile options are those of\n"
               "'zentravo-cli options' (--profile TITLE, --quality Q, ...). The titles become one joined job\n"
               "of the queue, named after the volume; its output path is printed.\n");
}

// A link to a device is followed and counts as a device. A failed stat also gives false, so only a
// path known to be a block device is opened as a drive.
bool IsBlockDevice(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode);
}

// At least two digits, more when needed: 9 gives "0x09", 189 gives "0xbd". Used for the list and
// for error texts, so both show an id alike.
std::string Hex(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

void PrintTitles(zv::dvd::DvdDialogController& dialog, ConsoleDvdView& view) {
  for (int row = 0; row < view.TitleCount(); ++row) {
    const ConsoleDvdView::Row& r = view.rows[row];
    std::printf("[%c] %-10s %12s  audio: %-20s subtitle: %-12s deinterlace: %s\n", r.checked ? 'x' : ' ',
                r.caption.c_str(), r.cells[0].c_str(), r.cells[1].c_str(), r.cells[2].c_str(), r.cells[3].c_str());
    const zv::dvd::DvdTitle* title = dialog.Title(row);
    // Such a row is listed by its caption and cells alone, as there is no record to take chapters
    // and streams from.
    if (!title) continue;
    const zv::dvd::DvdTitleRecord& record = title->record;
    std::printf("      chapters: %d", record.ChapterCount);
    // i is 0 for the first stream, which brings the heading; later ones get a comma. With
    // AudioCount 0 nothing is printed.
    for (int i = 0; i < record.AudioCount; ++i)
      std::printf("%s%s %s", i ? ", " : "; audio ids: ", Hex(record.Audio[i].StreamID).c_str(),
                  record.Audio[i].Description);
    for (int i = 0; i < record.SubtitleCount; ++i)
      std::printf("%s%s %s", i ? ", " : "; subtitle ids: ", Hex(record.Subtitles[i].StreamID).c_str(),
                  record.Subtitles[i].Description);
    std::printf("\n");
  }
}

// Chooses the stream whose id is id in a list of items (the last item
// disables); false when no entry has that id.
bool ChooseStream(int id, int count, const auto& entries, int& index) {
  // The disabling item follows the streams in the list, so its index equals count: 3 when there
  // are three streams. The entries are not searched for 0.
  if (id == 0) {
    index = count;
    return true;
  }
  // Only the first count entries are looked at. index is written on a match and otherwise left
  // alone.
  for (int i = 0; i < count; ++i)
    if (entries[i].StreamID == id) {
      index = i;
      return true;
    }
  return false;
}

// The base comes from the text, so the hexadecimal ids printed by "list" and plain decimal numbers
// are both read: "0x20" and "32" are the same stream.
int ParseId(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 0)); }

// The source of the console dialog: the folder, or the drive when path is a
// block device. Lists the titles.
void ChooseSource(zv::dvd::DvdDialogController& dialog, ConsoleDvdView& view, const std::string& path) {
  // Exactly one kind of source is marked in the view, and this has to happen before SourceChoice
  // reads it. A drive is offered as a list of one entry with that entry selected.
  if (IsBlockDevice(path)) {
    view.dvd = true;
    view.driveList = {{"DVD drive (" + path + ")", path}};
    view.drive = 0;
  } else {
    view.folder = true;
    view.folderPath = path;
  }
  dialog.SourceChoice();
}

// audio and subtitle have three meanings: -1 leaves the dialog's choice, 0 disables, a larger
// number is a stream id. titles is a set, so a title given twice is converted once, and titles are
// handled in ascending order.
struct Choices {
  std::set<int> titles;
  int audio = -1, subtitle = -1;
  bool deinterlace = false, noVideo = false;
};

// Why the titles could not be converted, and the exit status: 2 for a choice
// the command line made wrong, 1 for a disc that cannot give what was asked.
struct Failure {
  // Empty means that no failure was recorded; Convert tests this, not the status.
  std::string text;
  int status = 1;
};

// What the user does in the dialog before "&OK": ticks the titles and makes
// the choices of each; false with failure when one cannot be made.
bool MakeChoices(zv::dvd::DvdDialogController& dialog, ConsoleDvdView& view, const Choices& choices, Failure& failure) {
  // Sets the tick of every row, on or off, so nothing ticked beforehand slips into the job. Row 0
  // is title 1, hence the + 1.
  for (int row = 0; row < view.TitleCount(); ++row) view.SetTitleChecked(row, choices.titles.count(row + 1) > 0);
  // SetTitleChecked changes the view; the controller is told once, after all rows are set and
  // before single titles are worked on.
  dialog.TitleCheckChanged();
  for (int number : choices.titles) {
    const zv::dvd::DvdTitle* title = dialog.Title(number - 1);
    // With 5 rows, title 7 does not exist and ends with 2; title 4 without a title behind its row
    // ends with 1 and the row's caption as text.
    if (!title) {
      // A title the disc lists but cannot read is the disc's fault.
      failure = number <= view.TitleCount() ? Failure{view.rows[number - 1].caption, 1}
                                            : Failure{"Title " + std::to_string(number) + " does not exist", 2};
      return false;
    }
    // Audio, subtitle and the two flags below are set for the selected title, so each title is
    // selected before its choices are made. Every chosen title gets the same choices.
    view.SelectTitle(number - 1);
    dialog.TitleSelected();
    const zv::dvd::DvdTitleRecord& record = title->record;
    int index = 0;
    if (choices.audio >= 0) {
      // The ids are looked up in each title's own record, since the same id may stand at another
      // index there, or be absent. One title without the stream stops the whole command.
      if (!ChooseStream(choices.audio, record.AudioCount, record.Audio, index)) {
        failure = {"Title " + std::to_string(number) + " has no audio stream " + Hex(choices.audio), 2};
        return false;
      }
      view.SelectAudio(index);
      dialog.AudioChanged();
    }
    if (choices.subtitle >= 0) {
      if (!ChooseStream(choices.subtitle, record.SubtitleCount, record.Subtitles, index)) {
        failure = {"Title " + std::to_string(number) + " has no subtitle stream " + Hex(choices.subtitle), 2};
        return false;
      }
      view.subtitle = index;
      dialog.SubtitleChanged();
    }
    if (choices.deinterlace) {
      view.SetDeinterlaceChecked(true);
      dialog.DeinterlaceClicked();
    }
    if (choices.noVideo) {
      view.SetDisableVideoChecked(true);
      dialog.DisableVideoClicked();
    }
  }
  // AcceptClicked is reached only with ok set in the view. If this is false, failure stays empty
  // and Convert returns the status of RunQueue.
  return view.ok && dialog.AcceptClicked();
}

}  // namespace

DvdCommand::DvdCommand(CLI::App& parent)
    : Command(parent, "dvd"),
      list_(&AddSubcommand(app_, "list")),
      convert_(&AddSubcommand(app_, "convert")),
      pluginDir_(zv::shell::PluginFolder()) {
  // Zero subcommands are let through so that a bare "dvd" reaches Run, which answers with the
  // usage and 2; two at once are refused by the parser.
  app_.require_subcommand(0, 1);
  // Both subcommands write to the same path_ and pluginDir_, which works because only one of them
  // can be given. pluginDir_ keeps the program's plug-in folder unless the option replaces it.
  for (CLI::App* command : {list_, convert_}) {
    command->add_option("PATH", path_);
    command->add_option("--plugin-dir", pluginDir_);
  }
  // A repeated option adds to the earlier ones: "--titles 1 --titles 2,3" keeps both texts, and
  // Convert splits each at its commas.
  convert_->add_option("--titles", titles_)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  // Taken as text and converted by ParseId, so that hexadecimal ids work.
  AddValueOption(*convert_, "--audio", [this](const std::string& text) { audio_ = ParseId(text); });
  AddValueOption(*convert_, "--subtitle", [this](const std::string& text) { subtitle_ = ParseId(text); });
  convert_->add_flag("--deinterlace", deinterlace_);
  convert_->add_flag("--no-video", noVideo_);
  AddQueueOptions(*convert_, queue_);
}

void DvdCommand::PrintHelp() const { PrintUsage(stdout); }

// Adds the usage after the message of the base class and fixes the status at 2, whatever the base
// returns.
int DvdCommand::Refuse(const std::string& message) const {
  Command::Refuse(message);
  PrintUsage(stderr);
  return 2;
}

int DvdCommand::Run() {
  const bool list = list_->parsed();
  // PATH is not marked as required in the parser, so a missing one is caught here.
  if ((!list && !convert_->parsed()) || path_.empty()) {
    PrintUsage(stderr);
    return 2;
  }
  try {
    RefuseLeftovers(list ? *list_ : *convert_);
  } catch (const UsageError& e) {
    return Refuse(e.what());
  }
  // The dialog says nothing of a folder that is not there.
  std::error_code error;
  // With the error_code form exists does not throw. It is false with error set when the path
  // cannot be examined, and false with error clear when it is simply not there; the message below
  // supplies the missing-file text for the second case.
  if (!std::filesystem::exists(path_, error)) {
    std::fprintf(stderr, "zentravo-cli dvd: %s: %s\n", path_.c_str(),
                 (error ? error : std::make_error_code(std::errc::no_such_file_or_directory)).message().c_str());
    return 1;
  }
  return list ? List() : Convert();
}

int DvdCommand::List() {
  ConsoleDvdView view;
  zv::dvd::DvdDialogController dialog(view, zv::dvd::PluginDVDSource(), pluginDir_);
  // The controller above is given the plug-in folder, so the question whether the plug-in loaded
  // comes after it is built.
  if (!zv::dvd::DVDPluginLoaded()) {
    std::fprintf(stderr, "%s\n", zv::dvd::DVDPluginError().c_str());
    return 1;
  }
  try {
    ChooseSource(dialog, view, path_);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  // Nothing to list counts as failure, with status 1, although no exception came.
  if (view.TitleCount() == 0) return 1;
  PrintTitles(dialog, view);
  // Damaged files the disc was read around (a .BUP used, a title set left out).
  const std::string problems = zv::dvd::DVDSourceProblems();
  if (!problems.empty()) std::fprintf(stderr, "%s\n", problems.c_str());
  return 0;
}

// Splits and checks the options first, then hands RunQueue a callback that plays the dialog
// through: source, titles, choices, accept. Returns 2 for a wrong command line and 1 for a source
// or plug-in that fails; otherwise the status of the run.
int DvdCommand::Convert() {
  Choices choices;
  for (const std::string& list : titles_)
    for (size_t start = 0; start <= list.size();) {
      // Without a further comma the piece runs to the end of the text, and start then passes the
      // size and ends the loop. "2,,5" is refused, because its empty middle piece reads as 0.
      const size_t comma = std::min(list.find(',', start), list.size());
      const int number = std::atoi(list.substr(start, comma - start).c_str());
      if (number <= 0) {
        std::fprintf(stderr, "Bad title number in \"%s\"\n", list.c_str());
        return 2;
      }
      choices.titles.insert(number);
      start = comma + 1;
    }
  choices.audio = audio_;
  choices.subtitle = subtitle_;
  choices.deinterlace = deinterlace_;
  choices.noVideo = noVideo_;
  // Checked before RunQueue, which makes the output folder, so a refused command line leaves none
  // behind.
  try {
    CheckQueueArguments(queue_);
    if (choices.titles.empty()) throw UsageError("no --titles given");
  } catch (const UsageError& e) {
    return Refuse(e.what());
  }
  Failure failure;
  int status = 1;
  try {
    status = RunQueue(queue_, [&](zv::shell::MainController& main) {
      ConsoleDvdView view;
      zv::dvd::AddDvdSteps steps;
      // Returning false gives up the dialog: either failure holds the reason, or the view has
      // already printed it.
      steps.opened = [&](zv::dvd::DvdDialogController& givenDialog) {
        if (!zv::dvd::DVDPluginLoaded()) {
          failure = {zv::dvd::DVDPluginError(), 1};
          return false;
        }
        ChooseSource(givenDialog, view, path_);
        // A refused source has had its say through the view: nothing to convert.
        if (view.TitleCount() == 0) return false;
        // Only stored here and called later, when the dialog would be shown. It holds references
        // to the controller, view and choices, so they must outlive the dialog.
        view.modal = [&] { return MakeChoices(givenDialog, view, choices, failure); };
        return true;
      };
      steps.chosen = [](const zv::dvd::DvdDialogController& givenDialog, size_t titles) {
        // Division by 1e6 turns the duration into seconds: 1500000 prints as 1.50 s.
        std::printf("%d title(s), %.2f s, %lld bytes of video files\n", static_cast<int>(titles),
                    static_cast<double>(givenDialog.dvdTotalDuration) / 1e6,
                    static_cast<long long>(givenDialog.dvdTotalSize));
        // Flushed so that the line appears at once, before the queue runs, even when stdout is a
        // pipe.
        std::fflush(stdout);
      };
      zv::dvd::AddDvd(main, view, pluginDir_, steps);
    });
  } catch (const UsageError& e) {
    std::fprintf(stderr, "zentravo-cli dvd: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zentravo-cli dvd: %s\n", e.what());
    return 1;
  }
  // Comes before the return of status because RunQueue cannot know why its callback added nothing;
  // the recorded text and status win over its result.
  if (!failure.text.empty()) {
    std::fprintf(stderr, "%s\n", failure.text.c_str());
    return failure.status;
  }
  return status;
}

}  // namespace zv::cli
