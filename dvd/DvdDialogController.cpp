// The DVD dialog's logic.
#include "dvd/DvdDialogController.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "dvd/DvdPluginBinding.h"
#include "i18n/Translate.h"

namespace zv::dvd {
namespace {

// Forwards to the plug-in binding's free functions and holds no state, so separate instances share
// the same loaded plug-in.
class PluginSource : public DvdSource {
 public:
  bool Loaded() override { return DVDPluginLoaded(); }
  bool Load(const std::string& folder) override { return LoadDVDPlugin(folder); }
  int EnumTitles(const std::string& path) override { return EnumDVDTitles(path); }
  bool GetTitle(int index, DvdTitleRecord& record) override { return GetDVDTitle(index, record); }
  std::string Problems() override { return DVDSourceProblems(); }
};

// Strips blanks and tabs at both ends; text made only of them becomes empty.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Description texts: at most 64 characters up to the first zero.
std::string Description(const char (&text)[64]) {
  // The size test comes first because a text that fills all 64 bytes has no closing zero.
  size_t length = 0;
  while (length < sizeof text && text[length]) ++length;
  return std::string(text, length);
}

// Errors such as a missing path or no access count as "not a folder" and do not throw.
bool IsFolder(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

// An unmounted drive is named by its device, which the plug-in reads directly.
bool IsBlockDevice(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode);
}

// The volume name in a drive's display text: what follows its "(...)" part.
std::string VolumeOf(const std::string& displayName) {
  // A name with a drive letter, "(D:) FILM", is cut after ":)". One such as "DVD drive (/dev/sr0)
  // FILM" is cut after the first ")". Both give "FILM".
  size_t end = displayName.find(":)");
  if (end != std::string::npos) return Trim(displayName.substr(end + 2));
  end = displayName.find(')');
  return end == std::string::npos ? "" : Trim(displayName.substr(end + 1));
}

std::string WithDelimiter(const std::string& path) { return path.empty() || path.back() == '/' ? path : path + "/"; }

// The disc's VIDEO_TS folder, whether the user chose it or the folder
// holding it (a disc mounted in lower case too); empty when there is none.
std::string VideoTSFolder(const std::string& root) {
  if (root.empty()) return {};
  // Trailing slashes would make filename() empty and hide a chosen VIDEO_TS folder. The root "/"
  // itself is kept.
  std::string trimmed = root;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::string name = std::filesystem::path(trimmed).filename().string();
  // The result ends in a slash, so TitleSetSize can append a file name directly.
  if ((name == "VIDEO_TS" || name == "video_ts") && IsFolder(trimmed)) return trimmed + "/";
  for (const char* inner : {"VIDEO_TS", "video_ts"})
    if (IsFolder(WithDelimiter(trimmed) + inner)) return WithDelimiter(trimmed) + inner + "/";
  return {};
}

}  // namespace

std::shared_ptr<DvdSource> PluginDVDSource() { return std::make_shared<PluginSource>(); }

// to_chars writes a decimal point whatever the locale is: 5025.5 becomes "5025.50" and then fills
// the translated pattern.
std::string FormatSeconds(double seconds) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 2);
  return i18n::Fill(i18n::Translate("DvdDialog", "%1 sec"), {std::string(buffer, result.ptr)});
}

// The view must already hold its source choice, because the constructor ends by reading it and
// listing the titles before the dialog is shown.
DvdDialogController::DvdDialogController(DvdView& view, std::shared_ptr<DvdSource> source, std::string libraryFolder)
    : view_(view), source_(std::move(source)), libraryFolder_(std::move(libraryFolder)) {
  view_.SetCaption(i18n::Translate("DvdDialog", Caption));
  view_.SetupTitleList({i18n::Translate("DvdDialog", "Title"), i18n::Translate("DvdDialog", "Length"),
                        i18n::Translate("DvdDialog", "Audio"), i18n::Translate("DvdDialog", "Subtitle"),
                        i18n::Translate("DvdDialog", "Deinterlace")},
                       80);
  SourceChoice();
}

// titles_ and the view's rows are emptied together, since everywhere else a row number indexes
// both.
void DvdDialogController::FreeTitles() {
  titles_.clear();
  view_.ClearTitles();
  // An emptied list is a change of the list: nothing to confirm or choose.
  UpdateOK();
  TitleSelected();
}

