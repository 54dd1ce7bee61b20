// What the application hands the engine per input and per output of a task:
// the file, its option text and preset text, and for the output the hook
// switches and the join flag.
#pragma once

#include <string>

namespace zv::engine {

struct InputOptions {
  std::string fileName;
  std::string options;
  std::string presets;
  int reserved1 = 0;
  int reserved2 = 0;
};

struct OutputOptions {
  std::string fileName;
  std::string options;
  std::string presets;
  bool audioHook = false;
  bool videoInputHook = false;
  bool videoOutputHook = false;
  int videoHookBitsPixel = 24;
  bool frameInputHook = false;
  bool frameOutputHook = false;
  bool join = false;
  int reserved1 = 0;
  int reserved2 = 0;
};

}  // namespace zv::engine
