// The machine misbehaving under one task of a threaded run: a full disk at
// the start, in the middle and at the trailer, the output folder removed, the
// source cut short, a source that stalls. That task ends with an error that
// says what happened and leaves no file that looks finished; the run's other
// tasks convert as if nothing had happened.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "tests/encoder/CliRun.h"
#include "tests/encoder/EncoderTestSupport.h"
#include "tests/encoder/LivePipe.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Probe.h"

using namespace zv::engine;

namespace {

namespace fs = std::filesystem;

// A small file system of its own for the failing task's output (needs root).
class SmallDisk {
 public:
  SmallDisk(const std::string& path, size_t bytes) : path_(path) {
    fs::create_directories(path);
    mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// Top-level box sizes of an MP4 file: where its index (moov) starts and ends.
std::pair<size_t, size_t> IndexBounds(const std::string& path) {
  const std::string data = zvtest::ReadFile(path);
  size_t offset = 0;
  while (offset + 8 <= data.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + offset);
    const size_t size = size_t(p[0]) << 24 | size_t(p[1]) << 16 | size_t(p[2]) << 8 | p[3];
    if (size < 8) break;
    if (data.compare(offset + 4, 4, "moov") == 0) return {offset, offset + size};
    offset += size;
  }
  return {0, 0};
}

class FaultTest : public zvtest::EncoderTest {
 protected:
  // Two healthy tasks around the failing one. inputOptions "-re" reads the
  // source at its own pace, so the run is still going when the fault comes.
  void AddRun(const std::string& failingInput, const std::string& failingOutput, const std::string& options,
              const std::string& inputOptions = "") {
    ASSERT_EQ(AddConversion("audio.mp3", "-c:a mp2", "first.mp2"), 0) << encoder.LastErrMsg();
    InputOptions input;
    input.options = inputOptions;
    const int task = encoder.AddTask(failingInput, &input);
    ASSERT_EQ(task, 1) << encoder.LastErrMsg();
    OutputOptions output;
    output.options = options;
    ASSERT_GE(encoder.SetOutput(task, failingOutput, &output), 0) << encoder.LastErrMsg();
    ASSERT_EQ(AddConversion("av_3s.mkv", "-c:v mpeg4 -c:a mp2", "third.mkv"), 2) << encoder.LastErrMsg();
  }

  // Runs, then checks the failing task's report and the other two outputs.
  // A failed task leaves nothing under its output name, unless keepsPart (a
  // live source keeps what came before the stall).
  void RunAndCheck(const std::string& failingOutput, const std::string& expectedText, bool keepsPart = false) {
    encoder.StartRun(2);
    ASSERT_TRUE(WaitForEndOfRun());
    for (const zvtest::TerminateRecord& report : TerminateReports()) {
      const TerminateInfo& info = report.info;
      if (info.taskIndex == 1) {
        EXPECT_FALSE(info.finished);
        EXPECT_TRUE(info.exception);
        EXPECT_NE(info.exceptionMsg.find(expectedText), std::string::npos) << "[" << info.exceptionMsg << "]";
      } else if (info.taskIndex >= 0) {
        EXPECT_TRUE(info.finished) << info.taskIndex << ": " << info.exceptionMsg;
      }
    }
    if (keepsPart)
      EXPECT_GT(zvtest::Probe(failingOutput).Duration(), 0.5);
    else
      EXPECT_FALSE(fs::exists(failingOutput)) << "a failed task left a file under its output name";
    EXPECT_NEAR(zvtest::Probe(dir / "first.mp2").Duration(), 5.0, 0.1);
    EXPECT_NEAR(zvtest::Probe(dir / "third.mkv").Duration(), 3.0, 0.1);
  }