// Reads the view's present choice, whereas sourcePath keeps the path whose titles were last
// listed. Empty when no drive or folder is chosen.
std::string DvdDialogController::SourceRoot() const {
  if (view_.DVDChecked()) {
    const std::vector<DvdDrive> drives = view_.Drives();
    const int drive = view_.SelectedDrive();
    return drive >= 0 && drive < static_cast<int>(drives.size()) ? drives[drive].path : "";
  }
  return view_.FolderChecked() ? view_.FolderText() : "";
}

// Runs again at each change of source. The old titles go first, so a path that is neither a folder
// nor a block device leaves an empty list. While the plug-in is not loaded, every call tries to
// load it.
void DvdDialogController::SourceChoice() {
  if (!source_->Loaded()) source_->Load(libraryFolder_);
  std::string path;
  if (view_.DVDChecked()) {
    view_.SetFolderEnabled(false);
    view_.SetDriveListEnabled(true);
    const std::vector<DvdDrive> drives = view_.Drives();
    const int drive = view_.SelectedDrive();
    if (drive >= 0 && drive < static_cast<int>(drives.size())) {
      path = drives[drive].path;
      view_.SetVolumeText(VolumeOf(drives[drive].displayName));
    }
  } else if (view_.FolderChecked()) {
    view_.SetFolderEnabled(true);
    view_.SetDriveListEnabled(false);
    path = view_.FolderText();
    // A folder has no label to read, so its volume gets a fixed name.
    view_.SetVolumeText("DVD");
  }
  FreeTitles();
  if (IsFolder(path) || IsBlockDevice(path)) {
    view_.SetBusy(true);
    try {
      LoadTitles(path);
    } catch (...) {
      // The busy state must end on this path too, or the view would stay busy after a failed read.
      view_.SetBusy(false);
      throw;
    }
    view_.SetBusy(false);
  }
}

// A cancelled picker changes nothing; a chosen folder is listed at once.
void DvdDialogController::BrowseClicked() {
  std::string folder = view_.FolderText();
  if (!view_.BrowseFolder(folder)) return;
  view_.SetFolderText(folder);
  SourceChoice();
}

// Fills titles_ and the view in step, one row for each title the plug-in counts. Called from
// SourceChoice, which has already emptied the list, so the early return below leaves no old
// titles.
void DvdDialogController::LoadTitles(const std::string& path) {
  const int count = source_->EnumTitles(path);
  if (count <= 0) {
    // A damaged disc says which of its files are damaged.
    const std::string problems = source_->Problems();
    view_.ShowInformation(i18n::Translate("DvdDialog", "No DVD title(s) found. Maybe not a valid DVD.") +
                              (problems.empty() ? "" : "\n" + problems),
                          i18n::Translate("DvdDialog", "Message"));
    return;
  }
  // Set only once titles were found; Address builds on it later.
  sourcePath = path;
  view_.SetOKEnabled(false);
  // While the guard is above 0 the choice handlers return early, so events raised by filling the
  // view cannot overwrite a title's choices. It is a counter because TitleSelected, reached
  // through FreeTitles, raises it to 2 and back to 1.
  ++selectionGuard;
  view_.BeginTitleUpdate();
  try {
    FreeTitles();
    for (int p = 0; p < count; ++p) {
      auto title = std::make_unique<DvdTitle>();
      if (!source_->GetTitle(p, title->record)) {
        // An unreadable title keeps its place as a null entry. Without it the later rows would
        // shift, and Address would name the wrong title. Code that reads titles_ must therefore
        // expect null.
        titles_.push_back(nullptr);
        view_.AddTitle(i18n::Fill(i18n::Translate("DvdDialog", "Title #%1 is invalid"), {std::to_string(p + 1)}), {});
        continue;
      }
      const DvdTitleRecord& record = title->record;
      DvdTitleChoice& choice = title->choice;
      choice.index = p;
      // Chapters count from 1, so the default range is the whole title: 28 chapters give 1 to 28.
      choice.fromChapter = 1;
      choice.toChapter = record.ChapterCount;
      // The first track is the default; 0 stands for no track, here and in AudioChanged.
      choice.audioID = record.AudioCount > 0 ? record.Audio[0].StreamID : 0;
      choice.subtitleID = record.SubtitleCount > 0 ? record.Subtitles[0].StreamID : 0;
      choice.audioChannels = 2;
      view_.AddTitle(
          i18n::Fill(i18n::Translate("DvdDialog", "Title %1"), {std::to_string(p + 1)}),
          {FormatSeconds(record.Length),
           record.AudioCount > 0 ? Description(record.Audio[0].Description) : i18n::Translate("DvdDialog", "N/A"),
           record.SubtitleCount > 0 ? Description(record.Subtitles[0].Description)
                                    : i18n::Translate("DvdDialog", "N/A"),
           i18n::Translate("DvdDialog", "No")});
      titles_.push_back(std::move(title));
    }
    view_.SelectTitle(0);
  } catch (...) {
    // The same closing steps as after a full list: the rows read so far stay usable, and the guard
    // must drop or the handlers would ignore the user from then on.
    PreselectTitles();
    view_.EndTitleUpdate();
    --selectionGuard;
    throw;
  }
  PreselectTitles();
  view_.EndTitleUpdate();
  --selectionGuard;
  // Shows the first row's choices. It is called here explicitly, since SelectTitle need not report
  // back.
  TitleSelected();
}

