// The pending per-file option set: what the option texts have set since the
// last file was opened. OpenInputFile / OpenOutputFile consume and reset it.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace zv {

// One entry of a per-stream option: "-b:v 800k" gives {"v", "800k"}.
template <typename T>
struct TSpecifierOpt {
  std::string Specifier;
  T Value;
};
template <typename T>
using TSpecifierList = std::vector<TSpecifierOpt<T>>;

struct TStreamMap {
  bool Disabled = false;
  int FileIndex = 0;
  int StreamIndex = 0;
  int SyncFileIndex = 0;
  int SyncStreamIndex = 0;
};

struct TAudioChannelMap {
  int FileIndex = 0;  // -1 with the others unset: a silent channel
  int StreamIndex = 0;
  int ChannelIndex = 0;
  int OutputFileIndex = -1;
  int OutputStreamIndex = -1;
};

constexpr int64_t NoLimit64 = std::numeric_limits<int64_t>::max();

struct TOptionsContext {
  // Input and output.
  int64_t StartTime = 0;                // -ss, microseconds
  std::string Format;                   // -f
  int VideoDisable = 0, AudioDisable = 0, SubtitleDisable = 0, DataDisable = 0;

  // Input only.
  int64_t InputTsOffset = 0;            // -itsoffset
  int RateEmu = 0;                      // -re

  // Output only.
  std::vector<TStreamMap> StreamMaps;
  std::vector<TAudioChannelMap> AudioChannelMaps;
  int MetadataGlobalManual = 0, MetadataStreamsManual = 0, MetadataChaptersManual = 0;
  std::vector<std::string> Attachments;
  int ChaptersInputFile = std::numeric_limits<int>::max();
  int64_t RecordingTime = NoLimit64;    // -t; carries over from an input to the output
  int64_t LimitFilesize = NoLimit64;    // -fs
  float MuxPreload = 0;
  float MuxMaxDelay = 0.7f;
  std::vector<int> StreamIdMap;         // by output stream index

  // Per-stream lists: the last entry whose specifier matches a stream wins.
  TSpecifierList<std::string> CodecNames;        // -c / -codec
  TSpecifierList<std::string> AudioSampleFmts;   // -sample_fmt
  TSpecifierList<int> AudioSampleRate;           // -ar
  TSpecifierList<int> AudioChannels;             // -ac
  TSpecifierList<std::string> FrameRates;        // -r
  TSpecifierList<std::string> FrameSizes;        // -s
  TSpecifierList<std::string> FramePixFmts;      // -pix_fmt
  TSpecifierList<double> TsScale;                // -itsscale
  TSpecifierList<std::string> DumpAttachment;    // -dump_attachment
  TSpecifierList<std::string> Metadata;          // -metadata
  TSpecifierList<std::string> MetadataMap;       // -map_metadata
  TSpecifierList<int64_t> MaxFrames;             // -frames
  TSpecifierList<std::string> BitstreamFilters;  // -bsf
  TSpecifierList<std::string> CodecTags;         // -tag
  TSpecifierList<double> QScale;                 // -q
  TSpecifierList<std::string> FrameAspectRatios; // -aspect
  TSpecifierList<std::string> ForcedKeyFrames;   // -force_key_frames
  TSpecifierList<int> ForceFps;                  // -force_fps
  TSpecifierList<std::string> RcOverrides;       // -rc_override
  TSpecifierList<std::string> IntraMatrices;     // -intra_matrix
  TSpecifierList<std::string> InterMatrices;     // -inter_matrix
  TSpecifierList<int> TopFieldFirst;             // -top
  TSpecifierList<float> RematrixVolume;          // -rmvol
  TSpecifierList<std::string> Filters;           // -filter / -vf
  TSpecifierList<int> CopyInitialNonkeyframes;   // -copyinkf
};

}  // namespace zv
