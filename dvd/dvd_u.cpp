// The DVD dialog's logic.
#include "dvd_u.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "DVDPlugIn.h"

namespace zv {
namespace {

// Drives a DVD title dialog through two interfaces: TDVDView for the window's controls and
// TDVDSource for the disc, here forwarded to the plug-in's functions. SourceChoice empties the
// list and, for a folder or a block device, lets LoadTitles enumerate and list the titles. FTitles
// holds one entry per list row, null for a title that could not be read, so a row number indexes
// both. The change handlers store edits in the selected title's Choice, unless SelectionGuard is
// raised. SelectDVDTitles runs the window, calls Closing for the totals and names, then builds
// addresses from the ticked rows and the SourcePath LoadTitles stored.
class TPluginSource : public TDVDSource {
 public:
  bool Loaded() override { return DVDPluginLoaded(); }
  bool Load(const std::string& AFolder) override { return LoadDVDPlugin(AFolder); }
  int EnumTitles(const std::string& APath) override { return EnumDVDTitles(APath); }
  bool GetTitle(int AIndex, TDVDTitleRecord& ARecord) override { return GetDVDTitle(AIndex, ARecord); }
  std::string Problems() override { return DVDSourceProblems(); }
};

// Strips spaces and tabs at both ends: for "  MY_DISC " first is 2 and the last kept position 8,
// so 7 characters remain.
std::string Trim(const std::string& AText) {
  const size_t first = AText.find_first_not_of(" \t");
  // A blank text must leave here, since substr throws when its start is npos.
  if (first == std::string::npos) return "";
  return AText.substr(first, AText.find_last_not_of(" \t") - first + 1);
}

// Description texts: at most 64 characters up to the first zero.
std::string Description(const char (&AText)[64]) {
  size_t length = 0;
  while (length < sizeof AText && AText[length]) ++length;
  // The length is passed explicitly because a text filling all 64 characters has no terminating
  // zero.
  return std::string(AText, length);
}

// The error_code overload turns a missing or unreadable path into false instead of an exception.
bool IsFolder(const std::string& APath) {
  std::error_code error;
  return !APath.empty() && std::filesystem::is_directory(APath, error);
}

// An unmounted drive is named by its device, which the plug-in reads directly.
bool IsBlockDevice(const std::string& APath) {
  struct stat info {};
  return !APath.empty() && stat(APath.c_str(), &info) == 0 && S_ISBLK(info.st_mode);
}

// The volume name in a drive's display text: what follows its "(...)" part.
std::string VolumeOf(const std::string& ADisplayName) {
  // Drive letters end in ":)", so "Drive (D:) MY_DISC" gives "MY_DISC".
  size_t end = ADisplayName.find(":)");
  if (end != std::string::npos) return Trim(ADisplayName.substr(end + 2));
  // Device paths have no colon before the parenthesis: in "DVD RW Drive (/dev/sr0) MY_DISC" the
  // first ")" ends the drive part.
  end = ADisplayName.find(')');
  return end == std::string::npos ? "" : Trim(ADisplayName.substr(end + 1));
}

// An empty path stays empty; adding the slash would turn it into the root folder.
std::string WithDelimiter(const std::string& APath) {
  return APath.empty() || APath.back() == '/' ? APath : APath + "/";
}

// The disc's VIDEO_TS folder, whether the user chose it or the folder
// holding it (a disc mounted in lower case too); empty when there is none.
std::string VideoTSFolder(const std::string& ARoot) {
  if (ARoot.empty()) return {};
  // Trailing slashes must go first, because filename() of "/media/disc/VIDEO_TS/" is empty. The
  // loop stops at one character so that "/" itself survives.
  std::string trimmed = ARoot;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::string name = std::filesystem::path(trimmed).filename().string();
  if ((name == "VIDEO_TS" || name == "video_ts") && IsFolder(trimmed)) return trimmed + "/";
  for (const char* inner : {"VIDEO_TS", "video_ts"})
    if (IsFolder(WithDelimiter(trimmed) + inner)) return WithDelimiter(trimmed) + inner + "/";
  return {};
}

}  // namespace

std::shared_ptr<TDVDSource> PluginDVDSource() { return std::make_shared<TPluginSource>(); }

std::string FormatSeconds(double ASeconds) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, ASeconds, std::chars_format::fixed, 2);
  // to_chars writes no terminating zero, so the text's end is taken from result.ptr; 3725.5
  // becomes "3725.50 sec".
  return std::string(buffer, result.ptr) + " sec";
}

