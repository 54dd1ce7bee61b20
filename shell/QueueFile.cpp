/*
 * Turns the window's queue into JSON text and back, and guards and replaces the file that holds
 * it. EachMember names the stored members once; run with Writer it fills a JSON object, run with
 * Reader it checks one and copies out of it. Bad content travels as a Fault up to ParseQueueText,
 * which hands its text to the caller. QueueFile adds the disk side: Claim locks the folder, Read
 * parses the file or moves a damaged one aside, Write replaces it whole. Read and Write do not
 * look at the lock, so the caller has to Claim first.
 */
#include "shell/QueueFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <concepts>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "shell/SettingsFile.h"

namespace zv::shell {
namespace {

using Json = nlohmann::ordered_json;

// Writer indexes this by the number of the JobState and Reader casts the position back, so order
// and count must follow that enum. The words themselves are in the file: renaming one makes
// earlier files fail to load.
constexpr const char* StateNames[] = {"Waiting", "Converting", "Converted", "Failed", "Stopped"};

// A member the reader cannot take; its text is the file's fault.
struct Fault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// File names are bytes: one that is no UTF-8 is kept as hexadecimal, which
// JSON can carry.
Json TextValue(const std::string& text) {
  Json value = text;
  // dump runs for its check alone: the library throws type_error on a string that is not valid
  // UTF-8. Catching it here keeps one odd file name from failing the dump of the whole queue.
  try {
    (void)value.dump();
    return value;
  } catch (const Json::type_error&) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    // Two digits a byte, high half first: the byte 0xE9 becomes "e9".
    for (unsigned char c : text) hex.append({digits[c >> 4], digits[c & 15]});
    return Json{{"bytes", hex}};
  }
}

std::string TextOf(const Json& value, const std::string& name) {
  if (value.is_string()) return value.get<std::string>();
  // A value that is neither string nor object gets end() too, so it fails the same test as an
  // object without "bytes".
  const auto bytes = value.is_object() ? value.find("bytes") : value.end();
  if (bytes == value.end() || !bytes->is_string() || bytes->get<std::string>().size() % 2 != 0)
    throw Fault("\"" + name + "\" is not a text");
  const std::string hex = bytes->get<std::string>();
  std::string text;
  for (size_t i = 0; i < hex.size(); i += 2) {
    size_t used = 0;
    int byte = 0;
    try {
      byte = std::stoi(hex.substr(i, 2), &used, 16);
    } catch (const std::exception&) {
    }
    // "4g" stops after one character and "zz" throws with used still 0; both end as this Fault.
    if (used != 2) throw Fault("\"" + name + "\" is not a text");
    text += static_cast<char>(byte);
  }
  return text;
}

// Takes the same (name, member) calls as Reader, which is what lets EachMember serve both. The
// object given must outlive the Writer, which keeps a pointer to it.
class Writer {
 public:
  explicit Writer(Json& object) : at_(&object) {}
  void operator()(const char* name, const std::string& text) { (*at_)[name] = TextValue(text); }
  void operator()(const char* name, bool flag) { (*at_)[name] = flag; }
  // JSON has no NaN nor infinity; an aspect may be either.
  void operator()(const char* name, double number) {
    // The three words written here are the ones Reader's double overload turns back into numbers.
    if (std::isfinite(number))
      (*at_)[name] = number;
    else
      (*at_)[name] = std::isnan(number) ? "NaN" : number > 0 ? "Infinity" : "-Infinity";
  }
  template <std::integral T>
  void operator()(const char* name, T number) {
    (*at_)[name] = number;
  }
  void operator()(const char* name, JobState state) { (*at_)[name] = StateNames[static_cast<int>(state)]; }
  void operator()(const char* name, const std::vector<std::string>& texts) {
    Json list = Json::array();
    for (const std::string& text : texts) list.push_back(TextValue(text));
    (*at_)[name] = std::move(list);
  }
  template <class Members>
  void Group(const char* name, Members members) {
    Json* outer = at_;
    // ordered_json stores members in a vector, so adding one to outer could move the inner object
    // that at_ points to. Until at_ is put back, the calls in members() add to the inner object
    // alone.
    at_ = &((*outer)[name] = Json::object());
    members();
    at_ = outer;
  }

