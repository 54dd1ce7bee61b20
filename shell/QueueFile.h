// The window's queue on disk, so that a window that was killed, crashed or
// ended with the session can offer its unfinished jobs at the next start:
// $XDG_STATE_HOME/zentravo/queue.json, a JSON text with a "version" member.
// Each job keeps its sources, every setting it runs with, its output name,
// its state and the row the grid showed; the file also says whether the
// window that wrote it ended normally. Only the desktop window keeps one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/Jobs.h"

namespace zv::shell {

inline constexpr int QueueFileVersion = 1;

struct StoredJob {
  ConversionJob job;
  // The row as the grid showed it: a restored row needs no probe of its source.
  int icon = 0;
  std::string fileText, totalTime, fileSize;
};

struct StoredQueue {
  bool endedNormally = true;
  std::vector<StoredJob> jobs;
};

std::string QueueText(const StoredQueue& queue);
// The queue a text holds, or nothing with fault set: not JSON, cut short,
// another version, a member missing or of another type.
std::optional<StoredQueue> ParseQueueText(const std::string& text, std::string& fault);

// stateHome/zentravo/queue.json; stateHome counts only when absolute, else
// home/.local/state.
std::string QueueFilePath(const std::string& stateHome, const std::string& home);
// The same from the environment and the password database.
std::string QueueFilePath();

class QueueFile {
 public:
  explicit QueueFile(std::string path) : path_(std::move(path)) {}
  ~QueueFile();
  QueueFile(const QueueFile&) = delete;
  QueueFile& operator=(const QueueFile&) = delete;
  const std::string& Path() const { return path_; }

  // Makes the folder (private) and takes the file for this process while it
  // lives; false with problem set when it cannot, or another window holds it.
  bool Claim(std::string& problem);
  // What the file holds; a missing file is an empty queue that ended
  // normally. A damaged file is renamed aside (".damaged", ".damaged.1",
  // ...), problem says so, and the queue is empty.
  StoredQueue Read(std::string& problem);
  // False with error set when the file could not be replaced.
  bool Write(const StoredQueue& queue, std::string& error);

 private:
  std::string path_;
  int lockFd_ = -1;  // the folder, locked while this window keeps the file
};

}  // namespace zv::shell