// The view is kept by reference and must outlive this object. It must also be ready for use now,
// as the constructor sets up the list's columns and then ends with SourceChoice, which reads the
// controls and may already load titles.
TfrmDVD::TfrmDVD(TDVDView& AView, std::shared_ptr<TDVDSource> ASource, std::string ALibraryFolder)
    : FView(AView), FSource(std::move(ASource)), FLibraryFolder(std::move(ALibraryFolder)) {
  FView.SetCaption(Caption);
  FView.SetupTitleList({"Title", "Length", "Audio", "Subtitle", "Deinterlace"}, 80);
  SourceChoice();
}

// The records go before the rows, so a selection event raised while the view clears its list finds
// no title, SelectedData checking rows against FTitles.
void TfrmDVD::FreeTitles() {
  FTitles.clear();
  FView.ClearTitles();
  // An emptied list is a change of the list: nothing to confirm or choose.
  UpdateOK();
  TitleSelected();
}

// Reads the source from the controls as they stand now, unlike SourcePath, which is the path of
// the titles listed. Empty when no drive is selected or neither choice is checked.
std::string TfrmDVD::SourceRoot() const {
  if (FView.DVDChecked()) {
    const std::vector<TDVDDrive> drives = FView.Drives();
    const int drive = FView.SelectedDrive();
    return drive >= 0 && drive < static_cast<int>(drives.size()) ? drives[drive].Path : "";
  }
  return FView.FolderChecked() ? FView.FolderText() : "";
}

void TfrmDVD::SourceChoice() {
  // Loading is tried again at each choice for as long as the source reports itself not loaded.
  if (!FSource->Loaded()) FSource->Load(FLibraryFolder);
  std::string path;
  if (FView.DVDChecked()) {
    FView.SetFolderEnabled(false);
    FView.SetDriveListEnabled(true);
    const std::vector<TDVDDrive> drives = FView.Drives();
    const int drive = FView.SelectedDrive();
    // Without a selected drive path stays empty, so the list is only emptied and the volume text
    // is left as it was.
    if (drive >= 0 && drive < static_cast<int>(drives.size())) {
      path = drives[drive].Path;
      FView.SetVolumeText(VolumeOf(drives[drive].DisplayName));
    }
  } else if (FView.FolderChecked()) {
    FView.SetFolderEnabled(true);
    FView.SetDriveListEnabled(false);
    path = FView.FolderText();
    FView.SetVolumeText("DVD");
  }
  // Done before the path is tested, so that titles of the former source do not stay listed when
  // the new one cannot be opened.
  FreeTitles();
  if (IsFolder(path) || IsBlockDevice(path)) {
    FView.SetBusy(true);
    // The busy cursor is taken back on an exception too, which then goes on to the caller.
    try {
      LoadTitles(path);
    } catch (...) {
      FView.SetBusy(false);
      throw;
    }
    FView.SetBusy(false);
  }
}

void TfrmDVD::BrowseClicked() {
  std::string folder = FView.FolderText();
  if (!FView.BrowseFolder(folder)) return;
  // The text has to be in the view before SourceChoice, which reads the path back from there.
  FView.SetFolderText(folder);
  SourceChoice();
}

