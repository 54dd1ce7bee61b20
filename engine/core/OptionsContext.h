// The pending per-file option set: what the option texts have set since the
// last file was opened. OpenInputFile / OpenOutputFile consume and reset it.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace zv::engine {

// One entry of a per-stream option: "-b:v 800k" gives {"v", "800k"}.
template <typename T>
struct SpecifierOpt {
  std::string specifier;
  T value;
};
template <typename T>
using SpecifierList = std::vector<SpecifierOpt<T>>;

struct StreamMap {
  bool disabled = false;
  int fileIndex = 0;
  int streamIndex = 0;
  int syncFileIndex = 0;
  int syncStreamIndex = 0;
};

struct AudioChannelMap {
  int fileIndex = 0;  // -1 with the others unset: a silent channel
  int streamIndex = 0;
  int channelIndex = 0;
  int outputFileIndex = -1;
  int outputStreamIndex = -1;
};

constexpr int64_t NoLimit64 = std::numeric_limits<int64_t>::max();

struct OptionsContext {
  // Input and output.
  int64_t startTime = 0;  // -ss, microseconds
  std::string format;     // -f
  int videoDisable = 0, audioDisable = 0, subtitleDisable = 0, dataDisable = 0;

  // Input only.
  int64_t inputTsOffset = 0;  // -itsoffset
  int rateEmu = 0;            // -re

  // Output only.
  std::vector<StreamMap> streamMaps;
  std::vector<AudioChannelMap> audioChannelMaps;
  int metadataGlobalManual = 0, metadataStreamsManual = 0, metadataChaptersManual = 0;
  std::vector<std::string> attachments;
  int chaptersInputFile = std::numeric_limits<int>::max();
  int64_t recordingTime = NoLimit64;  // -t; carries over from an input to the output
  int64_t limitFilesize = NoLimit64;  // -fs
  float muxPreload = 0;
  float muxMaxDelay = 0.7f;
  std::vector<int> streamIdMap;  // by output stream index

  // Per-stream lists: the last entry whose specifier matches a stream wins.
  SpecifierList<std::string> codecNames;         // -c / -codec
  SpecifierList<std::string> audioSampleFmts;    // -sample_fmt
  SpecifierList<int> audioSampleRate;            // -ar
  SpecifierList<int> audioChannels;              // -ac
  SpecifierList<std::string> frameRates;         // -r
  SpecifierList<std::string> frameSizes;         // -s
  SpecifierList<std::string> framePixFmts;       // -pix_fmt
  SpecifierList<double> tsScale;                 // -itsscale
  SpecifierList<std::string> dumpAttachment;     // -dump_attachment
  SpecifierList<std::string> metadata;           // -metadata
  SpecifierList<std::string> metadataMap;        // -map_metadata
  SpecifierList<int64_t> maxFrames;              // -frames
  SpecifierList<std::string> bitstreamFilters;   // -bsf
  SpecifierList<std::string> codecTags;          // -tag
  SpecifierList<double> qScale;                  // -q
  SpecifierList<std::string> frameAspectRatios;  // -aspect
  SpecifierList<std::string> forcedKeyFrames;    // -force_key_frames
  SpecifierList<int> forceFps;                   // -force_fps
  SpecifierList<std::string> rcOverrides;        // -rc_override
  SpecifierList<std::string> intraMatrices;      // -intra_matrix
  SpecifierList<std::string> interMatrices;      // -inter_matrix
  SpecifierList<int> topFieldFirst;              // -top
  SpecifierList<float> rematrixVolume;           // -rmvol
  SpecifierList<std::string> filters;            // -filter / -vf
  SpecifierList<int> copyInitialNonkeyframes;    // -copyinkf
};

}  // namespace zv::engine