// Ticks the titles that the plug-in marks and that are longer than 100 seconds: 100.0 is left out,
// 100.5 is ticked. Null rows are passed over.
void DvdDialogController::PreselectTitles() {
  for (size_t row = 0; row < titles_.size(); ++row) {
    const DvdTitle* title = titles_[row].get();
    if (title && title->record.Length > 100 && title->record.Preselect != 0)
      view_.SetTitleChecked(static_cast<int>(row), true);
  }
  // Each ticked row takes the focus in turn, so the last one keeps it: with rows 0 and 3 ticked,
  // row 3 has it.
  for (size_t row = 0; row < titles_.size(); ++row)
    if (view_.TitleChecked(static_cast<int>(row))) view_.SetTitleFocused(static_cast<int>(row));
  UpdateOK();
}

// OK needs at least one ticked row; the loop ends at the first it finds. It must run after every
// change of the ticks or rows.
void DvdDialogController::UpdateOK() {
  bool ticked = false;
  for (int row = 0; row < view_.TitleCount() && !ticked; ++row) ticked = view_.TitleChecked(row);
  view_.SetOKEnabled(ticked);
}

// Null has two meanings here: the row is out of range, or the plug-in could not read that title.
const DvdTitle* DvdDialogController::Title(int row) const {
  return row >= 0 && row < static_cast<int>(titles_.size()) ? titles_[row].get() : nullptr;
}

DvdTitle* DvdDialogController::SelectedData() {
  const int row = view_.SelectedTitle();
  return row >= 0 && row < static_cast<int>(titles_.size()) ? titles_[row].get() : nullptr;
}

// Copies the selected title's stored choices into the view's controls. The guard keeps the change
// handlers from writing them back while this runs.
void DvdDialogController::TitleSelected() {
  ++selectionGuard;
  view_.BeginChoiceUpdate();
  const DvdTitle* title = SelectedData();
  if (!title) {
    view_.SetAudioItems({}, -1);
    view_.SetSubtitleItems({}, -1);
    view_.SetChoicesEnabled(false, false, false, false);
  } else {
    const DvdTitleRecord& record = title->record;
    std::vector<std::string> items;
    int selected = -1;
    for (int i = 0; i < record.AudioCount; ++i) {
      items.push_back(Description(record.Audio[i].Description));
      // The first match is kept if several tracks share an ID.
      if (selected < 0 && record.Audio[i].StreamID == title->choice.audioID) selected = i;
    }
    // One entry always follows the tracks, so index AudioCount means no audio. With two tracks, 0
    // and 1 are tracks and 2 is "Disable".
    items.push_back(record.AudioCount > 0 ? i18n::Translate("DvdDialog", "Disable")
                                          : i18n::Translate("DvdDialog", "N/A"));
    // An ID that matches no track, such as the 0 of disabled audio, selects that last entry.
    view_.SetAudioItems(items, selected < 0 ? static_cast<int>(items.size()) - 1 : selected);
    items.clear();
    selected = -1;
    for (int i = 0; i < record.SubtitleCount; ++i) {
      items.push_back(Description(record.Subtitles[i].Description));
      if (selected < 0 && record.Subtitles[i].StreamID == title->choice.subtitleID) selected = i;
    }
    items.push_back(record.SubtitleCount > 0 ? i18n::Translate("DvdDialog", "Disable")
                                             : i18n::Translate("DvdDialog", "N/A"));
    view_.SetSubtitleItems(items, selected < 0 ? static_cast<int>(items.size()) - 1 : selected);
    view_.SetDeinterlaceChecked(title->choice.deinterlace != 0);
    view_.SetDisableVideoChecked(title->choice.disableVideo != 0);
    const bool hasAudio = record.AudioCount > 0;
    view_.SetChoicesEnabled(true, true, true, hasAudio);
    // Without audio, dropping the video would leave nothing to convert, so the box is cleared as
    // well as disabled.
    if (!hasAudio) view_.SetDisableVideoChecked(false);
  }
  view_.EndChoiceUpdate();
  --selectionGuard;
}