void TfrmDVD::LoadTitles(const std::string& APath) {
  // Enumeration comes first: GetTitle's indexes and Problems both refer to the source last
  // enumerated.
  const int count = FSource->EnumTitles(APath);
  if (count <= 0) {
    // A damaged disc says which of its files are damaged.
    const std::string problems = FSource->Problems();
    FView.ShowInformation("No DVD title(s) found. Maybe not a valid DVD." + (problems.empty() ? "" : "\n" + problems),
                          "Message");
    return;
  }
  SourcePath = APath;
  FView.SetOKEnabled(false);
  // A counter and not a flag, because TitleSelected raises it again inside FreeTitles: it goes
  // from 1 to 2 and back to 1, so the handlers stay quiet until loading ends.
  ++SelectionGuard;
  FView.BeginTitleUpdate();
  try {
    FreeTitles();
    for (int p = 0; p < count; ++p) {
      auto title = std::make_unique<TDVDTitle>();
      if (!FSource->GetTitle(p, title->Record)) {
        // The null entry keeps rows and titles in step: if index 1 fails, row 1 reads "Title #2 is
        // invalid" and index 2 still lands in row 2.
        FTitles.push_back(nullptr);
        FView.AddTitle("Title #" + std::to_string(p + 1) + " is invalid", {});
        continue;
      }
      const TDVDTitleRecord& record = title->Record;
      TDVDTitleChoice& choice = title->Choice;
      // Index counts from 0 while captions and addresses count from 1. The defaults take the whole
      // title, its first audio and its first subtitle stream, with ID 0 where there is none.
      choice.Index = p;
      choice.FromChapter = 1;
      choice.ToChapter = record.ChapterCount;
      choice.AudioID = record.AudioCount > 0 ? record.Audio[0].StreamID : 0;
      choice.SubtitleID = record.SubtitleCount > 0 ? record.Subtitles[0].StreamID : 0;
      choice.AudioChannels = 2;
      FView.AddTitle("Title " + std::to_string(p + 1),
                     {FormatSeconds(record.Length),
                      record.AudioCount > 0 ? Description(record.Audio[0].Description) : "N/A",
                      record.SubtitleCount > 0 ? Description(record.Subtitles[0].Description) : "N/A", "No"});
      FTitles.push_back(std::move(title));
    }
    FView.SelectTitle(0);
  } catch (...) {
    // The same closing steps as after success, so the view's update and the guard stay balanced;
    // rows added before the exception remain listed.
    PreselectTitles();
    FView.EndTitleUpdate();
    --SelectionGuard;
    throw;
  }
  PreselectTitles();
  FView.EndTitleUpdate();
  --SelectionGuard;
  // The view need not report the SelectTitle call above, so the choice controls are filled here
  // explicitly.
  TitleSelected();
}

void TfrmDVD::PreselectTitles() {
  for (size_t row = 0; row < FTitles.size(); ++row) {
    const TDVDTitle* title = FTitles[row].get();
    if (title && title->Record.Length > 100 && title->Record.Preselect != 0)
      FView.SetTitleChecked(static_cast<int>(row), true);
  }
  // Reads the ticks back from the view; the last ticked row is the last to be given the focus.
  for (size_t row = 0; row < FTitles.size(); ++row)
    if (FView.TitleChecked(static_cast<int>(row))) FView.SetTitleFocused(static_cast<int>(row));
  UpdateOK();
}

void TfrmDVD::UpdateOK() {
  bool ticked = false;
  for (int row = 0; row < FView.TitleCount() && !ticked; ++row) ticked = FView.TitleChecked(row);
  FView.SetOKEnabled(ticked);
}

const TDVDTitle* TfrmDVD::Title(int ARow) const {
  return ARow >= 0 && ARow < static_cast<int>(FTitles.size()) ? FTitles[ARow].get() : nullptr;
}

// Null when nothing is selected, when the row lies outside FTitles and for an invalid title. A
// handler that gets a pointer can therefore use SelectedTitle as a valid row.
TDVDTitle* TfrmDVD::SelectedData() {
  const int row = FView.SelectedTitle();
  return row >= 0 && row < static_cast<int>(FTitles.size()) ? FTitles[row].get() : nullptr;
}

