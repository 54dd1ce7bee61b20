// ProfileValues: the profile values the Output Options dialog keeps beside its
// controls. The queue copies them into a job and back when the job is edited.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zv::profiles {

struct ProfileValues {
  std::string extension;  // with its dot, ".mp4"
  int32_t width = 0, height = 0;
  // Picture adjustments, their switches and margins: carried with a job
  // unchanged; nothing of the option text depends on them.
  std::array<int32_t, 3> pictureValues{};
  std::array<bool, 6> pictureSwitches{};
  std::array<int32_t, 8> margins{};
  double sourceAspect = 0, targetAspect = 0;  // width / height
  int32_t sourceWidth = 0, sourceHeight = 0;  // -1 without a video stream
  std::string profileGroup;                   // "psp_v"
  std::string extensionMask;                  // "*.mp4"
  std::string videoTag;
  std::string level;
  std::string presetFile;
  std::string outputFormat;  // the container name
  std::string disableVideo;
  std::string disableAudio;
  std::string extraOptions;
  std::string profileTitle;
};

}  // namespace zv::profiles