 private:
  Json* at_;
};

// Looks members up by name, checks the type before converting, and throws a Fault that says where:
// where_ is the prefix, so a bad member of the first job reads like job 1: "input"."options".
class Reader {
 public:
  Reader(const Json& object, std::string where) : at_(&object), where_(std::move(where)) {}
  void operator()(const char* name, std::string& text) { text = TextOf(Member(name), Where(name)); }
  void operator()(const char* name, bool& flag) {
    const Json& value = Member(name);
    if (!value.is_boolean()) throw Fault(Where(name) + " is not true or false");
    flag = value.get<bool>();
  }
  void operator()(const char* name, double& number) {
    const Json& value = Member(name);
    const std::string text = value.is_string() ? value.get<std::string>() : "";
    // A string other than these three words falls through to the number check and is refused
    // there.
    if (text == "NaN" || text == "Infinity" || text == "-Infinity") {
      number = text == "NaN" ? std::numeric_limits<double>::quiet_NaN()
                             : (text[0] == '-' ? -1 : 1) * std::numeric_limits<double>::infinity();
      return;
    }
    if (!value.is_number()) throw Fault(Where(name) + " is not a number");
    number = value.get<double>();
  }
  // bool is integral as well, but the plain overload above wins for it; here a stored true would
  // be refused as no whole number.
  template <std::integral T>
  void operator()(const char* name, T& number) {
    const Json& value = Member(name);
    // The library keeps large positive numbers as unsigned; past INT64_MAX they would turn
    // negative in the int64_t below.
    if (!value.is_number_integer() || (value.is_number_unsigned() && value.get<uint64_t>() > INT64_MAX))
      throw Fault(Where(name) + " is not a whole number");
    const int64_t whole = value.get<int64_t>();
    // Compared while still 64 bits wide, so 3000000000 for a 32-bit int is refused, not wrapped.
    if (whole < std::numeric_limits<T>::min() || whole > std::numeric_limits<T>::max())
      throw Fault(Where(name) + " is out of range");
    number = static_cast<T>(whole);
  }
  void operator()(const char* name, JobState& state) {
    const Json& value = Member(name);
    for (int i = 0; i < static_cast<int>(std::size(StateNames)); ++i)
      if (value.is_string() && value.get<std::string>() == StateNames[i]) {
        state = static_cast<JobState>(i);
        return;
      }
    throw Fault(Where(name) + " is no job state");
  }
  void operator()(const char* name, std::vector<std::string>& texts) {
    const Json& value = Member(name);
    if (!value.is_array()) throw Fault(Where(name) + " is not a list");
    texts.clear();
    for (const Json& item : value) texts.push_back(TextOf(item, Where(name)));
  }
  template <class Members>
  void Group(const char* name, Members members) {
    const Json& value = Member(name);
    if (!value.is_object()) throw Fault(Where(name) + " is not an object");
    const Json* outer = at_;
    const std::string outerWhere = where_;
    at_ = &value;
    where_ = Where(name) + ".";
    // at_ and where_ are put back on a normal return alone. After a Fault the Reader is not fit
    // for further use; ParseQueueText drops it.
    members();
    at_ = outer;
    where_ = outerWhere;
  }

 private:
  std::string Where(const char* name) const { return where_ + "\"" + name + "\""; }
  const Json& Member(const char* name) const {
    const auto found = at_->find(name);
    if (found == at_->end()) throw Fault(Where(name) + " is missing");
    return *found;
  }

