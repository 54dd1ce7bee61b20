// The checks before a run: what would make a job fail late and can be known
// when Convert is pressed - a source that is gone or cannot be read, an
// output folder that cannot be written or made, a file system too small for
// the outputs, a video profile over a source without a picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/Jobs.h"
#include "shell/PreflightFileSystem.h"

namespace zv::shell {

struct PreflightProblem {
  uint64_t jobId = 0;
  std::string fileName;  // as the job's row names it
  std::string text;      // the problem in plain words
};

struct RunJob {
  const ConversionJob* job = nullptr;
  std::string outputFolder;  // where its output is written
};

// The bytes a job is expected to write: (video + audio bit rate) x duration.
// A video bit rate left to the encoder is taken as the source's
// (sourceBytes x 8 / duration) scaled by the output's picture area over the
// source's. 0 when the duration is not known.
int64_t EstimatedOutputBytes(const ConversionJob& job, int64_t sourceBytes);

// What a file system must have free for outputs of this size: 10 % more.
constexpr int64_t WithSpaceMargin(int64_t bytes) { return bytes + bytes / 10; }

// Every problem found, in job order; a job may have several. The free room
// of a file system goes to the jobs writing there in order, skipping those
// that do not fit or have another problem.
std::vector<PreflightProblem> CheckBeforeRun(const std::vector<RunJob>& jobs, const PreflightFileSystem& fileSystem);

}  // namespace zv::shell