// Rebuilds the choice controls from the selected title's stored Choice. The guard keeps change
// events caused by this from being written back as the user's edits.
void TfrmDVD::TitleSelected() {
  ++SelectionGuard;
  FView.BeginChoiceUpdate();
  const TDVDTitle* title = SelectedData();
  if (!title) {
    FView.SetAudioItems({}, -1);
    FView.SetSubtitleItems({}, -1);
    FView.SetChoicesEnabled(false, false, false, false);
  } else {
    const TDVDTitleRecord& record = title->Record;
    std::vector<std::string> items;
    int selected = -1;
    for (int i = 0; i < record.AudioCount; ++i) {
      items.push_back(Description(record.Audio[i].Description));
      if (selected < 0 && record.Audio[i].StreamID == title->Choice.AudioID) selected = i;
    }
    // The extra last entry stands for no stream: with two streams they sit at 0 and 1 and
    // "Disable" at 2. An ID that matches no stream selects it.
    items.push_back(record.AudioCount > 0 ? "Disable" : "N/A");
    FView.SetAudioItems(items, selected < 0 ? static_cast<int>(items.size()) - 1 : selected);
    items.clear();
    selected = -1;
    for (int i = 0; i < record.SubtitleCount; ++i) {
      items.push_back(Description(record.Subtitles[i].Description));
      if (selected < 0 && record.Subtitles[i].StreamID == title->Choice.SubtitleID) selected = i;
    }
    items.push_back(record.SubtitleCount > 0 ? "Disable" : "N/A");
    FView.SetSubtitleItems(items, selected < 0 ? static_cast<int>(items.size()) - 1 : selected);
    FView.SetDeinterlaceChecked(title->Choice.Deinterlace != 0);
    FView.SetDisableVideoChecked(title->Choice.DisableVideo != 0);
    const bool hasAudio = record.AudioCount > 0;
    FView.SetChoicesEnabled(true, true, true, hasAudio);
    // With no audio stream, dropping the video would leave nothing, so the box is disabled and
    // shown unticked.
    if (!hasAudio) FView.SetDisableVideoChecked(false);
  }
  FView.EndChoiceUpdate();
  --SelectionGuard;
}

void TfrmDVD::AudioChanged() {
  TDVDTitle* title = SelectedData();
  if (SelectionGuard > 0 || !title) return;
  const TDVDTitleRecord& record = title->Record;
  const int row = FView.SelectedTitle();
  const int index = FView.AudioIndex();
  // An index at or past AudioCount is the "Disable" or "N/A" entry that TitleSelected appended.
  if (index >= 0 && index < record.AudioCount) {
    title->Choice.AudioID = record.Audio[index].StreamID;
    FView.SetTitleCell(row, 2, Description(record.Audio[index].Description));
  } else {
    title->Choice.AudioID = 0;
    FView.SetTitleCell(row, 2, record.AudioCount > 0 ? "Disable" : "N/A");
    // The video cannot be dropped together with the audio.
    title->Choice.DisableVideo = 0;
    FView.SetDisableVideoChecked(false);
  }
}

void TfrmDVD::SubtitleChanged() {
  TDVDTitle* title = SelectedData();
  if (SelectionGuard > 0 || !title) return;
  const TDVDTitleRecord& record = title->Record;
  const int row = FView.SelectedTitle();
  const int index = FView.SubtitleIndex();
  if (index >= 0 && index < record.SubtitleCount) {
    title->Choice.SubtitleID = record.Subtitles[index].StreamID;
    FView.SetTitleCell(row, 3, Description(record.Subtitles[index].Description));
  } else {
    title->Choice.SubtitleID = 0;
    FView.SetTitleCell(row, 3, record.SubtitleCount > 0 ? "Disable" : "N/A");
  }
}

void TfrmDVD::DeinterlaceClicked() {
  TDVDTitle* title = SelectedData();
  if (SelectionGuard > 0 || !title) return;
  title->Choice.Deinterlace = FView.DeinterlaceChecked() ? 1 : 0;
  FView.SetTitleCell(FView.SelectedTitle(), 4, title->Choice.Deinterlace ? "Yes" : "No");
}

void TfrmDVD::DisableVideoClicked() {
  TDVDTitle* title = SelectedData();
  if (SelectionGuard > 0 || !title) return;
  title->Choice.DisableVideo = FView.DisableVideoChecked() ? 1 : 0;
  // Dropping the video needs an audio stream, so the first one is selected when audio was
  // disabled. AudioChanged is called directly because the view need not report SelectAudio; for a
  // title without audio it clears DisableVideo again.
  if (title->Choice.DisableVideo && FView.AudioIndex() >= title->Record.AudioCount) {
    FView.SelectAudio(0);
    AudioChanged();
  }
}