  const Json* at_;
  std::string where_;
};

// One table for both directions, so that a setting cannot be written and
// then forgotten by the reader.
template <class Visit, class Job>
void EachMember(Visit& v, Job& stored) {
  // Job is const when writing and not when reading, so auto& fits both. The order here shapes the
  // written text only, as Reader goes by name. A member added or renamed becomes required: files
  // written before lack it and are refused whole.
  auto& job = stored.job;
  v("state", job.state);
  v("reason", job.statusReason);
  v("sources", job.sources);
  v("joined", job.joined);
  v("isDVD", job.isDVD);
  v("dvdSourceName", job.dvdSourceName);
  v("dvdVolumeName", job.dvdVolumeName);
  v("duration", job.duration);
  v("size", job.size);
  v("outputPath", job.outputPath);
  v.Group("input", [&] {
    auto& in = job.inputOptions;
    v("fileName", in.fileName);
    v("options", in.options);
    v("presets", in.presets);
    v("reserved1", in.reserved1);
    v("reserved2", in.reserved2);
  });
  v.Group("output", [&] {
    auto& out = job.outputOptions;
    v("fileName", out.fileName);
    v("options", out.options);
    v("presets", out.presets);
    v("audioHook", out.audioHook);
    v("videoInputHook", out.videoInputHook);
    v("videoOutputHook", out.videoOutputHook);
    v("videoHookBitsPixel", out.videoHookBitsPixel);
    v("frameInputHook", out.frameInputHook);
    v("frameOutputHook", out.frameOutputHook);
    v("join", out.join);
    v("reserved1", out.reserved1);
    v("reserved2", out.reserved2);
  });
  v.Group("settings", [&] {
    v("profileGroup", job.profileGroup);
    v("profileTitle", job.profileTitle);
    v("outputFormat", job.outputFormat);
    v("extension", job.extension);
    v("extraOptions", job.extraOptions);
    v("presetFile", job.presetFile);
    v("videoCodec", job.videoCodec);
    v("videoBitrate", job.videoBitrate);
    v("videoTag", job.videoTag);
    v("frameSize", job.frameSize);
    v("frameRate", job.frameRate);
    v("aspectIndex", job.aspectIndex);
    v("normIndex", job.normIndex);
    v("quality", job.quality);
    v("level", job.level);
    v("width", job.width);
    v("height", job.height);
    v("sourceWidth", job.sourceWidth);
    v("sourceHeight", job.sourceHeight);
    v("keepAspect", job.keepAspect);
    v("sourceAspect", job.sourceAspect);
    v("targetAspect", job.targetAspect);
    v("audioCodec", job.audioCodec);
    v("audioBitrate", job.audioBitrate);
    v("sampleRate", job.sampleRate);
    v("channels", job.channels);
    v("disableAudio", job.disableAudio);
    v("volume", job.volume);
    v("adjustVolume", job.adjustVolume);
  });
  v.Group("row", [&] {
    v("icon", stored.icon);
    v("file", stored.fileText);
    v("totalTime", stored.totalTime);
    v("fileSize", stored.fileSize);
  });
}

// Call it before anything else can change errno.
std::string ErrnoText() { return std::generic_category().message(errno); }

}  // namespace

std::string QueueText(const StoredQueue& queue) {
  // "jobs" is there even for an empty queue, because ParseQueueText refuses a text without it.
  Json root = {{"version", QueueFileVersion}, {"endedNormally", queue.endedNormally}, {"jobs", Json::array()}};
  for (const StoredJob& stored : queue.jobs) {
    Json job = Json::object();
    Writer writer(job);
    EachMember(writer, stored);
    root["jobs"].push_back(std::move(job));
  }
  // Strings from the jobs went through TextValue, so dump meets no invalid UTF-8 here.
  return root.dump(1, '\t') + "\n";
}

std::optional<StoredQueue> ParseQueueText(const std::string& text, std::string& fault) {
  // With exceptions turned off, a syntax error comes back as a discarded value.
  const Json root = Json::parse(text, nullptr, false);
  if (root.is_discarded()) {
    fault = "it is not JSON or is cut short";
    return std::nullopt;
  }
  // One bad member in one job gives up the whole queue; a partial list is not returned.
  try {
    if (!root.is_object()) throw Fault("it is not a JSON object");
    Reader top(root, "");
    int version = 0;
    // Checked before the jobs, so a file of another version is reported as such and not by some
    // member it lacks.
    top("version", version);
    if (version != QueueFileVersion)
      throw Fault("it is of version " + std::to_string(version) + ", this program reads version " +
                  std::to_string(QueueFileVersion));
    StoredQueue queue;
    top("endedNormally", queue.endedNormally);
    const auto jobs = root.find("jobs");
    if (jobs == root.end() || !jobs->is_array()) throw Fault("\"jobs\" is missing or not a list");
    for (const Json& item : *jobs) {
      // Counted from 1: with no job read yet the prefix is "job 1: ".
      const std::string where = "job " + std::to_string(queue.jobs.size() + 1) + ": ";
      if (!item.is_object()) throw Fault(where + "is not an object");
      StoredJob stored;
      Reader reader(item, where);
      EachMember(reader, stored);
      queue.jobs.push_back(std::move(stored));
    }
    return queue;
  } catch (const Fault& error) {
    fault = error.what();
    return std::nullopt;
  }
}