  // Calls action once the failing task has reported progress.
  void WhenTaskRuns(std::function<void()> action) {
    encoder.onProgress = [this, action, done = std::make_shared<bool>(false)](TaskRunner*, ProgressInfo* info) {
      if (info->taskIndex == 1 && info->currentTime > 0 && !*done) {
        *done = true;
        action();
      }
    };
  }
};

TEST_F(FaultTest, AFullDiskEndsTheTaskWhereverItHappens) {
  // The failing task's output alone would be 2.9 MB of video and audio.
  const std::string source = zvtest::Fixture("av_640x480_25.mp4");
  const std::string reference = dir / "reference.mp4";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + source + "' -c copy '" + reference + "'").c_str()), 0);
  const auto [indexStart, indexEnd] = IndexBounds(reference);
  ASSERT_GT(indexEnd, indexStart);
  // Room for everything before the index but not for the index itself.
  const size_t beforeTrailer = (indexStart + (indexEnd - indexStart) / 2) / 4096 * 4096;
  ASSERT_GT(beforeTrailer, indexStart);
  struct Case {
    const char* name;
    size_t room;
    const char* extension;
    const char* extraOptions;
  };
  // A header bigger than the room: an attachment of 1 MB.
  const std::string blob = dir / "blob.bin";
  std::ofstream(blob, std::ios::binary) << std::string(1000000, 'x');
  const Case cases[] = {
      {"header", 512 * 1024, ".mkv", " -attach BLOB -metadata:s:t mimetype=application/octet-stream"},
      {"middle", 1024 * 1024, ".mkv", ""},
      {"trailer", beforeTrailer, ".mp4", ""},
  };
  // A full disk is a small file system of its own, which needs root; a file
  // size limit on the process fails the same writes with another message.
  // The healthy tasks' outputs stay under every limit.
  for (const bool smallDisk : {true, false}) {
    if (smallDisk && geteuid() != 0) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (smallDisk ? " on a small disk" : " under a file size limit"));
      encoder.ClearTasks();
      terminates.clear();
      const std::string folder = dir / (std::string(smallDisk ? "disk-" : "limit-") + c.name);
      std::optional<SmallDisk> disk;
      if (smallDisk) {
        disk.emplace(folder, c.room);
        ASSERT_TRUE(disk->Mounted());
      } else {
        fs::create_directories(folder);
      }
      std::string options = std::string("-c copy") + c.extraOptions;
      if (const size_t at = options.find("BLOB"); at != std::string::npos) options.replace(at, 4, blob);
      const std::string output = folder + "/out" + c.extension;
      AddRun(source, output, options);
      if (smallDisk) {
        RunAndCheck(output, "No space left on device");
      } else {
        zvtest::FileSizeLimit limit(c.room);
        RunAndCheck(output, "File too large");
      }
      fs::remove(dir / "first.mp2");
      fs::remove(dir / "third.mkv");
    }
  }
}

TEST_F(FaultTest, RemovingTheOutputFolderEndsTheTask) {
  const std::string folder = dir / "going";
  fs::create_directories(folder);
  const std::string output = folder + "/out.mkv";
  AddRun(zvtest::Fixture("av_640x480_25.mp4"), output, "-c:v mpeg4 -c:a mp2", "-re");
  WhenTaskRuns([folder] { fs::remove_all(folder); });
  RunAndCheck(output, "No such file or directory");
}

TEST_F(FaultTest, ASourceCutShortWhileReadEndsTheTask) {
  const std::string source = dir / "source.mkv";
  fs::copy_file(zvtest::Fixture("av_6s.mkv"), source);
  const std::string output = dir / "cut.mkv";
  AddRun(source, output, "-c:v mpeg4 -c:a mp2", "-re");
  const auto size = fs::file_size(source);
  WhenTaskRuns([source, size] { fs::resize_file(source, size / 3); });
  RunAndCheck(output, "source.mkv");
}

TEST_F(FaultTest, ASourceThatStallsEndsTheTaskAtTheReadTimeOut) {
  zvtest::LivePipe pipe(dir.Path().string());
  ASSERT_TRUE(pipe.Ok());
  encoder.readTimeout = 1000;
  const std::string output = dir / "stalled.mkv";
  AddRun(pipe.Path(), output, "-c:v mpeg4");
  RunAndCheck(output, "read time-out", true);
}

}  // namespace
