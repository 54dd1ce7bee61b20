// The queue's records: TPassData, what a source command hands to the job
// builder, and TOutFileData, one conversion job with the Output Options
// snapshot it was made with; and the job grid's columns.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "EncoderOptions.h"

namespace zv {

struct TPassData {
  std::vector<std::string> Sources;  // file paths or "opendvd:" addresses
  int64_t Duration = 0;              // DVD only: summed length, microseconds
  int64_t Size = 0;                  // DVD only: summed size, bytes
  bool IsDVD = false;
  std::string DVDSourceName;  // the drive's display text or the folder path
  std::string DVDVolumeName;  // becomes the output base name
};

inline void ResetPassData(TPassData& APassData) { APassData = TPassData{}; }

// A job's state is also its status image.
enum TJobState : uint8_t { jsWaiting = 0, jsConverting = 1, jsConverted = 2, jsFailed = 3, jsStopped = 4 };

class TOutFileData {
 public:
  TOutputOptions OutputOptions;
  TInputOptions InputOptions;
  uint8_t State = jsWaiting;
  uint64_t Id = 0;           // unique in the queue
  std::string StatusReason;  // why it failed
  int32_t VideoBitrate = 0;  // kbit/s
  std::string FrameSize;
  std::string FrameRate;
  std::string VideoCodec;
  std::string AspectIndex;
  std::string VideoTag;
  std::string PresetFile;
  std::string NormIndex;
  std::string AudioCodec;
  std::string SampleRate;
  std::string Channels;
  int32_t AudioBitrate = 0;  // kbit/s
  std::string DisableAudio;
  int32_t Volume = 256;
  std::string OutputFormat;
  std::vector<std::string> Sources;  // DVD jobs: every address; item 0 is the input
  bool Joined = false;
  int64_t Duration = 0;  // microseconds
  int64_t Size = 0;      // bytes
  int32_t Width = 0, Height = 0;
  int32_t SourceWidth = 0, SourceHeight = 0;
  bool KeepAspect = false;
  std::string ExtraOptions;
  std::string Quality;
  std::string ProfileGroup;
  std::string Extension;
  std::string Level;
  bool IsDVD = false;
  std::string DVDSourceName, DVDVolumeName;
  std::string ProfileTitle;
  std::string OutputPath;  // computed at the last run start
  bool AdjustVolume = false;
  double SourceAspect = 0, TargetAspect = 0;
};

// The job grid's columns, in position order (ColumnIndex).
enum TGridColumn : int {
  clFileIcon = 0,
  ColFile = 1,
  ColTotalTime = 2,
  ColFileSize = 3,
  ColOutput = 4,
  ColTime = 5,
  ColSize = 6,
  ColFPS = 7,
  ColProgress = 8,
  colFulPath = 9,
  colStatus = 10,
  colReason = 11,  // the status's text: why a job failed
};
inline constexpr int GridColumnCount = 12;

struct TGridColumnInfo {
  const char* Name;
  const char* Caption;
  bool Visible;
};
inline constexpr TGridColumnInfo GridColumns[GridColumnCount] = {
    {"clFileIcon", "", true},         {"ColFile", " File", true},       {"ColTotalTime", "Total Time", true},
    {"ColFileSize", "File Size", true}, {"ColOutput", "Output File", false}, {"ColTime", "Current Time", true},
    {"ColSize", "File Size", true},   {"ColFPS", "FPS", true},          {"ColProgress", " Progress", true},
    {"colFulPath", "", false},        {"colStatus", " Status", true},   {"colReason", "", false},
};

// File icons.
enum TFileIcon : int { fiVideo = 0, fiAudio = 1, fiDVD = 2 };

// A cell holds a number (icons, progress, the converted status) or a text.
using TCellValue = std::variant<int, std::string>;

}  // namespace zv
