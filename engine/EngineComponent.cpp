#include "engine/EngineComponent.h"

#include <fstream>

namespace zv::engine {
namespace {

constexpr int DefaultTimeout = 30000;

bool ReadTracerPid() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("TracerPid:", 0) == 0) return std::stol(line.substr(10)) != 0;
  return false;
}

}  // namespace

bool RunningUnderDebugger() {
  static const bool traced = ReadTracerPid();
  return traced;
}

// Stepping through a conversion in a debugger must not trip the time-outs.
EngineComponent::EngineComponent()
    : readTimeout(RunningUnderDebugger() ? 0 : DefaultTimeout),
      writeTimeout(RunningUnderDebugger() ? 0 : DefaultTimeout) {}

}  // namespace zv::engine
