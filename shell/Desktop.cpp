/*
 * Starts other programs without waiting for them to finish, and hands files, folders and addresses
 * to the desktop through them. StartDetached resolves the program first, then forks twice and
 * learns over a pipe whether the exec worked. OpenPath and OpenURL are thin calls to it, while
 * ShowItem tries the session bus with a FileUri address and falls back to opening the parent
 * folder.
 */
#include "shell/Desktop.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "shell/DBus.h"

namespace zv::shell {
namespace {

std::string FindProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0 ? program : "";
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    // An empty PATH entry means the current folder. With "/usr/bin:" the loop runs once more at
    // start 9, equal to the size, and tries ".".
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    const std::string candidate = dir + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace

bool StartDetached(const std::string& givenProgram, const std::vector<std::string>& givenArgs) {
  // Everything the children need is prepared before fork: between fork and
  // exec only async-signal-safe calls are allowed.
  const std::string program = FindProgram(givenProgram);
  if (program.empty()) return false;
  std::vector<std::string> args{program};
  args.insert(args.end(), givenArgs.begin(), givenArgs.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of args, so args must not change from here until execv.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return false;
  const pid_t child = fork();
  if (child < 0) {
    close(ready[0]);
    close(ready[1]);
    return false;
  }
  if (child == 0) {
    // The grandchild is adopted by init when the child ends at once.
    setsid();
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
      execv(program.c_str(), argv.data());
      const char failed = 1;
      (void)!write(ready[1], &failed, 1);
      _exit(127);
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  // The parent must drop its own write end, or the read below would never see end of file.
  close(ready[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The write end closes on a successful exec (close-on-exec) and carries a
  // byte when exec failed.
  char failed = 0;
  ssize_t got;
  while ((got = read(ready[0], &failed, 1)) < 0 && errno == EINTR) {
  }
  close(ready[0]);
  // Both checks are needed: if the second fork fails, the pipe also closes without a byte, and
  // only the exit status 1 tells.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

std::string FileUri(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string uri = "file://";
  // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 127. A space (0x20) becomes
  // "%20".
  for (unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

void LinuxDesktop::OpenPath(const std::string& path) { StartDetached("xdg-open", {path}); }

void LinuxDesktop::OpenURL(const std::string& url) { StartDetached("xdg-open", {url}); }

void LinuxDesktop::ShowItem(const std::string& file) {
  if (SessionBus bus; bus.Open() && bus.ShowItems({FileUri(file)})) return;
  OpenPath(std::filesystem::path(file).parent_path().string());
}

}  // namespace zv::shell