std::string QueueFilePath(const std::string& stateHome, const std::string& home) {
  // An unset variable arrives as an empty stateHome and takes the same way as a relative one. "/s"
  // gives /s/zentravo/queue.json.
  const std::filesystem::path folder =
      stateHome.starts_with('/') ? std::filesystem::path(stateHome) : std::filesystem::path(home) / ".local" / "state";
  return (folder / "zentravo" / "queue.json").string();
}

std::string QueueFilePath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  // HOME counts only when absolute; the password database comes next, then "/".
  if (!home || *home != '/') {
    const passwd* user = getpwuid(getuid());
    home = user && user->pw_dir ? user->pw_dir : "/";
  }
  return QueueFilePath(state ? state : "", home);
}

QueueFile::~QueueFile() {
  // Closing the descriptor gives up the folder's lock, so another window can claim it.
  if (lockFd_ >= 0) close(lockFd_);
}

bool QueueFile::Claim(std::string& problem) {
  // Opening the folder again would make a second lock holder, which flock refuses even within one
  // process.
  if (lockFd_ >= 0) return true;
  const std::string folder = std::filesystem::path(path_).parent_path().string();
  std::string error;
  if (!MakePrivateFolders(folder, error)) {
    problem = "The queue cannot be kept in " + folder + " (" + error + ").";
    return false;
  }
  // The folder's lock, not the file's: the file is replaced at every save.
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Ours alone, though made by someone else: the queue names the user's files.
  if (fd >= 0) fchmod(fd, 0700);
  // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of blocking the window until
  // the other one ends.
  if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    problem = errno == EWOULDBLOCK ? "Another window keeps its queue in " + path_ + "; this window's queue is not kept."
                                   : "The queue cannot be kept in " + folder + " (" + ErrnoText() + ").";
    // Closed after the message is built, since close may change errno.
    if (fd >= 0) close(fd);
    return false;
  }
  // Set on success alone, so after a failure Claim can be tried again.
  lockFd_ = fd;
  return true;
}

StoredQueue QueueFile::Read(std::string& problem) {
  problem.clear();
  std::ifstream file(path_, std::ios::binary);
  if (!file) {
    // A missing file is normal at a first start and passes without a message.
    if (errno != ENOENT) problem = "The queue file " + path_ + " could not be read (" + ErrnoText() + ").";
    return {};
  }
  std::ostringstream text;
  text << file.rdbuf();
  std::string fault;
  if (std::optional<StoredQueue> queue = ParseQueueText(text.str(), fault)) return std::move(*queue);
  // Kept for whoever wants to look; never a reason not to start.
  for (int number = 0; number < 100; ++number) {
    // The first try has no number, then come ".damaged.1" to ".damaged.99".
    const std::string aside = path_ + ".damaged" + (number ? "." + std::to_string(number) : "");
    if (RenameWithoutReplacing(path_, aside)) {
      problem = "The queue file " + path_ + " could not be read (" + fault + "); it is kept as " + aside +
                " and the list starts empty.";
      return {};
    }
    // A taken name is worth another number; other errors would most likely meet the next name too.
    if (errno != EEXIST) break;
  }
  // Reached with errno still from the last rename, EEXIST when all hundred names were taken.
  problem = "The queue file " + path_ + " could not be read (" + fault + ") nor be kept aside (" + ErrnoText() +
            "); the list starts empty.";
  return {};
}

// The text is complete before the disk is touched, and a failed write leaves the earlier file in
// place.
bool QueueFile::Write(const StoredQueue& queue, std::string& error) {
  return ReplaceFileSynced(path_, QueueText(queue), error);
}

}  // namespace zv::shell
