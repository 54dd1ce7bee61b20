// The forked child and its pipe.
//
// Why fork and not the spawn of a helper program: the DVD plug-in lives in
// several programs (the window, zentravo-cli, the test binaries) and is
// carried into a private folder; a helper would have to be carried beside it
// and found again, while a fork needs nothing on disk. The child of a
// threaded program may rely only on what glibc keeps usable after fork
// (malloc, plain system calls): the work must touch no lock, stream or
// toolkit state of the parent's, and the child leaves with _exit, running no
// exit handler of the parent's. A child stuck all the same (on a lock another
// thread held at the fork, on a drive that never answers) is killed when its
// time is up.
#include "DvdChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace zvdvd {
namespace {

class TFd {
 public:
  explicit TFd(int AFd = -1) : FFd(AFd) {}
  ~TFd() { Close(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  void Close() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
  }

 private:
  int FFd;
};

// The child, killed and reaped however the parent leaves.
class TChild {
 public:
  explicit TChild(pid_t APid) : FPid(APid) {}
  ~TChild() {
    if (FPid <= 0) return;
    Kill();
    Wait(nullptr);
  }
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;
  void Kill() { ::kill(FPid, SIGKILL); }
  // False when the child cannot be waited for (the program lets its
  // children be reaped by the system).
  bool Wait(int* AStatus) {
    int status = 0;
    pid_t got;
    do got = ::waitpid(FPid, &status, 0);
    while (got < 0 && errno == EINTR);
    FPid = 0;
    if (AStatus) *AStatus = status;
    return got > 0;
  }

 private:
  pid_t FPid;
};

bool WriteAll(int AFd, const std::string& ABytes) {
  size_t done = 0;
  while (done < ABytes.size()) {
    const ssize_t written = ::write(AFd, ABytes.data() + done, ABytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

[[noreturn]] void RunChild(int AFd, const std::function<std::string()>& AWork) {
  // Ctrl+C and the like end the child with the program, whatever handlers
  // the program installed.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(sig, SIG_DFL);
  int status = 1;
  try {
    status = WriteAll(AFd, AWork()) ? 0 : 1;
  } catch (...) {
  }
  ::_exit(status);
}

// Everything the child writes until it closes its end; false when the time
// is up first.
bool ReadAnswer(int AFd, int AMaxSeconds, std::string& AAnswer) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(AMaxSeconds);
  char buffer[65536];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd ready{AFd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno != EINTR) return true;
    if (polled <= 0) continue;
    const ssize_t got = ::read(AFd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return true;
    AAnswer.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace

TChildAnswer RunInChild(const std::function<std::string()>& AWork, int AMaxSeconds) {
  TChildAnswer answer;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    answer.Failure = std::string("cannot start: ") + std::strerror(errno);
    return answer;
  }
  TFd readEnd(fds[0]), writeEnd(fds[1]);
  const pid_t pid = ::fork();
  if (pid < 0) {
    answer.Failure = std::string("cannot start: ") + std::strerror(errno);
    return answer;
  }
  if (pid == 0) RunChild(writeEnd.Get(), AWork);
  TChild child(pid);
  writeEnd.Close();
  if (!ReadAnswer(readEnd.Get(), AMaxSeconds, answer.Bytes)) {
    child.Kill();
    answer.Bytes.clear();
    answer.Failure = "gave no answer in " + std::to_string(AMaxSeconds) + " s";
    return answer;
  }
  int status = 0;
  if (!child.Wait(&status)) {
    // No status to be had: the answer speaks for itself.
    answer.Ok = true;
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    answer.Ok = true;
  } else if (WIFSIGNALED(status)) {
    const char* name = sigdescr_np(WTERMSIG(status));
    answer.Failure = "crashed (signal " + std::to_string(WTERMSIG(status)) + ", " + (name ? name : "unknown") + ")";
  } else {
    answer.Failure = "ended with status " + std::to_string(WEXITSTATUS(status));
  }
  if (!answer.Ok) answer.Bytes.clear();
  return answer;
}

}  // namespace zvdvd
