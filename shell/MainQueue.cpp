// TfrmMain: the job queue - adding sources through the Output Options
// dialog, the job records and their grid rows, editing, removing, dropped
// files and the row pop-up menu.
#include <filesystem>

#include "FFDecode.h"
#include "Formats.h"
#include "OptionsU.h"
#include "mainU.h"

namespace zv {

using C = TOptionControl;

// Turns source files into queue jobs and keeps each job's record in step with its grid row. Names
// from the open dialog or a drop go through PassData to AddSources, which loads them into the
// shared decoder, shows the options dialog and calls AddJob. An edit reloads the job's source,
// puts its saved settings into a new dialog and calls UpdateJob. FJobs, FGrid and the view's rows
// share one index, so adding and removing must change all three. FDialog must still exist when
// TakeSnapshot runs, because the settings are read from it.
TfrmMain::TOptionsDialog::~TOptionsDialog() { Form.reset(); }

namespace {

// The name after the folder; "opendvd:" addresses also end at the last ":".
std::string SourceFileName(const std::string& ASource) {
  // The rfind at position 0 is a prefix test. "opendvd:/media/disc:3" gives "3", while the
  // ordinary path "/a/b:c.avi" keeps its colon and gives "b:c.avi".
  const size_t cut = ASource.rfind("opendvd:", 0) == 0 ? ASource.find_last_of("/:") : ASource.rfind('/');
  return cut == std::string::npos ? ASource : ASource.substr(cut + 1);
}

bool ParseFrameSize(const std::string& AText, int32_t& AWidth, int32_t& AHeight) {
  const size_t x = AText.find('x');
  // Both sides of the "x" must hold something: "720x576" passes, "x576" and "720x" do not. The
  // outputs are written only on success.
  if (x == std::string::npos || x == 0 || x + 1 >= AText.size()) return false;
  const std::string width = AText.substr(0, x), height = AText.substr(x + 1);
  // Digits only, so signs, blanks and a second "x" fail. Nine digits at most keep std::stoi within
  // 32 bits, as 999999999 is below 2147483647.
  if (width.find_first_not_of("0123456789") != std::string::npos ||
      height.find_first_not_of("0123456789") != std::string::npos || width.size() > 9 || height.size() > 9)
    return false;
  AWidth = std::stoi(width);
  AHeight = std::stoi(height);
  return true;
}

std::string Lower(std::string AText) {
  // Changes ASCII letters only, whatever the locale; the bytes of other characters stay as they
  // are.
  for (char& c : AText)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return AText;
}

}  // namespace

void TfrmMain::SetCell(int ARow, int AColumn, const TCellValue& AValue) {
  // at() throws on a bad row or column before the view is touched, so the two copies of the grid
  // cannot part here.
  FGrid.at(ARow).at(AColumn) = AValue;
  FView.SetCell(ARow, AColumn, AValue);
}

// ARow must be a valid row, since erase does not check it. The job record is not touched: the
// caller removes that itself.
void TfrmMain::DeleteRow(int ARow) {
  FGrid.erase(FGrid.begin() + ARow);
  FView.DeleteRow(ARow);
}

// With several rows selected, the commands act on the first one that lies within the grid; -1
// means there is none.
int TfrmMain::SelectedRow() {
  for (int row : FView.SelectedRows())
    if (row >= 0 && row < RowCount()) return row;
  return -1;
}

void TfrmMain::LoadFailed() {
  Log("");
  Log("***File load error: " + FEncoder.Decoder().LastErrMsg());
  Log("");
}

std::unique_ptr<TfrmMain::TOptionsDialog> TfrmMain::CreateOptionsDialog(bool AFromDVD, bool AEditMode) {
  auto dialog = std::make_unique<TOptionsDialog>();
  dialog->Window = FView.CreateOptionsWindow();
  // The form is given the window's view, so the window is made first and must outlive the form.
  // That is why the destructor resets the form explicitly.
  dialog->Form = std::make_unique<TfrmOption>(
      dialog->Window->View(), FEncoder.Decoder(),
      TOptionsTargets{FInputOptions, FOutputOptions, FOutputFolder, [this] { Enable(TMainCommand::btnOutPath, true); }},
      FServices.LoadCatalogue);
  dialog->Form->FromDVD = AFromDVD;
  dialog->Form->EditMode = AEditMode;
  // An edit gets this box from the job in RestoreSnapshot, so the main window's setting applies to
  // new jobs only.
  if (!AEditMode) dialog->Window->SetChecked(C::chkKeepAspect, FKeepAspect);
  return dialog;
}

bool TfrmMain::ShowOptionsDialog(TOptionsDialog& ADialog) {
  ADialog.Form->FormShow();
  const bool ok = ADialog.Window->ShowModal(*ADialog.Form);
  FView.SetOutputFolderText(FOutputFolder);  // OK may have chosen the source's folder
  return ok;
}

// One source, or a DVD add of any length, makes at most one job from Sources[0]. Two or more plain
// files share one dialog and are then loaded and added one by one.
void TfrmMain::AddSources(TPassData& APassData, bool AFromDVD) {
  EnsureEngineLoaded();
  TFFDecoder& decoder = FEncoder.Decoder();
  // The dialog and the decoder's file last for this add only, whatever happens.
  struct TAddScope {
    TfrmMain& Main;
    // Runs on every way out, a cancelled dialog included. The dialog goes first because its form
    // was given the decoder.
    ~TAddScope() {
      Main.FDialog.reset();
      Main.FEncoder.Decoder().CloseFile();
    }
  } scope{*this};

  // Every file that cannot be added is named in one notice for the whole add.
  std::vector<std::string> refused;
  auto loadFailed = [&](const std::string& ASource) {
    LoadFailed();
    refused.push_back(SourceFileName(ASource) + ": " + decoder.LastErrMsg());
  };
  // A movie profile of a file without a picture would only fail at run time.
  auto fits = [&](const std::string& ASource) {
    // The test concerns the source now open in the decoder; ASource only supplies the name for the
    // messages. FDialog must exist.
    if (FDialog->Form->ProfileFitsLoadedSource()) return true;
    const std::string reason = "the profile \"" + FDialog->Form->Text(TOptionControl::cmbFormats) +
                               "\" makes a video and needs a picture, which this file does not have";
    Log("***File \"" + SourceFileName(ASource) + "\" was not added: " + reason + ".");
    refused.push_back(SourceFileName(ASource) + ": " + reason);
    return false;
  };
  if (APassData.Sources.size() == 1 || (AFromDVD && !APassData.Sources.empty())) {
    if (!decoder.LoadFile(APassData.Sources[0])) {
      loadFailed(APassData.Sources[0]);
    } else {
      FDialog = CreateOptionsDialog(AFromDVD, false);
      if (ShowOptionsDialog(*FDialog) && fits(APassData.Sources[0])) AddJob(FInputOptions, FOutputOptions, APassData);
    }
  } else if (APassData.Sources.size() > 1) {
    // A failure is not reported here: the loop loads this source again and records it then.
    decoder.LoadFile(APassData.Sources[0]);  // the dialog works from whatever opened
    FDialog = CreateOptionsDialog(false, false);
    if (!ShowOptionsDialog(*FDialog)) return;
    for (const std::string& source : APassData.Sources) {
      if (!decoder.LoadFile(source)) {
        loadFailed(source);
        continue;
      }
      if (fits(source)) {
        // Must come before AddJob, which copies the form's state through TakeSnapshot.
        FDialog->Form->RebuildForLoadedSource();  // the add's choices, this file's shape
        AddJob(FInputOptions, FOutputOptions, APassData);
      }
      decoder.CloseFile();
    }
  }
  // An empty add (a drop of folders only) asks nothing and adds nothing.
  if (refused.empty()) return;
  std::string notice = refused.size() == 1 ? "This file could not be added:" : "These files could not be added:";
  for (const std::string& line : refused) notice += "\n" + line;
  FView.ShowNotice(notice);
}

// The counterpart of RestoreSnapshot. Without a dialog the job is left as it is. ASetSourceSize is
// true for a new job and false for an edit, which keeps the source size recorded at the add.
void TfrmMain::TakeSnapshot(TOutFileData& AJob, bool ASetSourceSize) {
  if (!FDialog) return;
  TfrmOption& form = *FDialog->Form;
  AJob.VideoBitrate = form.Position(C::trcBitRate);
  AJob.FrameSize = form.Text(C::cmbFrameSize);
  AJob.FrameRate = form.Text(C::cmbFrameRate);
  AJob.VideoCodec = form.Text(C::cmbVideoCodec);
  AJob.AspectIndex = std::to_string(form.ItemIndex(C::grpAspectRatio));
  AJob.VideoTag = form.Vars.VideoTag;
  AJob.PresetFile = form.Vars.PresetFile;
  // Kept as text because the output name is built from it: for "vcd", "svcd" and "dvd", "0" adds
  // "_pal" and "1" adds "_ntsc".
  AJob.NormIndex = std::to_string(form.ItemIndex(C::grpNorm));
  AJob.AudioCodec = form.Text(C::cmbAudioCodec);
  AJob.SampleRate = form.Text(C::cmbAudioSampleRate);
  AJob.Channels = form.Text(C::cmbAudioChannels);
  AJob.AudioBitrate = form.Position(C::trcAudioBitrate);
  AJob.DisableAudio = form.Vars.DisableAudio;
  AJob.Volume = form.Position(C::trcVolume);
  AJob.OutputFormat = form.Vars.OutputFormat;
  AJob.KeepAspect = form.Checked(C::chkKeepAspect);
  AJob.ExtraOptions = form.Vars.ExtraOptions;
  AJob.Quality = form.Text(C::cmbQuality);
  AJob.ProfileGroup = form.Vars.ProfileGroup;
  AJob.Extension = form.Vars.Extension;
  AJob.Level = form.Vars.Level;
  AJob.ProfileTitle = form.Vars.ProfileTitle;
  AJob.AdjustVolume = form.Checked(C::chkAudioVolume);
  AJob.SourceAspect = form.Vars.SourceAspect;
  AJob.TargetAspect = form.Vars.TargetAspect;
  // While the frame size box is disabled, all four size fields keep their earlier values.
  if (form.Enabled(C::cmbFrameSize)) {
    if (ASetSourceSize) {
      AJob.SourceWidth = form.Vars.SourceWidth;
      AJob.SourceHeight = form.Vars.SourceHeight;
    }
    // A size that is neither "original" nor WxH counts as the profile's own.
    if (Lower(AJob.FrameSize) == "original" || !ParseFrameSize(AJob.FrameSize, AJob.Width, AJob.Height)) {
      // "640x480" has already set 640 and 480 in the condition; "Original" matches in any case and
      // takes the form's values here.
      AJob.Width = form.Vars.Width;
      AJob.Height = form.Vars.Height;
    }
  }
}

// Except for a DVD add, duration and size come from the decoder, so the source must still be open.
// The result is the index of both the new row and the new record.
int TfrmMain::AddJob(const TInputOptions& AInputOptions, const TOutputOptions& AOutputOptions,
                     const TPassData& APassData) {
  auto job = std::make_unique<TOutFileData>();
  job->OutputOptions = AOutputOptions;
  job->InputOptions = AInputOptions;
  job->State = jsWaiting;
  // The run finds jobs by this number through RowOf and TaskOf, because row indexes shift when a
  // job is removed.
  job->Id = FNextJobId++;

  FGrid.emplace_back();
  const int row = FView.AppendRow();
  (void)row;  // the view's rows follow ours one to one
  const int index = RowCount() - 1;
  // Refers into the record on the heap, so it stays valid for the log line after the pointer has
  // moved into FJobs.
  const std::string& source = job->InputOptions.FileName;
  SetCell(index, ColFile, " " + (APassData.IsDVD ? APassData.DVDSourceName : SourceFileName(source)));
  const bool fromDVD = FDialog && FDialog->Form->FromDVD;
  TFileStreamInfo info{};
  if (!fromDVD) FEncoder.Decoder().GetFileStreamInfo(info);
  const int64_t duration = fromDVD ? APassData.Duration : info.Duration;
  // Durations are in microseconds: 90500000 is shown as 90 seconds.
  SetCell(index, ColTotalTime, FormatDuration(static_cast<int32_t>(duration / 1000000)));
  SetCell(index, ColFileSize, FormatSize(fromDVD ? APassData.Size : FEncoder.Decoder().FileSize()));
  SetCell(index, ColTime, std::string("00:00:00"));
  SetCell(index, ColSize, std::string());
  SetCell(index, ColFPS, std::string());
  SetCell(index, ColProgress, 0);
  SetCell(index, colStatus, static_cast<int>(jsWaiting));
  SetCell(index, colReason, std::string());
  SetCell(index, colFulPath, source);

  TakeSnapshot(*job, true);
  job->IsDVD = APassData.IsDVD;
  job->DVDSourceName = APassData.DVDSourceName;
  job->DVDVolumeName = APassData.DVDVolumeName;
  job->Size = APassData.Size;
  job->Duration = duration;
  // The run opens Sources[0] by the job's file name and adds the others as further inputs, so a
  // joined job needs the whole list.
  if (AOutputOptions.Join) {
    job->Joined = true;
    if (job->Sources.empty()) job->Sources = APassData.Sources;
    if (job->Duration == 0) job->Duration = APassData.Duration;
    if (job->Size == 0) job->Size = APassData.Size;
  }
  SetCell(index, clFileIcon, APassData.IsDVD ? fiDVD : FEncoder.Decoder().VideoStreamCount() > 0 ? fiVideo : fiAudio);
  FJobs.push_back(std::move(job));
  // A DVD job is named as its row names it, not by its first title's address.
  Log("***File \"" + (APassData.IsDVD ? APassData.DVDSourceName : SourceFileName(source)) +
      "\" has been added to convert list.");
  UpdateCommands();
  return index;
}

void TfrmMain::RestoreSnapshot(const TOutFileData& AJob) {
  TfrmOption& form = *FDialog->Form;
  form.SetPosition(C::trcBitRate, AJob.VideoBitrate);
  form.SetPosition(C::trcAudioBitrate, AJob.AudioBitrate);
  form.SetPosition(C::trcVolume, AJob.Volume);
  form.SetText(C::cmbFrameSize, AJob.FrameSize);
  form.SetText(C::cmbFrameRate, AJob.FrameRate);
  form.SetText(C::cmbVideoCodec, AJob.VideoCodec);
  form.SetText(C::cmbAudioCodec, AJob.AudioCodec);
  form.SetText(C::cmbAudioSampleRate, AJob.SampleRate);
  form.SetText(C::cmbAudioChannels, AJob.Channels);
  form.SetText(C::cmbQuality, AJob.Quality);
  // Empty, non-numeric or overflowing text makes std::stoi throw and selects item 0.
  auto index = [](const std::string& AText) {
    try {
      return std::stoi(AText);
    } catch (const std::exception&) {
      return 0;
    }
  };
  form.SetItemIndex(C::grpAspectRatio, index(AJob.AspectIndex));
  form.SetItemIndex(C::grpNorm, index(AJob.NormIndex));
  FDialog->Window->SetChecked(C::chkKeepAspect, AJob.KeepAspect);
  FDialog->Window->SetChecked(C::chkAudioVolume, AJob.AdjustVolume);
  // Called by hand once the box and the volume are set, so that the handler works from the
  // restored values.
  form.chkAudioVolumeClick();
  TTmpVars& vars = form.Vars;
  // Filled last, so that no control change above can overwrite the job's values.
  vars.VideoTag = AJob.VideoTag;
  vars.PresetFile = AJob.PresetFile;
  vars.DisableAudio = AJob.DisableAudio;
  vars.OutputFormat = AJob.OutputFormat;
  vars.ExtraOptions = AJob.ExtraOptions;
  vars.ProfileGroup = AJob.ProfileGroup;
  vars.Extension = AJob.Extension;
  vars.Level = AJob.Level;
  vars.ProfileTitle = AJob.ProfileTitle;
  vars.SourceAspect = AJob.SourceAspect;
  vars.TargetAspect = AJob.TargetAspect;
}

void TfrmMain::EditJob(int AIndex) {
  if (!EnsureEngineLoaded()) return;
  if (SelectedRow() < 0 || AIndex < 0 || AIndex >= static_cast<int>(FJobs.size())) return;
  TFFDecoder& decoder = FEncoder.Decoder();
  if (!decoder.LoadFile(std::get<std::string>(Cell(AIndex, colFulPath)))) {
    LoadFailed();
    return;
  }
  struct TEditScope {
    TfrmMain& Main;
    ~TEditScope() {
      Main.FDialog.reset();
      Main.FEncoder.Decoder().CloseFile();
    }
  } scope{*this};
  const TOutFileData& job = *FJobs[AIndex];
  FDialog = CreateOptionsDialog(job.Joined, true);
  // The profile comes first, so that the job's own settings are laid over it.
  FDialog->Form->OpenWithProfile(job.ProfileGroup, job.ProfileTitle);
  RestoreSnapshot(job);
  if (ShowOptionsDialog(*FDialog)) UpdateJob(FInputOptions, FOutputOptions, AIndex);
}

void TfrmMain::UpdateJob(const TInputOptions& AInputOptions, const TOutputOptions& AOutputOptions, int AIndex) {
  TOutFileData& job = *FJobs.at(AIndex);
  job.OutputOptions = AOutputOptions;
  // Only the options text is taken over; the job keeps its own source file name.
  job.InputOptions.Options = AInputOptions.Options;
  TakeSnapshot(job, false);
  UpdateCommands();
}

void TfrmMain::RemoveJob(int AIndex) {
  if (RowCount() == 0 || AIndex < 0 || AIndex >= static_cast<int>(FJobs.size())) return;
  // A job of the run that has not ended is taken out of the run first: one
  // that converts only when the user says so.
  const int task = TaskOf(FJobs[AIndex]->Id);
  if (FRunning && task >= 0 && !FRunTasks[task].Ended) {
    if (FEncoder.Tasks().Get(task).Started &&
        !FView.Ask("\"" + JobName(AIndex) + "\" is being converted. Stop it and remove it from the list?",
                   "Stop and remove", "Cancel"))
      return;
    // If the task's end is reported after the row has gone, RowOf gives -1 and EncoderTerminate
    // only updates the overall progress.
    FEncoder.StopTask(task);
  }
  // Record and row leave together at the same index, so the later ones move up alike.
  FJobs.erase(FJobs.begin() + AIndex);
  DeleteRow(AIndex);
  UpdateCommands();
}

void TfrmMain::ClearJobs() {
  while (!FJobs.empty()) FJobs.pop_back();
}

// --- Commands of the queue ---------------------------------------------------

void TfrmMain::bAddClick() {
  FView.FocusGrid();
  std::vector<std::string> files;
  if (!FView.RunOpenDialog(FOpenDialog, files)) return;
  // PassData outlives an add. Without the reset, AddJob could read DVD names and sizes left from
  // an earlier one.
  ResetPassData(PassData);
  PassData.Sources = files;
  AddSources(PassData, false);
}

void TfrmMain::FilesDropped(const std::vector<std::string>& ANames) {
  if (!EnsureEngineLoaded()) return;
  // The error_code overloads make a path that cannot be examined count as no file instead of
  // throwing.
  auto isFile = [](const std::string& AName) {
    std::error_code error;
    return !AName.empty() && std::filesystem::exists(AName, error) && !std::filesystem::is_directory(AName, error);
  };
  ResetPassData(PassData);
  for (const std::string& name : ANames)
    if (isFile(name)) PassData.Sources.push_back(name);
  if (ANames.size() == 1 && PassData.Sources.empty()) return;
  AddSources(PassData, false);
}

void TfrmMain::mnuEdit1Click() {
  const int row = SelectedRow();
  if (row < 0 || row >= static_cast<int>(FJobs.size())) return;
  const TOutFileData& job = *FJobs[row];
  std::error_code error;
  // A converted job whose output is gone does nothing here, because Editable refuses converted
  // jobs.
  if (!job.OutputPath.empty() && std::filesystem::is_regular_file(job.OutputPath, error) && job.State == jsConverted)
    PlayFile(job.OutputPath);
  else if (Editable(row))
    EditJob(row);
}

// A job the current run converts keeps the settings its task was made with.
bool TfrmMain::Editable(int ARow) const {
  // The range test comes first because PopupMenuPopup passes -1 when nothing is selected.
  if (ARow < 0 || ARow >= static_cast<int>(FJobs.size()) || FJobs[ARow]->State == jsConverted) return false;
  const int task = TaskOf(FJobs[ARow]->Id);
  return !FRunning || task < 0 || FRunTasks[task].Ended;
}

void TfrmMain::bRemoveClick() {
  const int row = SelectedRow();
  if (row < 0) {
    FView.ShowMessage(SelectTheVideo);
    return;
  }
  if (RowCount() > 0) RemoveJob(row);
}

void TfrmMain::bRemoveAllClick() {
  if (FRunning) return;
  ClearJobs();
  // From the bottom up, so the indexes still to be deleted do not shift.
  for (int row = RowCount() - 1; row >= 0; --row) DeleteRow(row);
  UpdateCommands();
  FOverall.SetState(TProgressBarState::Normal);
  FOverall.SetPosition(0);
}

void TfrmMain::PopupMenuPopup() {
  UpdateCommands();
  const int row = SelectedRow();
  std::error_code error;
  // The row test guards the FJobs accesses after it. A waiting job is left out because AddRunTask
  // sets OutputPath before anything is converted.
  const bool played = row >= 0 && FJobs[row]->State != jsWaiting && !FJobs[row]->OutputPath.empty() &&
                      std::filesystem::is_regular_file(FJobs[row]->OutputPath, error);
  Enable(TMainCommand::mnuPlay, played);
  // Matches mnuEdit1Click, which plays a converted job's output and edits the others.
  Enable(TMainCommand::mnuEdit1, Editable(row) || (played && FJobs[row]->State == jsConverted));
  Enable(TMainCommand::mnuRemove, row >= 0);
  Enable(TMainCommand::mnuOpenFolder, row >= 0);
}

}  // namespace zv
