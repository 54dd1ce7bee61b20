// The window's queue file: what a window that did not end normally left is
// offered at the next start and comes back with every setting; a normal
// close, finished jobs and a refusal offer nothing; a damaged file is kept
// aside and the window starts empty; the console program never writes one.
#include <sys/stat.h>

#include <fstream>

#include "shell/QueueFile.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/ProgramRun.h"

namespace {

using zv::shell::ConversionJob;
using zv::shell::JobState;
using zv::shell::StoredJob;
using zv::shell::StoredQueue;
using zvtest::Fixture;

// Every member a job runs with, as text, named; listed here by hand so that
// a member the file forgets shows.
std::vector<std::pair<std::string, std::string>> Settings(const ConversionJob& job) {
  // 17 significant digits tell any two different doubles apart, so an aspect such as 4/3 that lost
  // its last bit in the file shows as a different text.
  auto text = [](const auto& value) {
    std::ostringstream out;
    out.precision(17);
    out << value;
    return out.str();
  };
  std::string sources;
  // A "|" closes each source, so a changed order or number of sources changes the text as well.
  for (const std::string& source : job.sources) sources += source + "|";
  const auto& in = job.inputOptions;
  const auto& out = job.outputOptions;
  // The job's state and its reason are left out on purpose: a restore resets both, and the tests
  // check them on their own. The names let a failed comparison say which member differs.
  return {{"in.fileName", in.fileName},
          {"in.options", in.options},
          {"in.presets", in.presets},
          {"in.reserved", text(in.reserved1) + "," + text(in.reserved2)},
          {"out.fileName", out.fileName},
          {"out.options", out.options},
          {"out.presets", out.presets},
          {"out.hooks", text(out.audioHook) + text(out.videoInputHook) + text(out.videoOutputHook) +
                            text(out.frameInputHook) + text(out.frameOutputHook) + "/" + text(out.videoHookBitsPixel)},
          {"out.join", text(out.join)},
          {"out.reserved", text(out.reserved1) + "," + text(out.reserved2)},
          {"videoBitrate", text(job.videoBitrate)},
          {"frameSize", job.frameSize},
          {"frameRate", job.frameRate},
          {"videoCodec", job.videoCodec},
          {"aspectIndex", job.aspectIndex},
          {"videoTag", job.videoTag},
          {"presetFile", job.presetFile},
          {"normIndex", job.normIndex},
          {"audioCodec", job.audioCodec},
          {"sampleRate", job.sampleRate},
          {"channels", job.channels},
          {"audioBitrate", text(job.audioBitrate)},
          {"disableAudio", job.disableAudio},
          {"volume", text(job.volume)},
          {"outputFormat", job.outputFormat},
          {"sources", sources},
          {"joined", text(job.joined)},
          {"duration", text(job.duration)},
          {"size", text(job.size)},
          {"size.wh", text(job.width) + "x" + text(job.height)},
          {"source.wh", text(job.sourceWidth) + "x" + text(job.sourceHeight)},
          {"keepAspect", text(job.keepAspect)},
          {"extraOptions", job.extraOptions},
          {"quality", job.quality},
          {"profileGroup", job.profileGroup},
          {"extension", job.extension},
          {"level", job.level},
          {"isDVD", text(job.isDVD)},
          {"dvd", job.dvdSourceName + "|" + job.dvdVolumeName},
          {"profileTitle", job.profileTitle},
          {"outputPath", job.outputPath},
          {"adjustVolume", text(job.adjustVolume)},
          {"aspects", text(job.sourceAspect) + "," + text(job.targetAspect)}};
}

class QueueFileTest : public zvtest::MainTest {
 protected:
  // The path lies in the test's own scratch folder, in subfolders that do not exist yet, so no
  // test touches the queue of the user running it.
  QueueFileTest() { queueFile = scratch / "state/zentravo/queue.json"; }

