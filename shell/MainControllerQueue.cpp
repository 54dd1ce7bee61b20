// MainController: the job queue - adding sources through the Output Options
// dialog, the job records and their grid rows, editing, removing, dropped
// files and the row pop-up menu.
#include <algorithm>
#include <filesystem>

#include "engine/Decoder.h"
#include "engine/MediaUtils.h"
#include "i18n/Translate.h"
#include "profiles/OutputOptionsController.h"
#include "shell/Formats.h"
#include "shell/MainController.h"

namespace zv::shell {

using C = profiles::OptionControl;

// Defined here rather than in the header, which only forward-declares OutputOptionsController:
// deleting the form needs its complete type. The form works on window->View(), so it goes while
// the window still exists.
MainController::OutputOptionsDialog::~OutputOptionsDialog() { form.reset(); }

namespace {

// The name after the folder; "opendvd:" addresses also end at the last ":".
std::string SourceFileName(const std::string& source) {
  // "/films/a:b.avi" gives "a:b.avi", because a colon only separates in an "opendvd:" address,
  // where "opendvd:/disc:2" gives "2". A source without a separator comes back whole.
  const size_t cut = source.rfind("opendvd:", 0) == 0 ? source.find_last_of("/:") : source.rfind('/');
  return cut == std::string::npos ? source : source.substr(cut + 1);
}

// Accepts digits, one "x" and digits, and nothing else: "720x576" gives 720 and 576, while "x576",
// "720x", "720 x 576" and "1x2x3" return false. On false neither output has been written, so the
// caller's old values stand.
bool ParseFrameSize(const std::string& text, int32_t& givenWidth, int32_t& givenHeight) {
  const size_t x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
  const std::string width = text.substr(0, x), height = text.substr(x + 1);
  // Nine digits at most keep std::stoi within a 32-bit int (999999999 < 2147483647), so it cannot
  // throw below.
  if (width.find_first_not_of("0123456789") != std::string::npos ||
      height.find_first_not_of("0123456789") != std::string::npos || width.size() > 9 || height.size() > 9)
    return false;
  givenWidth = std::stoi(width);
  givenHeight = std::stoi(height);
  return true;
}

// Changes only A to Z, independent of the locale; the bytes of other characters pass through
// untouched.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

// Keeps grid_, which Cell() reads, in step with the view. A row outside grid_ throws at the first
// line, before the view is told anything.
void MainController::SetCell(int row, GridColumn column, const CellValue& value) {
  grid_.at(row).at(zv::shell::Index(column)) = value;
  view_.SetCell(row, column, value);
}

// Removes the row from the grid and the view only. The job's record in jobs_ is the caller's to
// erase, and row must be valid, since erase does not check it.
void MainController::DeleteRow(int row) {
  grid_.erase(grid_.begin() + row);
  view_.DeleteRow(row);
}

// Takes the first selected row that exists in grid_ and ignores the rest of a multiple selection;
// -1 means nothing usable is selected.
int MainController::SelectedRow() {
  for (int row : view_.SelectedRows())
    if (row >= 0 && row < RowCount()) return row;
  return -1;
}

// Reads the decoder's last error, so it must be called straight after the LoadFile that failed,
// before the decoder is used again.
void MainController::LoadFailed() {
  Log("");
  Log("***File load error: " + encoder_.Decoder().LastErrMsg());
  Log("");
}

// The form's targets are this controller's inputOptions_, outputOptions_ and outputFolder_.
// AddSources and EditJob pass the first two on to the job once the dialog is accepted.
std::unique_ptr<MainController::OutputOptionsDialog> MainController::CreateOptionsDialog(bool fromDVD, bool editMode) {
  auto dialog = std::make_unique<OutputOptionsDialog>();
  dialog->window = view_.CreateOptionsWindow();
  dialog->form = std::make_unique<profiles::OutputOptionsController>(
      dialog->window->View(), encoder_.Decoder(),
      profiles::OutputOptionsTargets{inputOptions_, outputOptions_, outputFolder_,
                                     [this] { EnableCommand(MainCommand::ChooseOutputFolder, true); }},
      services_.loadCatalogue);
  dialog->form->fromDVD = fromDVD;
  dialog->form->editMode = editMode;
  // Only an add starts from the keep-aspect setting; an edit gets the job's own value in
  // RestoreSnapshot.
  if (!editMode) dialog->window->SetChecked(C::KeepAspect, keepAspect_);
  return dialog;
}

bool MainController::ShowOptionsDialog(OutputOptionsDialog& dialog) {
  dialog.form->Show();
  const bool ok = dialog.window->ShowModal(*dialog.form);
  view_.SetOutputFolderText(outputFolder_);  // OK may have chosen the source's folder
  return ok;
}

// A single file, or a DVD batch of any size, becomes one job made from sources[0]. Several files
// share one dialog: its choices are applied to each file in turn, and each gets its own job. With
// three files of which the second does not open, two jobs are added and one notice names the
// second.
void MainController::AddSources(SourceBatch& batch, bool fromDVD) {
  EnsureEngineLoaded();
  engine::Decoder& decoder = encoder_.Decoder();
  // The dialog and the decoder's file last for this add only, whatever happens.
  struct AddScope {
    // Runs on every way out, the return after a cancelled dialog and exceptions included. The
    // dialog goes first because its form holds a reference to the decoder. A null dialog_
    // afterwards tells TakeSnapshot and AddJob that there is no form to read.
    MainController& main;
    ~AddScope() {
      main.dialog_.reset();
      main.encoder_.Decoder().CloseFile();
    }
  } scope{*this};

  // Every file that cannot be added is named in one notice for the whole add.
  std::vector<std::string> refused;
  // The error text is stored now, while it still belongs to this source; the loop goes on to load
  // other files.
  auto loadFailed = [&](const std::string& source) {
    LoadFailed();
    refused.push_back(SourceFileName(source) + ": " + decoder.LastErrMsg());
  };
  // A movie profile of a file without a picture would only fail at run time.
  auto fits = [&](const std::string& source) {
    // Needs dialog_ and a loaded file, and is asked only after the dialog was accepted, when the
    // profile is final.
    if (dialog_->form->ProfileFitsLoadedSource()) return true;
    const std::string profile = dialog_->form->Text(profiles::OptionControl::Profile);
    const std::string reason =
        "the profile \"" + profile + "\" makes a video and needs a picture, which this file does not have";
    Log("***File \"" + SourceFileName(source) + "\" was not added: " + reason + ".");
    refused.push_back(i18n::Fill(i18n::Translate("MainController",
                                                 "%1: the profile \"%2\" makes a video and needs a picture, which "
                                                 "this file does not have"),
                                 {SourceFileName(source), profile}));
    return false;
  };
  if (batch.sources.size() == 1 || (fromDVD && !batch.sources.empty())) {
    if (!decoder.LoadFile(batch.sources[0])) {
      loadFailed(batch.sources[0]);
    } else {
      dialog_ = CreateOptionsDialog(fromDVD, false);
      if (ShowOptionsDialog(*dialog_) && fits(batch.sources[0])) AddJob(inputOptions_, outputOptions_, batch);
    }
  } else if (batch.sources.size() > 1) {
    decoder.LoadFile(batch.sources[0]);  // the dialog works from whatever opened
    dialog_ = CreateOptionsDialog(false, false);
    if (!ShowOptionsDialog(*dialog_)) return;
    for (const std::string& source : batch.sources) {
      // The first source is loaded again here, so a failure ignored before the dialog is reported
      // in its turn like the others.
      if (!decoder.LoadFile(source)) {
        loadFailed(source);
        continue;
      }
      if (fits(source)) {
        // Has to come before AddJob, whose TakeSnapshot copies the form's values into the job.
        dialog_->form->RebuildForLoadedSource();  // the add's choices, this file's shape
        AddJob(inputOptions_, outputOptions_, batch);
      }
      decoder.CloseFile();
    }
  }
  // An empty add (a drop of folders only) asks nothing and adds nothing.
  if (refused.empty()) return;
  std::string notice = refused.size() == 1 ? i18n::Translate("MainController", "This file could not be added:")
                                           : i18n::Translate("MainController", "These files could not be added:");
  for (const std::string& line : refused) notice += "\n" + line;
  view_.ShowNotice(notice);
}

// Copies the form's controls and vars into the job, for a new job and for an edited one.
// RestoreSnapshot is the way back: a choice stored here but not restored there would be lost when
// the job is next edited. Without a dialog the job keeps the values it has.
void MainController::TakeSnapshot(ConversionJob& job, bool setSourceSize) {
  if (!dialog_) return;
  profiles::OutputOptionsController& form = *dialog_->form;
  job.videoBitrate = form.Position(C::VideoBitrate);
  job.frameSize = form.Text(C::FrameSize);
  job.frameRate = form.Text(C::FrameRate);
  job.videoCodec = form.Text(C::VideoCodec);
  // List positions are stored as text; RestoreSnapshot turns them back into numbers.
  job.aspectIndex = std::to_string(form.ItemIndex(C::AspectRatio));
  job.videoTag = form.vars.videoTag;
  job.presetFile = form.vars.presetFile;
  job.normIndex = std::to_string(form.ItemIndex(C::Norm));
  job.audioCodec = form.Text(C::AudioCodec);
  job.sampleRate = form.Text(C::SampleRate);
  job.channels = form.Text(C::Channels);
  job.audioBitrate = form.Position(C::AudioBitrate);
  job.disableAudio = form.vars.disableAudio;
  job.volume = form.Position(C::Volume);
  job.outputFormat = form.vars.outputFormat;
  job.keepAspect = form.Checked(C::KeepAspect);
  job.extraOptions = form.vars.extraOptions;
  job.quality = form.Text(C::Quality);
  job.profileGroup = form.vars.profileGroup;
  job.extension = form.vars.extension;
  job.level = form.vars.level;
  job.profileTitle = form.vars.profileTitle;
  job.adjustVolume = form.Checked(C::AdjustVolume);
  job.sourceAspect = form.vars.sourceAspect;
  job.targetAspect = form.vars.targetAspect;
  // Kept whatever the profile: -1 tells the checks before a run that the
  // source has no picture, should the job be edited to a video profile.
  if (setSourceSize) {
    // Set when the job is added; an edit passes false, so the job keeps the size recorded then.
    job.sourceWidth = form.vars.sourceWidth;
    job.sourceHeight = form.vars.sourceHeight;
  }
  // While the frame size control is disabled, width and height stay as they were.
  if (form.Enabled(C::FrameSize)) {
    // A size that is neither "original" nor WxH counts as the profile's own.
    if (Lower(job.frameSize) == "original" || !ParseFrameSize(job.frameSize, job.width, job.height)) {
      job.width = form.vars.width;
      job.height = form.vars.height;
    }
  }
}

// Returns the new job's index, which is also its row. The source must still be open in the
// decoder, which supplies the length, size and icon. The grid row is made first and the job joins
// jobs_ near the end, so in between the grid is one row ahead.
int MainController::AddJob(const engine::InputOptions& inputOptions, const engine::OutputOptions& outputOptions,
                           const SourceBatch& batch) {
  auto job = std::make_unique<ConversionJob>();
  job->outputOptions = outputOptions;
  job->inputOptions = inputOptions;
  job->state = JobState::Waiting;
  // The id stays with the job when rows above it are removed and its index changes; the run finds
  // its jobs by it.
  job->id = nextJobId_++;

  grid_.emplace_back();
  const int row = view_.AppendRow();
  (void)row;  // the view's rows follow ours one to one
  const int index = RowCount() - 1;
  const std::string& source = job->inputOptions.fileName;
  SetCell(index, GridColumn::File, " " + (batch.isDVD ? batch.dvdSourceName : SourceFileName(source)));
  // For a DVD the decoder has only the first source open, so the length and size come from the
  // batch instead.
  const bool fromDVD = dialog_ && dialog_->form->fromDVD;
  engine::FileStreamInfo info{};
  if (!fromDVD) encoder_.Decoder().GetFileStreamInfo(info);
  const int64_t duration = fromDVD ? batch.duration : info.duration;
  // Microseconds are cut down to whole seconds before the narrowing cast: 5999999 shows as 5
  // seconds.
  SetCell(index, GridColumn::TotalTime, FormatDuration(static_cast<int32_t>(duration / 1000000)));
  SetCell(index, GridColumn::FileSize, FormatSize(fromDVD ? batch.size : encoder_.Decoder().FileSize()));
  ClearRunCells(index);
  SetCell(index, GridColumn::Status, static_cast<int>(JobState::Waiting));
  SetCell(index, GridColumn::Reason, std::string());
  SetCell(index, GridColumn::FullPath, source);

  TakeSnapshot(*job, true);
  job->isDVD = batch.isDVD;
  job->dvdSourceName = batch.dvdSourceName;
  job->dvdVolumeName = batch.dvdVolumeName;
  job->size = batch.size;
  job->duration = duration;
  // A joined job carries the batch's whole source list, and takes the batch's length only where
  // none was found above.
  if (outputOptions.join) {
    job->joined = true;
    if (job->sources.empty()) job->sources = batch.sources;
    if (job->duration == 0) job->duration = batch.duration;
    if (job->size == 0) job->size = batch.size;
  }
  SetCell(index, GridColumn::FileIcon,
          static_cast<int>(batch.isDVD                                 ? FileIcon::Dvd
                           : encoder_.Decoder().VideoStreamCount() > 0 ? FileIcon::Video
                                                                       : FileIcon::Audio));
  // The job pointer is empty after this, but source still refers into the same heap object, now
  // owned by jobs_, so the log line below can use it.
  jobs_.push_back(std::move(job));
  // A DVD job is named as its row names it, not by its first title's address.
  Log("***File \"" + (batch.isDVD ? batch.dvdSourceName : SourceFileName(source)) +
      "\" has been added to convert list.");
  UpdateCommands();
  SaveQueue();
  return index;
}

// The reverse of TakeSnapshot, needing an open dialog_. The vars are written after the controls,
// so the job's values have the last word here.
void MainController::RestoreSnapshot(const ConversionJob& job) {
  profiles::OutputOptionsController& form = *dialog_->form;
  form.SetPosition(C::VideoBitrate, job.videoBitrate);
  form.SetPosition(C::AudioBitrate, job.audioBitrate);
  form.SetPosition(C::Volume, job.volume);
  form.SetText(C::FrameSize, job.frameSize);
  form.SetText(C::FrameRate, job.frameRate);
  form.SetText(C::VideoCodec, job.videoCodec);
  form.SetText(C::AudioCodec, job.audioCodec);
  form.SetText(C::SampleRate, job.sampleRate);
  form.SetText(C::Channels, job.channels);
  form.SetText(C::Quality, job.quality);
  // Text that is no number, or one too large for an int, selects entry 0 instead of throwing.
  auto index = [](const std::string& text) {
    try {
      return std::stoi(text);
    } catch (const std::exception&) {
      return 0;
    }
  };
  form.SetItemIndex(C::AspectRatio, index(job.aspectIndex));
  form.SetItemIndex(C::Norm, index(job.normIndex));
  dialog_->window->SetChecked(C::KeepAspect, job.keepAspect);
  dialog_->window->SetChecked(C::AdjustVolume, job.adjustVolume);
  form.AdjustVolumeToggled();
  profiles::ProfileValues& vars = form.vars;
  vars.videoTag = job.videoTag;
  vars.presetFile = job.presetFile;
  vars.disableAudio = job.disableAudio;
  vars.outputFormat = job.outputFormat;
  vars.extraOptions = job.extraOptions;
  vars.profileGroup = job.profileGroup;
  vars.extension = job.extension;
  vars.level = job.level;
  vars.profileTitle = job.profileTitle;
  vars.sourceAspect = job.sourceAspect;
  vars.targetAspect = job.targetAspect;
}

// Does nothing without a selected row, even when index itself is valid. The job changes only if
// the dialog is accepted.
void MainController::EditJob(int index) {
  if (!EnsureEngineLoaded()) return;
  if (SelectedRow() < 0 || index < 0 || index >= static_cast<int>(jobs_.size())) return;
  engine::Decoder& decoder = encoder_.Decoder();
  if (!decoder.LoadFile(std::get<std::string>(Cell(index, GridColumn::FullPath)))) {
    LoadFailed();
    return;
  }
  struct EditScope {
    MainController& main;
    ~EditScope() {
      main.dialog_.reset();
      main.encoder_.Decoder().CloseFile();
    }
  } scope{*this};
  const ConversionJob& job = *jobs_[index];
  // The joined flag takes the place of fromDVD here, so the dialog opens for a joined job as it
  // does for a DVD add.
  dialog_ = CreateOptionsDialog(job.joined, true);
  dialog_->form->OpenWithProfile(job.profileGroup, job.profileTitle);
  // Comes after the profile is opened, so that the job's own choices are laid over the profile's
  // values.
  RestoreSnapshot(job);
  if (ShowOptionsDialog(*dialog_)) UpdateJob(inputOptions_, outputOptions_, index);
}

void MainController::UpdateJob(const engine::InputOptions& inputOptions, const engine::OutputOptions& outputOptions,
                               int index) {
  ConversionJob& job = *jobs_.at(index);
  job.outputOptions = outputOptions;
  // Only the options are taken over; the job keeps its input file name. Its id, state and grid
  // cells are left alone too.
  job.inputOptions.options = inputOptions.options;
  TakeSnapshot(job, false);
  UpdateCommands();
  SaveQueue();
}

// Removes the job and its row together, so that later jobs and rows move up alike: without row 1
// of three, the third job is at index 1 in both.
void MainController::RemoveJob(int index) {
  if (RowCount() == 0 || index < 0 || index >= static_cast<int>(jobs_.size())) return;
  // A job of the run that has not ended is taken out of the run first: one
  // that converts only when the user says so.
  const int task = TaskOf(jobs_[index]->id);
  // The task index is tested before runTasks_ is read, as TaskOf gives -1 for a job outside the
  // run. A task that has not started is stopped without a question; "Cancel" on a started one
  // leaves everything as it was.
  if (running_ && task >= 0 && !runTasks_[task].ended) {
    if (encoder_.TaskStarted(task) &&
        !view_.Ask(i18n::Fill(i18n::Translate("MainController",
                                              "\"%1\" is being converted. Stop it and remove it from the list?"),
                              {JobName(index)}),
                   i18n::Translate("MainController", "Stop and remove"), i18n::Translate("MainController", "Cancel")))
      return;
    encoder_.StopTask(task);
  }
  jobs_.erase(jobs_.begin() + index);
  DeleteRow(index);
  UpdateCommands();
  SaveQueue();
}

// Empties jobs_ only; the grid still has its rows until the caller deletes them, as ClearAll does.
void MainController::DeleteAllJobs() {
  while (!jobs_.empty()) jobs_.pop_back();
}

// --- Commands of the queue ---------------------------------------------------

void MainController::AddVideos() {
  view_.FocusGrid();
  std::vector<std::string> files;
  openDialog_.folder = storage_.ReadString(keys::OpenDialogFolder).value_or("");
  if (!view_.RunOpenDialog(openDialog_, files)) return;
  // Relies on a true result carrying at least one file. The folder is remembered even if the
  // Output Options dialog is cancelled afterwards.
  storage_.WriteString(keys::OpenDialogFolder, std::filesystem::path(files.front()).parent_path().string());
  ResetSourceBatch(sourceBatch);
  sourceBatch.sources = files;
  AddSources(sourceBatch, false);
}

// A dropped folder adds the media files it holds (not those of its
// subfolders), in name order.
void MainController::FilesDropped(const std::vector<std::string>& names) {
  if (!EnsureEngineLoaded()) return;
  // The error_code overloads report a failed lookup without throwing, so one unreadable name does
  // not end the whole drop.
  auto isFile = [](const std::filesystem::path& name) {
    std::error_code error;
    return !name.empty() && std::filesystem::exists(name, error) && !std::filesystem::is_directory(name, error);
  };
  ResetSourceBatch(sourceBatch);
  std::vector<std::string> emptyFolders;
  for (const std::string& name : names) {
    std::error_code error;
    if (!std::filesystem::is_directory(name, error)) {
      // A file dropped by itself is taken whatever its name; only a folder's contents are filtered
      // by IsMediaFileName.
      if (isFile(name)) sourceBatch.sources.push_back(name);
      continue;
    }
    std::vector<std::string> inside;
    // A folder that cannot be opened yields an end iterator, so it is listed with the folders that
    // hold nothing to convert.
    for (const auto& entry : std::filesystem::directory_iterator(name, error))
      if (isFile(entry.path()) && IsMediaFileName(entry.path().filename().string()))
        inside.push_back(entry.path().string());
    // Plain byte order: "10.avi" comes before "2.avi", and "B.avi" before "a.avi". Only this
    // folder's files are sorted; the dropped names keep their own order.
    std::sort(inside.begin(), inside.end());
    if (inside.empty()) emptyFolders.push_back(name);
    sourceBatch.sources.insert(sourceBatch.sources.end(), inside.begin(), inside.end());
  }
  if (!emptyFolders.empty()) {
    std::string text = i18n::Translate("MainController", "No files to convert in:");
    for (const std::string& folder : emptyFolders) text += "\n" + folder;
    view_.ShowNotice(text);
  }
  if (sourceBatch.sources.empty() && (names.size() == 1 || !emptyFolders.empty())) return;
  AddSources(sourceBatch, false);
}

// Plays a converted job's output if the file is still there and otherwise opens the settings. A
// converted job whose file is gone does neither, because Editable refuses it.
void MainController::EditSelectedJob() {
  const int row = SelectedRow();
  if (row < 0 || row >= static_cast<int>(jobs_.size())) return;
  const ConversionJob& job = *jobs_[row];
  std::error_code error;
  if (!job.outputPath.empty() && std::filesystem::is_regular_file(job.outputPath, error) &&
      job.state == JobState::Converted)
    PlayFile(job.outputPath);
  else if (Editable(row))
    EditJob(row);
}

// A job the current run converts keeps the settings its task was made with.
bool MainController::Editable(int row) const {
  if (row < 0 || row >= static_cast<int>(jobs_.size()) || jobs_[row]->state == JobState::Converted) return false;
  const int task = TaskOf(jobs_[row]->id);
  // During a run this still allows jobs that have no task in it, such as ones just added, and jobs
  // whose task has ended.
  return !running_ || task < 0 || runTasks_[task].ended;
}

void MainController::RemoveSelectedJob() {
  const int row = SelectedRow();
  if (row < 0) {
    view_.ShowMessage(i18n::Translate("MainController", SelectTheVideo));
    return;
  }
  if (RowCount() > 0) RemoveJob(row);
}

void MainController::ClearAll() {
  // Clearing is refused during a run, whose tasks refer to these jobs.
  if (running_) return;
  DeleteAllJobs();
  // From the last row up, so that a deletion does not shift the rows still to be deleted.
  for (int row = RowCount() - 1; row >= 0; --row) DeleteRow(row);
  UpdateCommands();
  SaveQueue();
  overall_.SetState(ProgressState::Normal);
  overall_.SetPosition(0);
}

void MainController::PrepareJobMenu() {
  // Comes first because the lines below then set the menu's commands for the selected row.
  UpdateCommands();
  const int row = SelectedRow();
  std::error_code error;
  // The row test guards the jobs_ accesses after it. A job that is no longer waiting counts as
  // playable, converted or not, while its output file exists.
  const bool played = row >= 0 && jobs_[row]->state != JobState::Waiting && !jobs_[row]->outputPath.empty() &&
                      std::filesystem::is_regular_file(jobs_[row]->outputPath, error);
  EnableCommand(MainCommand::JobMenuPlay, played);
  // Matches EditSelectedJob: the command is enabled when it would edit the job or play its
  // converted output.
  EnableCommand(MainCommand::JobMenuSettings, Editable(row) || (played && jobs_[row]->state == JobState::Converted));
  EnableCommand(MainCommand::JobMenuRemove, row >= 0);
  EnableCommand(MainCommand::JobMenuOpenFolder, row >= 0);
}

}  // namespace zv::shell
