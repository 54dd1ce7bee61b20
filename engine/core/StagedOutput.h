// An output file written under a temporary name beside its final name and
// renamed onto it only when it is complete, so that a failed conversion
// never truncates or removes a file that stood under that name. Also the
// test whether two names are one file (declared in engine/TaskText.h).
#pragma once

#include <string>

#include "engine/TaskText.h"

struct AVFormatContext;
struct AVIOContext;
struct AVDictionary;
struct AVOutputFormat;

namespace zv::engine {

// The local path a media address names ("file:" taken off), or empty for
// pipes, devices given by protocol and network addresses.
std::string LocalPathOf(const std::string& url);
// "-" names standard input or output, as on any command line; the libraries
// read it as a file of that name.
std::string StandardStreamUrl(const std::string& url);

class StagedOutput {
 public:
  StagedOutput() = default;
  ~StagedOutput() { Discard(); }
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  // Decides how url is written. A plain regular file (or a name that does not
  // exist yet) is staged: a temporary file is created exclusively in its
  // folder, and stale ones a killed run left for the same name are removed.
  // Anything else (pipes, devices, symlinks, numbered sequences, protocols) is
  // written in place. Returns 0 or a library error code with error set.
  int Prepare(const std::string& url, const AVOutputFormat* format, std::string& error);

  bool Staged() const { return !temp_.empty(); }
  // The path the muxer writes to: the temporary file, or the address itself.
  std::string WriteUrl() const { return Staged() ? temp_ : url_; }
  // Whether an in-place file was made by this run (it may be removed again).
  bool CreatedInPlace() const { return createdInPlace_; }

  // Lets the muxer reopen its own address (a second pass over the file):
  // context's reopen of the final address reaches the temporary file.
  void Redirect(AVFormatContext* context);

  // Renames the finished temporary file onto the final name; with
  // noReplace a file that appeared there meanwhile is not replaced.
  // Returns 0 or a negative errno-based code with error set.
  int Commit(bool noReplace, std::string& error);
  // Removes the temporary file unless it was committed.
  void Discard();

 private:
  static int ReopenHook(AVFormatContext* context, AVIOContext** pb, const char* url, int flags, AVDictionary** options);

  std::string url_;    // as the user gave it
  std::string final_;  // its local path
  std::string temp_;   // empty: written in place
  int lockFd_ = -1;    // held while the temporary file is ours
  bool createdInPlace_ = false;
  int (*defaultIoOpen_)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) = nullptr;
};

}  // namespace zv::engine
