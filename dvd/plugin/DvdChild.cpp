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
#include "dvd/plugin/DvdChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace zv::dvd::plugin {
namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The child, killed and reaped however the parent leaves.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (pid_ <= 0) return;
    Kill();
    Wait(nullptr);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  void Kill() { ::kill(pid_, SIGKILL); }
  // False when the child cannot be waited for (the program lets its
  // children be reaped by the system).
  bool Wait(int* givenStatus) {
    int status = 0;
    pid_t got;
    do got = ::waitpid(pid_, &status, 0);
    while (got < 0 && errno == EINTR);
    pid_ = 0;
    if (givenStatus) *givenStatus = status;
    return got > 0;
  }

 private:
  pid_t pid_;
};

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

[[noreturn]] void RunChild(int fd, const std::function<std::string()>& work) {
  // Ctrl+C and the like end the child with the program, whatever handlers
  // the program installed.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(sig, SIG_DFL);
  int status = 1;
  try {
    status = WriteAll(fd, work()) ? 0 : 1;
  } catch (...) {
  }
  ::_exit(status);
}

// Everything the child writes until it closes its end; false when the time
// is up first.
bool ReadAnswer(int fd, int maxSeconds, std::string& answer) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(maxSeconds);
  char buffer[65536];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno != EINTR) return true;
    if (polled <= 0) continue;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return true;
    answer.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace

ChildAnswer RunInChild(const std::function<std::string()>& work, int maxSeconds) {
  ChildAnswer answer;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    answer.failure = std::string("cannot start: ") + std::strerror(errno);
    return answer;
  }
  Fd readEnd(fds[0]), writeEnd(fds[1]);
  const pid_t pid = ::fork();
  if (pid < 0) {
    answer.failure = std::string("cannot start: ") + std::strerror(errno);
    return answer;
  }
  if (pid == 0) RunChild(writeEnd.Get(), work);
  Child child(pid);
  writeEnd.Close();
  if (!ReadAnswer(readEnd.Get(), maxSeconds, answer.bytes)) {
    child.Kill();
    answer.bytes.clear();
    answer.failure = "gave no answer in " + std::to_string(maxSeconds) + " s";
    return answer;
  }
  int status = 0;
  if (!child.Wait(&status)) {
    // No status to be had: the answer speaks for itself.
    answer.ok = true;
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    answer.ok = true;
  } else if (WIFSIGNALED(status)) {
    const char* name = sigdescr_np(WTERMSIG(status));
    answer.failure = "crashed (signal " + std::to_string(WTERMSIG(status)) + ", " + (name ? name : "unknown") + ")";
  } else {
    answer.failure = "ended with status " + std::to_string(WEXITSTATUS(status));
  }
  if (!answer.ok) answer.bytes.clear();
  return answer;
}

}  // namespace zv::dvd::plugin
