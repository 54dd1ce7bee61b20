// TTmpVars: the profile values the Output Options dialog keeps beside its
// controls. The queue copies them into a job and back when the job is edited.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zv {

struct TTmpVars {
  std::string Extension;  // with its dot, ".mp4"
  int32_t Width = 0, Height = 0;
  // Picture adjustments, their switches and margins: carried with a job
  // unchanged; nothing of the option text depends on them.
  std::array<int32_t, 3> PictureValues{};
  std::array<bool, 6> PictureSwitches{};
  std::array<int32_t, 8> Margins{};
  double SourceAspect = 0, TargetAspect = 0;  // width / height
  int32_t SourceWidth = 0, SourceHeight = 0;  // -1 without a video stream
  std::string ProfileGroup;                   // "psp_v"
  std::string ExtensionMask;                  // "*.mp4"
  std::string VideoTag;
  std::string Level;
  std::string PresetFile;
  std::string OutputFormat;  // the container name
  std::string DisableVideo;
  std::string DisableAudio;
  std::string ExtraOptions;
  std::string ProfileTitle;
};

}  // namespace zv
