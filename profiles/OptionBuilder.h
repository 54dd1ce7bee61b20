// The encoder option builder: turns the Output Options dialog's choices, its
// kept profile values and the facts of the source into the engine's output
// option record, with the video filter chain (scale, letterbox pad, display
// aspect). It reads plain values, so it runs without a dialog or a file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/TaskOptions.h"
#include "profiles/ProfileValues.h"

namespace zv::profiles {

// The dialog as the builder reads it: control texts, positions and states.
struct DialogChoices {
  std::string profileGroup;  // the groups of the profile chosen in the profile list
  std::string quality;
  std::string videoCodec;
  bool videoCodecEnabled = true;
  std::string frameSize;
  bool frameSizeEnabled = true;
  std::string frameRate;
  bool frameRateEnabled = true;
  std::string audioCodec, audioChannels, audioSampleRate;
  bool aspectVisible = false;
  std::string aspectItem;  // the text of the aspect ratio group's selected item
  bool normVisible = false;
  int normIndex = -1;
  int videoBitrate = 0, audioBitrate = 0, volume = 256;
  bool adjustVolume = false;  // the Adjust Volume box
  bool keepAspect = false;    // the Keep Aspect box
  bool editMode = false, fromDVD = false;
};

// The source's first video stream; Width and Height -1 without one.
struct SourceFacts {
  int width = -1, height = -1;
  int frameRateNum = 0, frameRateDen = 0;
  bool hasVideo = false;
};

// What the builder asks of the machine; asked only when needed.
struct BuilderServices {
  std::function<std::string()> audioEncoderName;
  std::function<int()> processorCount;
};

struct BuildResult {
  engine::OutputOptions output;
  std::string filterChain;
};

// Writes the option text and Join flag, and Vars' Extension, Width, Height,
// SourceAspect and TargetAspect.
BuildResult BuildOutputOptions(const DialogChoices& choices, const SourceFacts& source, const BuilderServices& services,
                               ProfileValues& vars);

// A profile of the audio category ("audio_a") makes sound only; every other
// category makes a movie and needs a picture to make it from.
bool ProfileNeedsPicture(std::string_view profileGroup);

// Appends " " + piece: the text starts with a blank, pieces one blank apart.
void AddOutputOption(std::string& options, std::string_view piece);
// Appends piece to a comma-separated chain; an empty piece is ignored.
void AddVideoFilter(std::string& chain, std::string_view piece);

// "a:b" -> a / b, IEEE division (b = 0 gives infinity or NaN).
double AspectValue(std::string_view text);
// "WxH" less the margins: "W-h:H-v".
std::string InnerScale(std::string_view size, int horizontal, int vertical);
// "pad=W:H:left:top:black" for a size text ("480x272", "Original"), or empty
// when no margin is above 0. "original" is the kept source size of vars.
std::string PadFilter(int top, int bottom, int left, int right, std::string_view size, const ProfileValues& vars);

// The letterbox or pillarbox that keeps the source's aspect inside the frame.
struct KeepAspect {
  int32_t left = 0, top = 0, bottom = 0, right = 0;
  std::string filter;
  bool active = false;
};
// sizeText is the frame-size control's text, for the pad filter.
KeepAspect FitKeepingAspect(const ProfileValues& vars, std::string_view sizeText);

// "libfaac" when the loaded codec library has an encoder of that name, else
// "aac" (also when the library is not loaded).
std::string AudioEncoderName();
// The processors the system has online; at least 1.
int ProcessorCount();

}  // namespace zv::profiles
