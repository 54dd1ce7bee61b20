// The option records the application hands to the encoder: one input and one
// output of a task, with option texts in the engine's option language.
// Assigning a value-initialised record ({}) is the design's clearing.
#pragma once

#include <cstdint>
#include <string>

namespace zv {

struct TInputOptions {
  std::string FileName;  // UTF-8 path or address
  std::string Options;   // parsed with ParseOptions
  std::string Presets;   // applied with ParsePresets
  int32_t Tag = 0;       // not used by the encoder
  void* UserData = nullptr;
};

struct TOutputOptions {
  std::string FileName;
  std::string Options;
  std::string Presets;
  bool AudioHook = false;
  bool VideoInputHook = false;
  bool VideoOutputHook = false;
  int32_t VideoHookBitsPixel = 24;  // 8, 15, 16, 24 or 32
  bool FrameInputHook = false;
  bool FrameOutputHook = false;
  bool Join = false;  // join all the task's inputs, in order, into this output
  int32_t Tag = 0;    // not used by the encoder
  // The caller's own data; the queue points it at its hand-over record.
  void* UserData = nullptr;
};

}  // namespace zv