  // The window as a killed one leaves it: no close.
  void Kill() { main.reset(); }
  // The next start, in a fresh window; answer: the user's to the offer.
  void Restart(bool answer = true) {
    // The controller goes before the view is replaced, and the answer is set before Create()
    // because the offer is made while the window starts.
    main.reset();
    view = zvtest::FakeMainView();
    view.answer = answer;
    Create();
  }
  void WriteQueue(const StoredQueue& queue) {
    // A test may write the queue before any window has run, so the folders may still be missing.
    std::filesystem::create_directories(std::filesystem::path(queueFile).parent_path());
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before a window opens the file.
    std::ofstream(queueFile) << zv::shell::QueueText(queue);
  }
  StoredQueue ReadQueue() {
    std::ifstream file(queueFile);
    std::stringstream text;
    text << file.rdbuf();
    std::string fault;
    std::optional<StoredQueue> queue = zv::shell::ParseQueueText(text.str(), fault);
    EXPECT_TRUE(queue) << fault;
    // A file that cannot be parsed has already failed the expectation above. The empty queue lets
    // the test go on without reading a value that is not there.
    return queue.value_or(StoredQueue{});
  }
};

// Jobs as the dialog makes them, each member given a value of its own.
StoredJob FileJobWithExtraOptions(const std::string& source, const std::string& output) {
  // After the job come the icon number and the row's texts for file, total time and size. They are
  // stored beside the job and have to come back in the grid unchanged.
  StoredJob stored{{}, 0, " av_640x480_25.mp4", "00:00:10", "1.2 MB"};
  ConversionJob& job = stored.job;
  job.inputOptions = {source, "-ss 1", "in preset", 3, 4};
  // Neighbouring flags differ and the reserved numbers run 3, 4, 5, 6 over both structures, so two
  // members swapped in writing or reading would show.
  job.outputOptions = {output, "-c:v mpeg4 -b:v 900k", "out preset", true, false, true, 32, false, true, false, 5, 6};
  job.videoBitrate = 900;
  job.frameSize = "320x240";
  job.frameRate = "24";
  job.videoCodec = "mpeg4";
  job.aspectIndex = "2";
  job.videoTag = "xvid";
  job.presetFile = "libx264-fast";
  job.normIndex = "1";
  job.audioCodec = "aac";
  job.sampleRate = "44100";
  job.channels = "1";
  job.audioBitrate = 96;
  job.volume = 300;
  job.outputFormat = "mp4";
  job.sources = {source};
  job.duration = 10'000'000;
  job.width = 320;
  job.height = 240;
  job.sourceWidth = 640;
  job.sourceHeight = 480;
  job.keepAspect = true;
  // Quotes, backslashes and letters beyond ASCII have to survive the escaping of the JSON text in
  // both directions.
  job.extraOptions = "-metadata title=\"Ünïcode \\\"quoted\\\"\" -g 12";
  job.quality = "High";
  job.profileGroup = "video";
  job.extension = ".mp4";
  job.level = "30";
  job.profileTitle = "MPEG-4 Movie (*.mp4)";
  job.outputPath = output;
  job.adjustVolume = true;
  // Neither ratio has an exact binary value, so they test whether the file keeps a double to its
  // last digit.
  job.sourceAspect = 4.0 / 3.0;
  job.targetAspect = 16.0 / 9.0;
  return stored;
}

// A job of several sources without an output path, left in the middle of its conversion. Its size,
// 20,971,520 bytes, is 20 * 1,048,576, matching the row's "20.0 MB".
StoredJob JoinedDvdJob(const std::string& folder) {
  StoredJob stored{{}, 2, " " + folder, "00:00:12", "20.0 MB"};
  ConversionJob& job = stored.job;
  job.sources = {"opendvd:" + folder + ":1", "opendvd:" + folder + ":2"};
  job.inputOptions = {job.sources[0], "", "", 0, 0};
  job.outputOptions = {"", "-f dvd -c:v mpeg2video -b:v 6000k", "", false, false, false, 24, false, false, true, 0, 0};
  job.joined = true;
  job.isDVD = true;
  job.dvdSourceName = folder;
  job.dvdVolumeName = "MY/VOLUME";
  job.duration = 12'000'000;
  job.size = 20'971'520;
  job.outputFormat = "dvd";
  job.normIndex = "0";
  job.extension = ".mpg";
  job.profileTitle = "DVD NTSC Movie (*.mpg)";
  job.profileGroup = "dvd";
  // The state of a job whose window was killed during the run. It has to come back as waiting, not
  // as converting.
  job.state = JobState::Converting;
  return stored;
}

StoredJob AudioOnlyJob(const std::string& source) {
  StoredJob stored{{}, 1, " audio.mp3", "00:00:05", "80.1 KB"};
  ConversionJob& job = stored.job;
  job.inputOptions = {source, "", "", 0, 0};
  job.outputOptions = {"", "-vn -c:a libmp3lame -b:a 192k", "", true, false, false, 24, false, false, false, 0, 0};
  job.audioCodec = "libmp3lame";
  job.audioBitrate = 192;
  job.disableAudio = "";
  job.sampleRate = "48000";
  job.channels = "2";
  job.outputFormat = "mp3";
  job.extension = ".mp3";
  job.profileTitle = "MP3 Audio (*.mp3)";
  job.profileGroup = "audio";
  job.duration = 5'000'000;
  // A failed job is unfinished work too. It is offered again, and its old reason must be gone
  // after the restore.
  job.state = JobState::Failed;
  job.statusReason = "it failed";
  return stored;
}

// Writes a queue file by hand with four jobs, one of them converted, and starts a window on it.
// The three others must come back whole, and must be in the file again after another kill.
TEST_F(QueueFileTest, AKilledWindowsJobsComeBackWithEverySettingAndTheirRows) {
  StoredQueue left;
  left.endedNormally = false;
  // A name that is no UTF-8 is a file name all the same.
  const std::string latin = scratch / "caf\xe9.mp4";
  std::filesystem::copy_file(Fixture("av_640x480_25.mp4"), latin);
  left.jobs = {FileJobWithExtraOptions(latin, OutFolder() + "caf\xe9.mp4"), JoinedDvdJob(scratch / "DISC"),
               AudioOnlyJob(Fixture("audio.mp3"))};
  StoredJob converted = AudioOnlyJob(Fixture("audio.mp3"));
  // The only difference from the job before it that matters here is the state, which alone decides
  // that it is not offered.
  converted.job.state = JobState::Converted;
  left.jobs.push_back(converted);
  WriteQueue(left);

  Create();
  ASSERT_EQ(view.questions.size(), 1u);
  EXPECT_EQ(view.questions[0], "The last session ended before its list was converted. Restore 3 unfinished jobs?");
  ASSERT_EQ(main->Jobs().size(), 3u) << "the converted job stays finished";
  for (size_t i = 0; i < 3; ++i) {
    const ConversionJob& job = *main->Jobs()[i];
    // Compares every listed member at once; a difference names the member and shows both values.
    EXPECT_EQ(Settings(job), Settings(left.jobs[i].job)) << "job " << i;
    EXPECT_EQ(job.state, JobState::Waiting);
    EXPECT_EQ(job.statusReason, "");
    EXPECT_EQ(view.Text(static_cast<int>(i), zv::shell::GridColumn::Status), "0");
    EXPECT_EQ(view.Text(static_cast<int>(i), zv::shell::GridColumn::FileIcon), std::to_string(left.jobs[i].icon));
    EXPECT_EQ(view.Text(static_cast<int>(i), zv::shell::GridColumn::File), left.jobs[i].fileText);
    EXPECT_EQ(view.Text(static_cast<int>(i), zv::shell::GridColumn::TotalTime), left.jobs[i].totalTime);
    EXPECT_EQ(view.Text(static_cast<int>(i), zv::shell::GridColumn::FileSize), left.jobs[i].fileSize);
  }
  EXPECT_TRUE(main->CommandEnabled(zv::shell::MainCommand::Convert));

  // Saved again at once: a second kill offers the same jobs, now waiting.
  Kill();
  // Read only after the window is gone, so this is what the next start would find, not something
  // written at a close.
  const StoredQueue again = ReadQueue();
  EXPECT_FALSE(again.endedNormally);
  ASSERT_EQ(again.jobs.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Settings(again.jobs[i].job), Settings(left.jobs[i].job)) << "job " << i;
    EXPECT_EQ(again.jobs[i].job.state, JobState::Waiting);
  }
  struct stat folder {};
  ASSERT_EQ(stat(std::filesystem::path(queueFile).parent_path().c_str(), &folder), 0);
  // WriteQueue made this folder with the permissions the umask left, so it is the window that has
  // to narrow them to the owner alone.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

// The window's own saves as the user works: add, edit state, remove, clear,
// close, each seen by the next start.
TEST_F(QueueFileTest, WhatTheNextStartOffers) {
  Create();
  EXPECT_TRUE(view.questions.empty()) << "nothing to offer at a first start";
  Add({Fixture("audio.mp3")});
  Add({Fixture("av_640x480_25.mp4")}, "MPEG-4 Movie (*.mp4)");
  ASSERT_EQ(main->Jobs().size(), 2u);
  // Kept for comparison much further down, where the same file is added again with the same
  // profile and comes back from the queue file.
  const auto added = Settings(*main->Jobs()[1]);

  // Killed with two jobs: both offered; a refusal keeps the window empty
  // and offers them no more.
  Kill();
  // Refusing is an answer for good: the question is asked once here, and the start after it finds
  // nothing to ask about.
  Restart(false);
  EXPECT_EQ(view.questions.size(), 1u);
  EXPECT_TRUE(main->Jobs().empty());
  Restart();
  EXPECT_TRUE(view.questions.empty());

  // Converted jobs are no unfinished work.
  Add({Fixture("audio.mp3")});
  ASSERT_TRUE(Convert());
  ASSERT_EQ(main->Jobs()[0]->state, JobState::Converted);
  // The window is dropped without a close, so only the converted state of its job can keep the
  // question away.
  Restart();
  EXPECT_TRUE(view.questions.empty());

  // A removed job is gone from the file, an added one is in it.
  Add({Fixture("audio.mp3")});
  Add({Fixture("av_640x480_25.mp4")}, "MPEG-4 Movie (*.mp4)");
  // Row 0 is the audio file. What comes back must therefore be the video job, which the comparison
  // with the settings kept earlier proves.
  view.selected = {0};
  main->RemoveSelectedJob();
  Restart();
  ASSERT_EQ(view.questions.size(), 1u);
  // With a single job the question uses its own wording, without a number.
  EXPECT_NE(view.questions[0].find("Restore the unfinished job?"), std::string::npos) << view.questions[0];
  ASSERT_EQ(main->Jobs().size(), 1u);
  EXPECT_EQ(Settings(*main->Jobs()[0]), added);

  // Clear All empties the file.
  main->ClearAll();
  Restart();
  EXPECT_TRUE(view.questions.empty());

  // A normal close keeps today's end: nothing offered.
  Add({Fixture("audio.mp3")});
  main->Close();
  Restart();
  EXPECT_TRUE(view.questions.empty());
  EXPECT_TRUE(main->Jobs().empty());

  // A quit signal's close is no normal end.
  Add({Fixture("audio.mp3")});
  // Has to come before Close(), which would otherwise record a normal end and leave nothing to
  // offer, as the block above shows.
  main->OfferQueueAtNextStart();
  main->Close();
  Restart();
  EXPECT_EQ(view.questions.size(), 1u);
}

// The killed run's partial file goes; the job writes its output again under
// the name it was given, though the output folder changed meanwhile.
TEST_F(QueueFileTest, ARestoredJobRemovesTheLeftoverAndWritesItsOwnName) {
  const std::string given = scratch / "given";
  std::filesystem::create_directories(given);
  // The name of a partial output: a dot, the output's name, eight random characters and ".zvpart".
  // The restore has to find it from the job's output path.
  const std::string leftover = given + "/.audio.mp3.AbCdEfGh.zvpart";
  std::ofstream(leftover) << "half a file";
  Create();
  Add({Fixture("audio.mp3")});
  // Takes a real job as the window saved it and changes only the state and the path, so the rest
  // of the job is fit to be converted.
  StoredQueue left = ReadQueue();
  ASSERT_EQ(left.jobs.size(), 1u);
  left.endedNormally = false;
  left.jobs[0].job.state = JobState::Converting;
  left.jobs[0].job.outputPath = given + "/audio.mp3";
  // The first window must be gone before the file is written, or a save of its own could replace
  // what the test prepares.
  main.reset();
  WriteQueue(left);

  view = zvtest::FakeMainView();
  Create();
  ASSERT_EQ(main->Jobs().size(), 1u);
  // Checked before the conversion starts, so it is the restore that removed the partial file and
  // not the new run.
  EXPECT_FALSE(std::filesystem::exists(leftover));
  ASSERT_TRUE(Convert());
  EXPECT_EQ(main->Jobs()[0]->state, JobState::Converted) << main->Jobs()[0]->statusReason;
  // The path is in the folder the job was given, not in the output folder this window is set to.
  EXPECT_EQ(main->Jobs()[0]->outputPath, given + "/audio.mp3");
  EXPECT_TRUE(std::filesystem::exists(given + "/audio.mp3"));
  for (const auto& entry : std::filesystem::directory_iterator(given))
    EXPECT_EQ(entry.path().filename(), "audio.mp3") << "left behind";
}

// Each case damages a good text in one way. The window must name the fault, keep the bytes under a
// new name, offer nothing, and then save a queue it can read again.
TEST_F(QueueFileTest, ADamagedFileIsKeptAsideAndTheWindowStartsEmpty) {
  StoredQueue good;
  good.endedNormally = false;
  good.jobs = {AudioOnlyJob(Fixture("audio.mp3"))};
  const std::string text = zv::shell::QueueText(good);
  auto replaced = [&text](const std::string& from, const std::string& to) {
    std::string changed = text;
    // Only the first match is changed. If the text is not found the expectation names it, so a
    // change of the file's format cannot quietly turn a damaged case into a good one.
    const size_t at = changed.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return changed.replace(at, from.size(), to);
  };
  // The fault is searched for inside the notice, so it may be just the telling part of the
  // sentence.
  const struct {
    const char* name;
    std::string content;
    std::string fault;
  } cases[] = {
      {"not JSON", "queue: [a.mp4]", "not JSON"},
      {"cut short", text.substr(0, text.size() / 2), "not JSON or is cut short"},
      {"another version", replaced("\"version\": 1", "\"version\": 7"), "version 7"},
      {"a text for a number", replaced("\"volume\": 256", "\"volume\": \"loud\""), "\"volume\" is not a whole number"},
      {"a missing member", replaced("\"sources\"", "\"source\""), "\"sources\" is missing"},
      {"an unknown state", replaced("\"Failed\"", "\"Half done\""), "\"state\" is no job state"},
      {"jobs that are no list", R"({"version": 1, "endedNormally": false, "jobs": {}})",
       "\"jobs\" is missing or not a list"},
  };
  for (const auto& damaged : cases) {
    SCOPED_TRACE(damaged.name);
    // The folder is emptied for each case, since the file set aside by the case before would push
    // this one on to the next number.
    std::filesystem::remove_all(scratch / "state");
    std::filesystem::create_directories(scratch / "state/zentravo");
    std::ofstream(queueFile) << damaged.content;
    // One kept aside already is never written over.
    std::ofstream(queueFile + ".damaged") << "older";
    main.reset();
    view = zvtest::FakeMainView();
    Create();
    EXPECT_TRUE(view.questions.empty());
    EXPECT_TRUE(main->Jobs().empty());
    ASSERT_EQ(view.notices.size(), 1u);
    EXPECT_NE(view.notices[0].find(damaged.fault), std::string::npos) << view.notices[0];
    // ".damaged" is taken by the older file, so the next name is ".damaged.1".
    EXPECT_NE(view.notices[0].find("kept as " + queueFile + ".damaged.1"), std::string::npos) << view.notices[0];
    EXPECT_EQ(view.Count("The queue file " + queueFile + " could not be read"), 1);
    std::ifstream aside(queueFile + ".damaged.1");
    std::stringstream kept;
    kept << aside.rdbuf();
    // The file set aside has to match the damaged one byte for byte, so that a user can still save
    // something from it.
    EXPECT_EQ(kept.str(), damaged.content);
    // The window works on with a good file of its own.
    Add({Fixture("audio.mp3")});
    EXPECT_EQ(ReadQueue().jobs.size(), 1u);
  }
}

// Two windows at once: the second neither offers the first one's jobs nor
// writes over its file.
TEST_F(QueueFileTest, ASecondWindowLeavesTheFirstOnesFileAlone) {
  Create();
  Add({Fixture("audio.mp3")});
  zvtest::FakeMainView otherView;
  zvtest::FakeSettingsView otherSettings;
  std::vector<std::string> otherTaskbar;
  zv::shell::MainServices services;
  services.tempFolder = scratch.Path().string();
  services.settingsFile = scratch / "other.ini";
  services.createTaskbar = [&otherTaskbar] { return std::make_unique<zvtest::FakeTaskbar>(otherTaskbar); };
  services.documentsFolder = [this] { return scratch / "docs"; };
  services.carryLibraries = false;
  // The same path as the first window's, which is still open and holds one job. The settings file
  // is a different one, so the queue is all they share.
  services.queueFile = queueFile;
  {
    // The block ends the second window completely before the file is read, so that anything it
    // might write at its close or after would be seen.
    zv::shell::MainController other(otherView, otherSettings, services);
    other.Show();
    otherView.ProcessPosted();
    EXPECT_TRUE(otherView.questions.empty());
    EXPECT_EQ(otherView.Count("Another window keeps its queue in " + queueFile), 1);
    other.Close();
  }
  const StoredQueue kept = ReadQueue();
  // Had the second window's normal close reached the file, this would be true and the first one's
  // job could no longer be offered.
  EXPECT_FALSE(kept.endedNormally);
  EXPECT_EQ(kept.jobs.size(), 1u);
}

TEST(QueueFilePlace, FollowsTheStateHome) {
  EXPECT_EQ(zv::shell::QueueFilePath("/state", "/home/u"), "/state/zentravo/queue.json");
  EXPECT_EQ(zv::shell::QueueFilePath("", "/home/u"), "/home/u/.local/state/zentravo/queue.json");
  // A state home that is not an absolute path counts as not set, as the XDG base directory rules
  // have it, and the home folder decides.
  EXPECT_EQ(zv::shell::QueueFilePath("relative", "/home/u"), "/home/u/.local/state/zentravo/queue.json");
}

TEST(QueueFileConsole, TheConsoleProgramKeepsNoQueue) {
  zvtest::ScratchDir dir("console-queue");
  std::filesystem::create_directories(dir / "home");
  std::filesystem::copy_file(Fixture("audio.mp3"), dir / "a.mp3");
  // HOME and XDG_STATE_HOME both point into the scratch folder, so either place the queue could go
  // to is seen by the test and the user's own is left alone.
  const zvtest::ProgramRun run = zvtest::RunProgram(
      "cd '" + dir.Path().string() + "' && HOME='" + (dir / "home") + "' XDG_STATE_HOME='" + (dir / "state") +
      "' TMPDIR='" + dir.Path().string() + "' '" ZV_CLI "' convert --profile 'MP3 Audio (*.mp3)' --out out a.mp3");
  // The conversion must have worked first, or the missing folders would prove nothing.
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_FALSE(std::filesystem::exists(dir / "state"));
  EXPECT_FALSE(std::filesystem::exists(dir / "home/.local/state"));
}

}  // namespace