// Stores the chosen track in the title and shows it in the list's column 2. An index outside the
// tracks, -1 included, turns the audio off.
void DvdDialogController::AudioChanged() {
  DvdTitle* title = SelectedData();
  if (selectionGuard > 0 || !title) return;
  const DvdTitleRecord& record = title->record;
  const int row = view_.SelectedTitle();
  const int index = view_.AudioIndex();
  if (index >= 0 && index < record.AudioCount) {
    title->choice.audioID = record.Audio[index].StreamID;
    view_.SetTitleCell(row, 2, Description(record.Audio[index].Description));
  } else {
    title->choice.audioID = 0;
    view_.SetTitleCell(
        row, 2, record.AudioCount > 0 ? i18n::Translate("DvdDialog", "Disable") : i18n::Translate("DvdDialog", "N/A"));
    // The video cannot be dropped together with the audio.
    title->choice.disableVideo = 0;
    view_.SetDisableVideoChecked(false);
  }
}

// Works like AudioChanged on column 3, but has no effect on the video choice.
void DvdDialogController::SubtitleChanged() {
  DvdTitle* title = SelectedData();
  if (selectionGuard > 0 || !title) return;
  const DvdTitleRecord& record = title->record;
  const int row = view_.SelectedTitle();
  const int index = view_.SubtitleIndex();
  if (index >= 0 && index < record.SubtitleCount) {
    title->choice.subtitleID = record.Subtitles[index].StreamID;
    view_.SetTitleCell(row, 3, Description(record.Subtitles[index].Description));
  } else {
    title->choice.subtitleID = 0;
    view_.SetTitleCell(
        row, 3,
        record.SubtitleCount > 0 ? i18n::Translate("DvdDialog", "Disable") : i18n::Translate("DvdDialog", "N/A"));
  }
}

// The choice is kept per title, so the flag goes into the selected title and its cell in column 4.
void DvdDialogController::DeinterlaceClicked() {
  DvdTitle* title = SelectedData();
  if (selectionGuard > 0 || !title) return;
  title->choice.deinterlace = view_.DeinterlaceChecked() ? 1 : 0;
  view_.SetTitleCell(
      view_.SelectedTitle(), 4,
      title->choice.deinterlace ? i18n::Translate("DvdDialog", "Yes") : i18n::Translate("DvdDialog", "No"));
}

void DvdDialogController::DisableVideoClicked() {
  DvdTitle* title = SelectedData();
  if (selectionGuard > 0 || !title) return;
  title->choice.disableVideo = view_.DisableVideoChecked() ? 1 : 0;
  // The audio list stands on its last entry, no audio, so the first track is chosen to leave
  // something to convert.
  if (title->choice.disableVideo && view_.AudioIndex() >= title->record.AudioCount) {
    view_.SelectAudio(0);
    // Run by hand to store the track and update the cell. For a title without tracks, index 0 is
    // already the "N/A" entry, so this call clears disableVideo again.
    AudioChanged();
  }
}

