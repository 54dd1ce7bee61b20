// The DVD mode of zentravo-cli over the dialog logic (dvd_u).
#include "DVDCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>

#include "AddDVD.h"
#include "DVDPlugIn.h"
#include "DVDViewState.h"
#include "ConvertCommand.h"
#include "EngineCommand.h"
#include "mainU.h"
#include "ProcessEntry.h"
#include "dvd_u.h"

namespace zvcli {
namespace {

// The dialog as state in memory; what it would show goes to the console.
class TConsoleDVDView : public zv::TDVDViewState {
 public:
  // Messages go to stderr, so stdout keeps only the title list and the results. The second text,
  // unnamed here, is dropped.
  void ShowInformation(const std::string& AText, const std::string&) override { std::fprintf(stderr, "%s\n", AText.c_str()); }
  void ShowWarning(const std::string& AText) override { std::fprintf(stderr, "%s\n", AText.c_str()); }
};

void PrintUsage() {
  std::fprintf(stderr,
               "usage: zentravo-cli dvd list PATH\n"
               "       zentravo-cli dvd convert PATH --titles N[,N...] [--audio ID] [--subtitle ID] [--deinterlace]\n"
               "                    [--no-video] [--plugin-dir DIR] [profile options] [--out DIR] [--overwrite] [-v]\n"
               "PATH is a folder holding VIDEO_TS or an optical drive's device; IDs are the stream ids that\n"
               "'dvd list' shows (0 disables the audio or the subtitle). Profile options are those of\n"
               "'zentravo-cli options' (--profile TITLE, --quality Q, ...). The titles become one joined job\n"
               "of the queue, named after the volume; its output path is printed.\n");
}

// stat follows symbolic links, so a link to a drive's device counts as the device. When stat
// fails, as for a missing path, the answer is false and ChooseSource goes on to treat the path as
// a folder.
bool IsBlockDevice(const std::string& APath) {
  struct stat info {};
  return stat(APath.c_str(), &info) == 0 && S_ISBLK(info.st_mode);
}

// Pads to two digits: 5 gives "0x05", 128 gives "0x80". The longest result, "0x" with eight
// digits, still fits in text. ParseId reads this form back, so an id can be copied from the list
// to --audio or --subtitle.
std::string Hex(int AValue) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02x", AValue);
  return text;
}

// Rows of the view and titles of the dialog share one index from 0, so ChooseSource must have
// filled both before this is called.
void PrintTitles(zv::TfrmDVD& ADialog, TConsoleDVDView& AView) {
  for (int row = 0; row < AView.TitleCount(); ++row) {
    const TConsoleDVDView::TRow& r = AView.Rows[row];
    std::printf("[%c] %-10s %12s  audio: %-20s subtitle: %-12s deinterlace: %s\n", r.Checked ? 'x' : ' ',
                r.Caption.c_str(), r.Cells[0].c_str(), r.Cells[1].c_str(), r.Cells[2].c_str(), r.Cells[3].c_str());
    const zv::TDVDTitle* title = ADialog.Title(row);
    // A row may have no title behind it; it then keeps its first line and gets no line of ids.
    if (!title) continue;
    const zv::TDVDTitleRecord& record = title->Record;
    std::printf("      chapters: %d", record.ChapterCount);
    // The heading is printed with the first stream only, so a title without audio shows no "audio
    // ids" at all.
    for (int i = 0; i < record.AudioCount; ++i)
      std::printf("%s%s %s", i ? ", " : "; audio ids: ", Hex(record.Audio[i].StreamID).c_str(), record.Audio[i].Description);
    for (int i = 0; i < record.SubtitleCount; ++i)
      std::printf("%s%s %s", i ? ", " : "; subtitle ids: ", Hex(record.Subtitles[i].StreamID).c_str(),
                  record.Subtitles[i].Description);
    std::printf("\n");
  }
}

// Chooses the stream whose id is AId in a list of AItems (the last item
// disables); false when no entry has that id.
bool ChooseStream(int AId, int ACount, const auto& AEntries, int& AIndex) {
  // Id 0 is handled before the search and gives the index just past the streams, where the list
  // has its disabling item. With two streams at 0 and 1, AIndex becomes 2.
  if (AId == 0) {
    AIndex = ACount;
    return true;
  }
  // The first entry with the id wins. When none has it, AIndex keeps its old value, so callers
  // must look at the result first.
  for (int i = 0; i < ACount; ++i)
    if (AEntries[i].StreamID == AId) {
      AIndex = i;
      return true;
    }
  return false;
}

// Base 0 lets the prefix decide: "0x80" and "128" both give 128.
int ParseId(const std::string& AText) { return static_cast<int>(std::strtol(AText.c_str(), nullptr, 0)); }

// The source of the console dialog: the folder, or the drive when APath is a
// block device. Lists the titles.
void ChooseSource(zv::TfrmDVD& ADialog, TConsoleDVDView& AView, const std::string& APath) {
  // The view's fields have to be set before SourceChoice at the end, which works from them to list
  // the titles.
  if (IsBlockDevice(APath)) {
    AView.DVD = true;
    // The list gets one entry, caption first and device path second, and Drive = 0 selects it.
    AView.DriveList = {{"DVD drive (" + APath + ")", APath}};
    AView.Drive = 0;
  } else {
    AView.Folder = true;
    AView.FolderPath = APath;
  }
  ADialog.SourceChoice();
}

// For the two streams -1 means the option was not given, and the dialog's own choice stays; 0
// disables the stream. The set sorts the title numbers and drops repeats, so "3,1,3" becomes 1 and
// 3.
struct TChoices {
  std::set<int> Titles;
  int Audio = -1, Subtitle = -1;
  bool Deinterlace = false, NoVideo = false;
};

// What the user does in the dialog before "&OK": ticks the titles and makes
// the choices of each; false with AFailure when one cannot be made.
bool MakeChoices(zv::TfrmDVD& ADialog, TConsoleDVDView& AView, const TChoices& AChoices, std::string& AFailure) {
  // Title numbers count from 1 and rows from 0. Every row is written, so ticks set when the source
  // was listed are cleared unless the title was asked for.
  for (int row = 0; row < AView.TitleCount(); ++row) AView.SetTitleChecked(row, AChoices.Titles.count(row + 1) > 0);
  ADialog.TitleCheckChanged();
  for (int number : AChoices.Titles) {
    const zv::TDVDTitle* title = ADialog.Title(number - 1);
    // Two cases end here: a row that exists but has no title gives its caption as the reason, a
    // number beyond the last row gives the "does not exist" text.
    if (!title) {
      AFailure = number <= AView.TitleCount() ? AView.Rows[number - 1].Caption
                                              : "Title " + std::to_string(number) + " does not exist";
      return false;
    }
    // The calls below name no title and act on the selected one, so the selection must come first
    // in each round.
    AView.SelectTitle(number - 1);
    ADialog.TitleSelected();
    const zv::TDVDTitleRecord& record = title->Record;
    int index = 0;
    // The test is >= 0, not > 0, because 0 is a real request: disable the stream.
    if (AChoices.Audio >= 0) {
      if (!ChooseStream(AChoices.Audio, record.AudioCount, record.Audio, index)) {
        AFailure = "Title " + std::to_string(number) + " has no audio stream " + Hex(AChoices.Audio);
        return false;
      }
      AView.SelectAudio(index);
      ADialog.AudioChanged();
    }
    if (AChoices.Subtitle >= 0) {
      if (!ChooseStream(AChoices.Subtitle, record.SubtitleCount, record.Subtitles, index)) {
        AFailure = "Title " + std::to_string(number) + " has no subtitle stream " + Hex(AChoices.Subtitle);
        return false;
      }
      AView.Subtitle = index;
      ADialog.SubtitleChanged();
    }
    // The flags only switch on; without them the title keeps what the dialog has set.
    if (AChoices.Deinterlace) {
      AView.SetDeinterlaceChecked(true);
      ADialog.DeinterlaceClicked();
    }
    if (AChoices.NoVideo) {
      AView.SetDisableVideoChecked(true);
      ADialog.DisableVideoClicked();
    }
  }
  // OKClicked runs only when the view's OK is set. A false from here leaves AFailure empty.
  return AView.OK && ADialog.OKClicked();
}

}  // namespace

