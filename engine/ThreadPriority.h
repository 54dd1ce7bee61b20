// How the worker threads of a run are scheduled.
#pragma once

namespace zv::engine {

enum class ThreadPriority { Idle, Lowest, Lower, Normal, Higher, Highest, TimeCritical };

}  // namespace zv::engine
