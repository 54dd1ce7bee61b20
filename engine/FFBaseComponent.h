// Common base of the engine's components (encoder, decoder, logger): the
// version text and the I/O time-outs handed to transcoding objects and decoders.
#pragma once

#include <string>

namespace zv {

class TFFBaseComponent {
 public:
  TFFBaseComponent();
  virtual ~TFFBaseComponent() = default;
  TFFBaseComponent(const TFFBaseComponent&) = delete;
  TFFBaseComponent& operator=(const TFFBaseComponent&) = delete;

  std::string About;
  static constexpr const char* Version = "4.7";
  // Milliseconds; 0 disables the time-out.
  int ReadTimeout;
  int WriteTimeout;
};

// True when a tracer (a debugger) is attached to this process; tested once.
bool RunningUnderDebugger();

}  // namespace zv
