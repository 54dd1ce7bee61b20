/*
 * Looks for reasons why jobs would fail and reports them as translated sentences, one entry for
 * each problem. CheckBeforeRun walks the jobs in order: sources first, then the picture, then the
 * output folder, and free space only when the job has no problem so far. Folder results and free
 * room are remembered across the jobs of one call, so the order of jobs decides which of them
 * still fit. Questions about files go through the PreflightFileSystem passed in, which can be
 * replaced.
 */
#include "shell/Preflight.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

#include "i18n/Translate.h"
#include "profiles/OptionBuilder.h"
#include "shell/Formats.h"

namespace zv::shell {
namespace {

constexpr std::string_view DvdPrefix = "opendvd:";
// The usual default of the audio encoders, for a rate the job leaves to them.
constexpr double AssumedAudioKbps = 128;

std::vector<std::string> Words(const std::string& text) {
  std::istringstream split(text);
  std::vector<std::string> words;
  for (std::string word; split >> word;) words.push_back(word);
  return words;
}

// Compares whole words, so "-an" is not found in a longer option that starts with it.
bool HasAny(const std::vector<std::string>& words, std::initializer_list<std::string_view> options) {
  for (const std::string& word : words)
    for (std::string_view option : options)
      if (word == option) return true;
  return false;
}

bool SaysYes(std::string text) {
  // The cast to unsigned char matters: tolower is undefined for the negative values a plain char
  // can hold.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text == "yes";
}

bool IsDiscAddress(const std::string& source) { return source.rfind(DvdPrefix, 0) == 0; }

// The folder or device of "opendvd:path|Title=...".
std::string DiscPath(const std::string& address) {
  const std::string rest = address.substr(DvdPrefix.size());
  // Without a "|" find gives npos and substr keeps the whole rest. "opendvd:/dev/sr0|Title=2"
  // gives "/dev/sr0".
  return rest.substr(0, rest.find('|'));
}

std::vector<std::string> SourcesOf(const ConversionJob& job) {
  return job.sources.empty() ? std::vector<std::string>{job.inputOptions.fileName} : job.sources;
}

std::string FileNameOf(const ConversionJob& job) {
  if (job.isDVD) return job.dvdSourceName;
  const std::string& source = job.inputOptions.fileName;
  const size_t slash = source.rfind('/');
  return slash == std::string::npos ? source : source.substr(slash + 1);
}

// A size recorded in the job wins. Otherwise the sources are added up, where disc addresses and
// files of unknown size (-1) count as 0.
int64_t SourceBytes(const ConversionJob& job, const PreflightFileSystem& fileSystem) {
  if (job.size > 0) return job.size;
  int64_t bytes = 0;
  for (const std::string& source : SourcesOf(job))
    if (!IsDiscAddress(source)) bytes += std::max<int64_t>(fileSystem.FileSize(source), 0);
  return bytes;
}

void CheckSources(const ConversionJob& job, const PreflightFileSystem& fileSystem, std::vector<std::string>& problems) {
  std::set<std::string> seen;
  for (const std::string& source : SourcesOf(job)) {
    if (source.find("://") != std::string::npos) continue;  // not a local file
    const bool disc = IsDiscAddress(source);
    const std::string path = disc ? DiscPath(source) : source;
    if (!seen.insert(path).second) continue;  // a DVD job's titles share their disc
    if (fileSystem.Kind(path) == PathKind::Missing)
      problems.push_back(i18n::Fill(disc ? i18n::Translate("Preflight", "The disc %1 cannot be found.")
                                         : i18n::Translate("Preflight", "The source file %1 no longer exists."),
                                    {path}));
    else if (const int error = fileSystem.OpenForReading(path))
      problems.push_back(i18n::Fill(disc ? i18n::Translate("Preflight", "The disc %1 cannot be read: %2.")
                                         : i18n::Translate("Preflight", "The source file %1 cannot be read: %2."),
                                    {path, std::generic_category().message(error)}));
  }
}

// Where a folder stands: the folder itself or its nearest existing parent.
struct FolderState {
  std::string existing;
  std::string problem;
};

// Climbs from the wanted folder to the nearest path that exists and probes that one, since missing
// folders would have to be made inside it. For "/data/a/b" with only "/data" present, existing is
// "/data".
FolderState CheckFolder(const std::string& givenFolder, const PreflightFileSystem& fileSystem) {
  std::error_code error;
  std::filesystem::path folder =
      std::filesystem::absolute(givenFolder.empty() ? "." : givenFolder, error).lexically_normal();
  // A trailing slash leaves an empty last component. Dropping it turns "/data/out/" into
  // "/data/out", so a plain file of that name counts as the wanted path itself and not as a
  // parent. The root has no relative part and stays as it is.
  if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  std::filesystem::path existing = folder;
  while (fileSystem.Kind(existing) == PathKind::Missing && existing.has_relative_path())
    existing = existing.parent_path();
  const std::string shown = givenFolder.empty() ? folder.string() : givenFolder;
  FolderState state{existing.string(), {}};
  const bool isFolder = fileSystem.Kind(existing) == PathKind::Folder;
  auto say = [&](const char* text) {
    state.problem = i18n::Fill(i18n::Translate("Preflight", text), {shown, state.existing});
  };
  if (existing == folder) {
    if (!isFolder)
      say(ZV_TRANSLATE_NOOP("Preflight", "The output folder %1 is not a folder."));
    else if (fileSystem.MakeFileIn(state.existing) != 0)
      say(ZV_TRANSLATE_NOOP("Preflight", "The output folder %1 cannot be written to."));
  } else if (!isFolder) {
    say(ZV_TRANSLATE_NOOP("Preflight", "The output folder %1 cannot be made: %2 is not a folder."));
  } else if (fileSystem.MakeFileIn(state.existing) != 0) {
    say(ZV_TRANSLATE_NOOP("Preflight", "The output folder %1 cannot be made: %2 cannot be written to."));
  }
  return state;
}

}  // namespace

// Adds up the bit rates of the streams that will be written and turns them into bytes. With 128
// kbit/s audio and 1000 kbit/s video for 60 s this is 1,128,000 / 8 x 60 = 8,460,000 bytes.
int64_t EstimatedOutputBytes(const ConversionJob& job, int64_t sourceBytes) {
  if (job.duration <= 0) return 0;
  // The duration is in microseconds.
  const double seconds = static_cast<double>(job.duration) / 1e6;
  const std::vector<std::string> words = Words(job.outputOptions.options);
  double bitsPerSecond = 0;
  if (!SaysYes(job.disableAudio) && !HasAny(words, {"-an"})) {
    // A quality option makes the encoder choose its own rate, so the job's figure is not used even
    // when it is set.
    const bool leftToEncoder = job.audioBitrate <= 0 || HasAny(words, {"-q:a", "-aq"});
    bitsPerSecond += (leftToEncoder ? AssumedAudioKbps : job.audioBitrate) * 1000.0;
  }
  if (profiles::ProfileNeedsPicture(job.profileGroup) && !HasAny(words, {"-vn"})) {
    const bool leftToEncoder =
        job.videoBitrate <= 0 || HasAny(words, {"-crf", "-q:v", "-qscale", "-qscale:v", "-global_quality"});
    if (!leftToEncoder) {
      bitsPerSecond += job.videoBitrate * 1000.0;
    } else if (sourceBytes > 0) {
      // A source of 100,000,000 bytes over 100 s runs at 8,000,000 bit/s; going from 1920x1080 to
      // 1280x720 scales that by 4/9 to about 3,555,556. Unless all four sizes are positive the
      // rate stays unscaled.
      double rate = static_cast<double>(sourceBytes) * 8 / seconds;
      if (job.width > 0 && job.height > 0 && job.sourceWidth > 0 && job.sourceHeight > 0)
        rate *= static_cast<double>(job.width) * job.height / (static_cast<double>(job.sourceWidth) * job.sourceHeight);
      bitsPerSecond += rate;
    }
  }
  return std::llround(bitsPerSecond / 8 * seconds);
}

std::vector<PreflightProblem> CheckBeforeRun(const std::vector<RunJob>& jobs, const PreflightFileSystem& fileSystem) {
  // One check for each distinct folder string, so jobs sharing a folder do not probe it again.
  std::map<std::string, FolderState> folders;
  struct Room {
    int64_t free = 0, taken = 0;
  };
  std::map<uint64_t, Room> rooms;  // by device
  std::vector<PreflightProblem> found;
  for (const RunJob& run : jobs) {
    const ConversionJob& job = *run.job;
    std::vector<std::string> problems;
    CheckSources(job, fileSystem, problems);
    // The Output Options dialog records -1 for a source without a picture.
    if (profiles::ProfileNeedsPicture(job.profileGroup) && (job.sourceWidth < 0 || job.sourceHeight < 0))
      problems.push_back(i18n::Fill(i18n::Translate("Preflight",
                                                    "The profile \"%1\" makes a video and needs a "
                                                    "picture, which this file does not have."),
                                    {job.profileTitle}));
    auto folder = folders.find(run.outputFolder);
    if (folder == folders.end())
      folder = folders.emplace(run.outputFolder, CheckFolder(run.outputFolder, fileSystem)).first;
    if (!folder->second.problem.empty()) problems.push_back(folder->second.problem);
    if (problems.empty()) {
      // When the free space cannot be read the job passes without a space check and takes nothing.
      if (const std::optional<FreeRoom> free = fileSystem.FreeSpace(folder->second.existing)) {
        // try_emplace keeps the room read for the first job on this device; later jobs count
        // against that figure, even from another folder of the same file system.
        Room& room = rooms.try_emplace(free->device, Room{free->bytes, 0}).first->second;
        const int64_t bytes = EstimatedOutputBytes(job, SourceBytes(job, fileSystem));
        // The margin applies to the whole sum. With 1000 free and 600 taken, a job of 350 needs
        // 950 + 95 = 1045 and is reported; taken stays 600, so a following job of 300 needs 990
        // and still fits.
        const int64_t needed = WithSpaceMargin(room.taken + bytes);
        if (needed > room.free)
          problems.push_back(i18n::Fill(
              room.taken ? i18n::Translate("Preflight",
                                           "There is not enough free space in %1: about %2 is needed with the "
                                           "outputs before this one, %3 is free.")
                         : i18n::Translate("Preflight",
                                           "There is not enough free space in %1: about %2 is needed, %3 is free."),
              {folder->second.existing, FormatSize(needed), FormatSize(room.free)}));

        else
          room.taken += bytes;
      }
    }
    for (std::string& text : problems) found.push_back({job.id, FileNameOf(job), std::move(text)});
  }
  return found;
}

}  // namespace zv::shell