int DVDCommand(const std::vector<std::string>& AArgs) {
  if (AArgs.size() < 2 || (AArgs[0] != "list" && AArgs[0] != "convert")) {
    PrintUsage();
    return 2;
  }
  const bool convert = AArgs[0] == "convert";
  const std::string path = AArgs[1];
  std::string pluginDir = zv::ProgramFolder();
  TChoices choices;
  std::vector<std::string> rest;
  // Options of the DVD mode are taken here, and whatever is left goes to rest in its order. "list"
  // accepts no rest; "convert" passes it to TakeQueueOptions.
  for (size_t i = 2; i < AArgs.size(); ++i) {
    const std::string& arg = AArgs[i];
    // An option at the very end, with no value after it, matches no branch that needs one and
    // lands in rest.
    const bool hasValue = i + 1 < AArgs.size();
    if (arg == "--titles" && hasValue) {
      const std::string list = AArgs[++i];
      for (size_t start = 0; start <= list.size();) {
        // min turns "no comma found" into the end of the list. For "1,3" the pieces start at 0 and
        // 2, then start is 4, past the size 3, and the loop ends. An empty piece, as after the
        // comma in "1,", reads as 0 and is refused below.
        const size_t comma = std::min(list.find(',', start), list.size());
        const int number = std::atoi(list.substr(start, comma - start).c_str());
        if (number <= 0) {
          std::fprintf(stderr, "Bad title number in \"%s\"\n", list.c_str());
          return 2;
        }
        choices.Titles.insert(number);
        start = comma + 1;
      }
    } else if (arg == "--audio" && hasValue) {
      choices.Audio = ParseId(AArgs[++i]);
    } else if (arg == "--subtitle" && hasValue) {
      choices.Subtitle = ParseId(AArgs[++i]);
    } else if (arg == "--plugin-dir" && hasValue) {
      pluginDir = AArgs[++i];
    } else if (arg == "--deinterlace") {
      choices.Deinterlace = true;
    } else if (arg == "--no-video") {
      choices.NoVideo = true;
    } else {
      rest.push_back(arg);
    }
  }

  if (!convert) {
    if (!rest.empty()) {
      PrintUsage();
      return 2;
    }
    TConsoleDVDView view;
    zv::TfrmDVD dialog(view, zv::PluginDVDSource(), pluginDir);
    // Asked only after the dialog is built, since the dialog is what receives pluginDir.
    if (!zv::DVDPluginLoaded()) {
      std::fprintf(stderr, "%s\n", zv::DVDPluginError().c_str());
      return 1;
    }
    try {
      ChooseSource(dialog, view, path);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
    // An empty list is a failure even though nothing was thrown.
    if (view.TitleCount() == 0) return 1;
    PrintTitles(dialog, view);
    // Damaged files the disc was read around (a .BUP used, a title set left out).
    const std::string problems = zv::DVDSourceProblems();
    if (!problems.empty()) std::fprintf(stderr, "%s\n", problems.c_str());
    return 0;
  }

  TQueueArguments queue;
  try {
    std::vector<std::string> unknown;
    queue = TakeQueueOptions(rest, unknown);
    if (!unknown.empty()) throw TUsageError("unknown option " + unknown.front());
    if (choices.Titles.empty()) throw TUsageError("no --titles given");
  } catch (const TUsageError& e) {
    std::fprintf(stderr, "zentravo-cli dvd: %s\n", e.what());
    PrintUsage();
    return 2;
  }
  // The callback below returns nothing to RunQueue, so it leaves its reason here, to be looked at
  // after the run.
  std::string failure;
  int status = 1;
  try {
    status = RunQueue(queue, [&](zv::TfrmMain& AMain) {
      TConsoleDVDView view;
      zv::TAddDVDSteps steps;
      steps.Opened = [&](zv::TfrmDVD& ADialog) {
        if (!zv::DVDPluginLoaded()) {
          failure = zv::DVDPluginError();
          return false;
        }
        ChooseSource(ADialog, view, path);
        // A refused source has had its say through the view: nothing to convert.
        if (view.TitleCount() == 0) return false;
        // Runs in place of the user's work in the modal dialog, so the titles must already be
        // listed; its result says whether the dialog was accepted.
        view.Modal = [&] { return MakeChoices(ADialog, view, choices, failure); };
        return true;
      };
      steps.Chosen = [](const zv::TfrmDVD& ADialog, size_t ATitles) {
        // The duration is held in millionths of a second: 90000000 prints as 90.00 s.
        std::printf("%d title(s), %.2f s, %lld bytes of video files\n", static_cast<int>(ATitles),
                    static_cast<double>(ADialog.DVDTotalDuration) / 1e6,
                    static_cast<long long>(ADialog.DVDTotalSize));
        std::fflush(stdout);
      };
      zv::AddDVD(AMain, view, pluginDir, steps);
    });
  } catch (const TUsageError& e) {
    std::fprintf(stderr, "zentravo-cli dvd: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zentravo-cli dvd: %s\n", e.what());
    return 1;
  }
  // A recorded reason overrides whatever status RunQueue returned, and ends with 2.
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 2;
  }
  return status;
}

}  // namespace zvcli
