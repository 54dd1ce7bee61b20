// The encoder's task list: each task a transcoding object with the decoders
// attached to its inputs and copies of its option records. Private to the
// engine: the encoder's users see tasks by their index.
#pragma once

#include <memory>
#include <vector>

#include "engine/Decoder.h"
#include "engine/TaskRunner.h"
#include "engine/TaskOptions.h"
#include "engine/core/Transcoder.h"

namespace zv::engine {

class RunnerTask : public Transcoder {
 public:
  explicit RunnerTask(TaskRunner& owner) : owner(owner) {}
  ~RunnerTask() override;
  TaskRunner& owner;
  std::vector<std::unique_ptr<Decoder>> decoders;  // per input, created on demand
  std::vector<InputOptions> inputOptions;
  std::vector<OutputOptions> outputOptions;
  bool cancelled = false;  // stopped before its turn: ends without running
};

class TaskList {
 public:
  int Add(std::unique_ptr<RunnerTask> task);
  void Delete(int index);
  void Clear();
  RunnerTask& Get(int index) const;
  int IndexOf(const Transcoder* task) const;
  int Count() const { return static_cast<int>(tasks_.size()); }
  void Pause();
  void Resume();
  void Stop(bool wait);
  void SetPreviewBit(uint8_t bit, bool on);

 private:
  std::vector<std::unique_ptr<RunnerTask>> tasks_;
};

}  // namespace zv::engine
