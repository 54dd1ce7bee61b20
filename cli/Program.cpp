/*
 * Starts a program with fork and execvp and gathers its standard output and standard error through
 * two pipes until both are closed. The child's setup sits between fork and exec, while the parent
 * drains the pipes and then waits for the exit status. Failures are reported in the ProgramResult,
 * whose Why() turns them into words.
 */
#include "cli/Program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace zv::cli {
namespace {

struct Pipe {
  // -1 marks an end that is closed or was not opened, so Close and the destructor cannot close one
  // descriptor twice.
  int ends[2] = {-1, -1};
  ~Pipe() {
    for (int end : ends)
      if (end >= 0) close(end);
  }
  void Close(int which) {
    if (ends[which] >= 0) close(ends[which]);
    ends[which] = -1;
  }
};

}  // namespace

std::string ProgramResult::Why() const {
  const std::string line = errors.substr(0, errors.find('\n'));
  if (!line.empty()) return line;
  if (status == 127) return "it could not be started";
  return status > 128 ? "it was killed by signal " + std::to_string(status - 128)
                      : "it ended with status " + std::to_string(status);
}

ProgramResult RunProgram(const std::vector<std::string>& argv) {
  ProgramResult result;
  Pipe out, err;
  // An early return leaves status at -1, and the Pipe destructors close whatever was opened.
  if (argv.empty() || pipe2(out.ends, O_CLOEXEC) != 0 || pipe2(err.ends, O_CLOEXEC) != 0) return result;
  std::vector<char*> words;
  for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);
  // Made before the fork: the child of a threaded process may not allocate.
  const std::string cannotRun = argv[0] + ": cannot be run\n";
  const pid_t child = fork();
  if (child < 0) return result;
  if (child == 0) {
    const int input = open("/dev/null", O_RDONLY);
    if (input >= 0) dup2(input, STDIN_FILENO);
    dup2(out.ends[1], STDOUT_FILENO);
    dup2(err.ends[1], STDERR_FILENO);
    // Our Ctrl+C is ours to answer: the commands we run finish their word.
    signal(SIGINT, SIG_IGN);
    execvp(words[0], words.data());
    (void)!write(STDERR_FILENO, cannotRun.data(), cannotRun.size());
    // _exit skips the exit handlers and stream buffers copied from the parent.
    _exit(127);
  }
  // While the parent holds a write end, read would not report the end of the output.
  out.Close(1);
  err.Close(1);
  pollfd fds[2] = {{out.ends[0], POLLIN, 0}, {err.ends[0], POLLIN, 0}};
  std::string* texts[2] = {&result.output, &result.errors};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Both pipes are drained together: a child blocked on a full error pipe would not close its
    // output.
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t got = read(fds[k].fd, buffer, sizeof buffer);
      if (got > 0) {
        texts[k]->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // poll ignores negative descriptors, so a finished pipe drops out.
        fds[k].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace zv::cli
