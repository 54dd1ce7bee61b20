// What the application hands the engine per input and per output of a task:
// the file, its option text and preset text, and for the output the hook
// switches and the join flag.
#pragma once

#include <string>

namespace zv {

struct TInputOptions {
  std::string FileName;
  std::string Options;
  std::string Presets;
  int Reserved1 = 0;
  int Reserved2 = 0;
};

struct TOutputOptions {
  std::string FileName;
  std::string Options;
  std::string Presets;
  bool AudioHook = false;
  bool VideoInputHook = false;
  bool VideoOutputHook = false;
  int VideoHookBitsPixel = 24;
  bool FrameInputHook = false;
  bool FrameOutputHook = false;
  bool Join = false;
  int Reserved1 = 0;
  int Reserved2 = 0;
};

}  // namespace zv