// Checks the source chosen now. A folder passes if it is or holds VIDEO_TS; an unmounted drive
// passes as a block device without a look at its content.
bool DvdDialogController::AcceptClicked() {
  const std::string root = SourceRoot();
  if (!VideoTSFolder(root).empty() || IsBlockDevice(root)) return true;
  view_.ShowWarning(i18n::Translate("DvdDialog", "Not found valid dvd source."));
  return false;
}

// Gathers the size and names that the caller reads from the dialog. It runs after a cancel as
// well, so the size is started again from 0.
void DvdDialogController::Closing() {
  dvdTotalSize = 0;
  for (size_t row = 0; row < titles_.size(); ++row) {
    const DvdTitle* title = titles_[row].get();
    if (!title || !view_.TitleChecked(static_cast<int>(row))) continue;
    // The plug-in names the title's set; the title number stands in for it
    // only when it does not.
    const int set = title->record.TitleSet > 0 ? title->record.TitleSet : title->choice.index + 1;
    dvdTotalSize += TitleSetSize(set);
  }
  if (view_.DVDChecked()) {
    const std::vector<DvdDrive> drives = view_.Drives();
    const int drive = view_.SelectedDrive();
    dvdSourceName = drive >= 0 && drive < static_cast<int>(drives.size()) ? drives[drive].displayName : "";
  } else {
    dvdSourceName = view_.FolderText();
  }
  dvdVolumeName = view_.VolumeText();
}

// Adds up the set's VOB files in bytes. It is 0 for an unmounted drive, which has no folder to
// look in.
int64_t DvdDialogController::TitleSetSize(int setNumber) const {
  const std::string folder = VideoTSFolder(SourceRoot());
  if (folder.empty()) return 0;
  int64_t total = 0;
  // Parts start at 1 because part 0 of a set holds its menus. Set 2 begins with VTS_02_1.VOB. A
  // missing part adds nothing and does not stop the loop.
  for (int n = 1; n <= 50; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02d_%d.VOB", setNumber, n);
    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(folder + name, error);
    if (error) {  // discs mounted with lower-case names
      std::snprintf(name, sizeof name, "vts_%02d_%d.vob", setNumber, n);
      size = std::filesystem::file_size(folder + name, error);
    }
    if (!error) total += static_cast<int64_t>(size);
  }
  return total;
}

// The source string for one title: "opendvd:", the path, then the choices after a "|". Row 0 gives
// Title=1. Empty for a row without a readable title.
std::string DvdDialogController::Address(int row) const {
  const DvdTitle* title = Title(row);
  if (!title) return "";
  const DvdTitleChoice& c = title->choice;
  char buffer[512];
  // Only the numbers go through the fixed buffer, which they cannot fill; the path is joined
  // afterwards and may have any length.
  std::snprintf(buffer, sizeof buffer,
                "|Title=%d,FromChapter=%d,ToChapter=%d,AudioID=%d,SubtitleID=%d,AudioChannels=%d,Deinterlace=%d,"
                "DisableVideo=%d",
                row + 1, c.fromChapter, c.toChapter, c.audioID, c.subtitleID, c.audioChannels, c.deinterlace ? 1 : 0,
                c.disableVideo ? 1 : 0);
  return "opendvd:" + sourcePath + buffer;
}

// Shows the dialog and returns the ticked titles' addresses in row order. False means cancelled or
// nothing ticked; after a cancel the caller's list is untouched.
bool DvdDialogController::SelectDVDTitles(std::vector<std::string>& list) {
  dvdTotalDuration = 0;
  const bool ok = view_.RunModal();
  // Must come after RunModal, since it reads the final ticks and source from the view.
  Closing();
  if (!ok) return false;
  list.clear();
  for (size_t row = 0; row < titles_.size(); ++row) {
    const DvdTitle* title = titles_[row].get();
    if (!title || !view_.TitleChecked(static_cast<int>(row))) continue;
    list.push_back(Address(static_cast<int>(row)));
    // Length is in seconds and the total in microseconds, so 100.5 adds 100500000. The fraction is
    // cut off at each title, not once at the end.
    dvdTotalDuration =
        static_cast<int64_t>(std::trunc(title->record.Length * 1000000.0 + static_cast<double>(dvdTotalDuration)));
  }
  return !list.empty();
}

}  // namespace zv::dvd
