// The queue's records: SourceBatch, what a source command hands to the job
// builder, and ConversionJob, one conversion job with the Output Options
// snapshot it was made with; and the job grid's columns.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "engine/TaskOptions.h"
#include "i18n/Translate.h"

namespace zv::shell {

struct SourceBatch {
  std::vector<std::string> sources;  // file paths or "opendvd:" addresses
  int64_t duration = 0;              // DVD only: summed length, microseconds
  int64_t size = 0;                  // DVD only: summed size, bytes
  bool isDVD = false;
  std::string dvdSourceName;  // the drive's display text or the folder path
  std::string dvdVolumeName;  // becomes the output base name
};

inline void ResetSourceBatch(SourceBatch& sourceBatch) { sourceBatch = SourceBatch{}; }

// A job's state is also its status image.
enum class JobState : uint8_t { Waiting = 0, Converting = 1, Converted = 2, Failed = 3, Stopped = 4 };

class ConversionJob {
 public:
  engine::OutputOptions outputOptions;
  engine::InputOptions inputOptions;
  JobState state = JobState::Waiting;
  uint64_t id = 0;           // unique in the queue
  std::string statusReason;  // why it failed
  int32_t videoBitrate = 0;  // kbit/s
  std::string frameSize;
  std::string frameRate;
  std::string videoCodec;
  std::string aspectIndex;
  std::string videoTag;
  std::string presetFile;
  std::string normIndex;
  std::string audioCodec;
  std::string sampleRate;
  std::string channels;
  int32_t audioBitrate = 0;  // kbit/s
  std::string disableAudio;
  int32_t volume = 256;
  std::string outputFormat;
  std::vector<std::string> sources;  // DVD jobs: every address; item 0 is the input
  bool joined = false;
  int64_t duration = 0;  // microseconds
  int64_t size = 0;      // bytes
  int32_t width = 0, height = 0;
  int32_t sourceWidth = 0, sourceHeight = 0;
  bool keepAspect = false;
  std::string extraOptions;
  std::string quality;
  std::string profileGroup;
  std::string extension;
  std::string level;
  bool isDVD = false;
  std::string dvdSourceName, dvdVolumeName;
  std::string profileTitle;
  std::string outputPath;  // computed at the last run start
  bool adjustVolume = false;
  double sourceAspect = 0, targetAspect = 0;
};

// The job grid's columns, in position order (ColumnIndex).
enum class GridColumn : int {
  FileIcon = 0,
  File = 1,
  TotalTime = 2,
  FileSize = 3,
  Output = 4,
  Time = 5,
  Size = 6,
  Fps = 7,
  Progress = 8,
  FullPath = 9,
  Status = 10,
  Reason = 11,  // the status's text: why a job failed
};
inline constexpr int GridColumnCount = 12;
constexpr int Index(GridColumn column) { return static_cast<int>(column); }

struct GridColumnInfo {
  const char* caption;
  bool visible;
};
inline constexpr GridColumnInfo GridColumns[GridColumnCount] = {
    {"", true},
    {ZV_TRANSLATE_NOOP("JobGrid", " File"), true},
    {ZV_TRANSLATE_NOOP("JobGrid", "Total Time"), true},
    {ZV_TRANSLATE_NOOP("JobGrid", "File Size"), true},
    {ZV_TRANSLATE_NOOP("JobGrid", "Output File"), false},
    {ZV_TRANSLATE_NOOP("JobGrid", "Current Time"), true},
    {ZV_TRANSLATE_NOOP("JobGrid", "File Size"), true},
    {ZV_TRANSLATE_NOOP("JobGrid", "FPS"), true},
    {ZV_TRANSLATE_NOOP("JobGrid", " Progress"), true},
    {"", false},
    {ZV_TRANSLATE_NOOP("JobGrid", " Status"), true},
    {"", false},

};

// File icons.
enum class FileIcon : int { Video = 0, Audio = 1, Dvd = 2 };

// A cell holds a number (icons, progress, the converted status) or a text.
using CellValue = std::variant<int, std::string>;

}  // namespace zv::shell
