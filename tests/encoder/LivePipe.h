// A live source that stalls: a named pipe that gives the first bytes of a
// 10 s MPEG-TS clip and then nothing while it stays open, until released.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/encoder/CliRun.h"  // ReadFile

namespace zvtest {

class LivePipe {
 public:
  // Makes folder/live.ts (the pipe) from folder/source.ts; Ok() says whether both exist.
  explicit LivePipe(const std::string& folder) : path_(folder + "/live.ts") {
    const std::string source = folder + "/source.ts";
    ok_ = std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=10 -c:v mpeg2video "
                       "-f mpegts '" + source + "'").c_str()) == 0 &&
          mkfifo(path_.c_str(), 0600) == 0;
    if (!ok_) return;
    // Never blocks, so that Release ends the writer whether or not a reader came.
    writer_ = std::thread([this, data = ReadFile(source).substr(0, 150000)] {
      int fd = -1;
      while (!released_ && (fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK)) < 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      for (size_t done = 0; fd >= 0 && done < data.size() && !released_;) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n > 0)
          done += static_cast<size_t>(n);
        else if (errno == EAGAIN)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        else
          break;
      }
      while (!released_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (fd >= 0) close(fd);
    });
  }
  ~LivePipe() { Release(); }
  LivePipe(const LivePipe&) = delete;
  LivePipe& operator=(const LivePipe&) = delete;

  bool Ok() const { return ok_; }
  const std::string& Path() const { return path_; }
  // Closes the pipe.
  void Release() {
    released_ = true;
    if (writer_.joinable()) writer_.join();
  }

 private:
  std::string path_;
  bool ok_ = false;
  std::atomic<bool> released_{false};
  std::thread writer_;
};

}  // namespace zvtest