// Tests the source now chosen in the controls, not the listed titles. A block device passes
// without a VIDEO_TS folder, since it is not mounted.
bool TfrmDVD::OKClicked() {
  const std::string root = SourceRoot();
  if (!VideoTSFolder(root).empty() || IsBlockDevice(root)) return true;
  FView.ShowWarning("Not found valid dvd source.");
  return false;
}

void TfrmDVD::Closing() {
  DVDTotalSize = 0;
  for (size_t row = 0; row < FTitles.size(); ++row) {
    const TDVDTitle* title = FTitles[row].get();
    if (!title || !FView.TitleChecked(static_cast<int>(row))) continue;
    // The plug-in names the title's set; the title number stands in for it
    // only when it does not.
    const int set = title->Record.TitleSet > 0 ? title->Record.TitleSet : title->Choice.Index + 1;
    DVDTotalSize += TitleSetSize(set);
  }
  if (FView.DVDChecked()) {
    const std::vector<TDVDDrive> drives = FView.Drives();
    const int drive = FView.SelectedDrive();
    DVDSourceName = drive >= 0 && drive < static_cast<int>(drives.size()) ? drives[drive].DisplayName : "";
  } else {
    DVDSourceName = FView.FolderText();
  }
  DVDVolumeName = FView.VolumeText();
}

int64_t TfrmDVD::TitleSetSize(int ASetNumber) const {
  const std::string folder = VideoTSFolder(SourceRoot());
  if (folder.empty()) return 0;
  int64_t total = 0;
  // Starts at 1, leaving out the menu file VTS_nn_0.VOB. A missing part adds nothing and does not
  // end the loop.
  for (int n = 1; n <= 50; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02d_%d.VOB", ASetNumber, n);
    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(folder + name, error);
    if (error) {  // discs mounted with lower-case names
      std::snprintf(name, sizeof name, "vts_%02d_%d.vob", ASetNumber, n);
      // A successful call clears error, so a size found under the lower-case name is counted
      // below.
      size = std::filesystem::file_size(folder + name, error);
    }
    if (!error) total += static_cast<int64_t>(size);
  }
  return total;
}

std::string TfrmDVD::Address(int ARow) const {
  const TDVDTitle* title = Title(ARow);
  if (!title) return "";
  const TDVDTitleChoice& c = title->Choice;
  char buffer[512];
  std::snprintf(buffer, sizeof buffer,
                "|Title=%d,FromChapter=%d,ToChapter=%d,AudioID=%d,SubtitleID=%d,AudioChannels=%d,Deinterlace=%d,"
                "DisableVideo=%d",
                ARow + 1, c.FromChapter, c.ToChapter, c.AudioID, c.SubtitleID, c.AudioChannels, c.Deinterlace ? 1 : 0,
                c.DisableVideo ? 1 : 0);
  // The path is joined outside the buffer, so its length is not bound by the buffer's size.
  return "opendvd:" + SourcePath + buffer;
}

bool TfrmDVD::SelectDVDTitles(std::vector<std::string>& AList) {
  DVDTotalDuration = 0;
  const bool ok = FView.RunModal();
  // Runs after a cancelled dialog too, so the size and the names are set either way; AList is left
  // untouched on cancel.
  Closing();
  if (!ok) return false;
  AList.clear();
  for (size_t row = 0; row < FTitles.size(); ++row) {
    const TDVDTitle* title = FTitles[row].get();
    if (!title || !FView.TitleChecked(static_cast<int>(row))) continue;
    AList.push_back(Address(static_cast<int>(row)));
    // Seconds become microseconds, cut to a whole number at each addition: 60.5 gives 60500000,
    // and 10.25 more gives 70750000.
    DVDTotalDuration =
        static_cast<int64_t>(std::trunc(title->Record.Length * 1000000.0 + static_cast<double>(DVDTotalDuration)));
  }
  // False even after OK when only invalid rows were ticked, as they give no address.
  return !AList.empty();
}

}  // namespace zv
