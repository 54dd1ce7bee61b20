// Common base of the engine's components (encoder, decoder, logger): the
// version text and the I/O time-outs handed to transcoding objects and decoders.
#pragma once

#include <string>

namespace zv::engine {

class EngineComponent {
 public:
  EngineComponent();
  virtual ~EngineComponent() = default;
  EngineComponent(const EngineComponent&) = delete;
  EngineComponent& operator=(const EngineComponent&) = delete;

  std::string about;
  static constexpr const char* Version = "4.7";
  // Milliseconds; 0 disables the time-out.
  int readTimeout;
  int writeTimeout;
};

// True when a tracer (a debugger) is attached to this process; tested once.
bool RunningUnderDebugger();

}  // namespace zv::engine
