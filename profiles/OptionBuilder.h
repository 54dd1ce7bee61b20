// The encoder option builder: turns the Output Options dialog's choices, its
// kept profile values and the facts of the source into the engine's output
// option record, with the video filter chain (scale, letterbox pad, display
// aspect). It reads plain values, so it runs without a dialog or a file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "EncoderOptions.h"
#include "TmpVars.h"

namespace zv {

// The dialog as the builder reads it: control texts, positions and states.
struct TDialogChoices {
  std::string ProfileGroup;  // the groups of the profile named by cmbFormats
  std::string Quality;
  std::string VideoCodec;
  bool VideoCodecEnabled = true;
  std::string FrameSize;
  bool FrameSizeEnabled = true;
  std::string FrameRate;
  bool FrameRateEnabled = true;
  std::string AudioCodec, AudioChannels, AudioSampleRate;
  bool AspectVisible = false;
  std::string AspectItem;  // the text of grpAspectRatio's selected item
  bool NormVisible = false;
  int NormIndex = -1;
  int VideoBitrate = 0, AudioBitrate = 0, Volume = 256;
  bool AdjustVolume = false;  // chkAudioVolume
  bool KeepAspect = false;    // chkKeepAspect
  bool EditMode = false, FromDVD = false;
};

// The source's first video stream; Width and Height -1 without one.
struct TSourceFacts {
  int Width = -1, Height = -1;
  int FrameRateNum = 0, FrameRateDen = 0;
  bool HasVideo = false;
};

// What the builder asks of the machine; asked only when needed.
struct TBuilderServices {
  std::function<std::string()> AudioEncoderName;
  std::function<int()> ProcessorCount;
};

struct TBuildResult {
  TOutputOptions Output;
  std::string FilterChain;
};

// Writes the option text and Join flag, and Vars' Extension, Width, Height,
// SourceAspect and TargetAspect.
TBuildResult BuildOutputOptions(const TDialogChoices& AChoices, const TSourceFacts& ASource,
                                const TBuilderServices& AServices, TTmpVars& AVars);

// A profile of the audio category ("audio_a") makes sound only; every other
// category makes a movie and needs a picture to make it from.
bool ProfileNeedsPicture(std::string_view AProfileGroup);

// Appends " " + APiece: the text starts with a blank, pieces one blank apart.
void AddOutputOption(std::string& AOptions, std::string_view APiece);
// Appends APiece to a comma-separated chain; an empty piece is ignored.
void AddVideoFilter(std::string& AChain, std::string_view APiece);

// "a:b" -> a / b, IEEE division (b = 0 gives infinity or NaN).
double AspectValue(std::string_view AText);
// "WxH" less the margins: "W-h:H-v".
std::string InnerScale(std::string_view ASize, int AHorizontal, int AVertical);
// "pad=W:H:left:top:black" for a size text ("480x272", "Original"), or empty
// when no margin is above 0. "original" is the kept source size of AVars.
std::string PadFilter(int ATop, int ABottom, int ALeft, int ARight, std::string_view ASize, const TTmpVars& AVars);

// The letterbox or pillarbox that keeps the source's aspect inside the frame.
struct TKeepAspect {
  int32_t Left = 0, Top = 0, Bottom = 0, Right = 0;
  std::string Filter;
  bool Active = false;
};
// ASizeText is the frame-size control's text, for the pad filter.
TKeepAspect KeepAspect(const TTmpVars& AVars, std::string_view ASizeText);

// "libfaac" when the loaded codec library has an encoder of that name, else
// "aac" (also when the library is not loaded).
std::string AudioEncoderName();
// The processors the system has online; at least 1.
int ProcessorCount();

}  // namespace zv
