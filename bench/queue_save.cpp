// How long the window holds up to save its queue file: 100 jobs of typical
// settings turned into text, and the text written, synced and renamed into
// place. The save runs on the main thread at every change of the queue and
// every job's state change, so it should stay well under a frame (16 ms).
//   build/test/bench/queue_save [folder] [runs]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/QueueFile.h"

namespace {

using Clock = std::chrono::steady_clock;

zv::shell::StoredQueue HundredJobs() {
  zv::shell::StoredQueue queue;
  queue.endedNormally = false;
  for (int i = 0; i < 100; ++i) {
    zv::shell::StoredJob stored{{}, 0, " holiday clip " + std::to_string(i) + ".mp4", "00:03:20", "120.5 MB"};
    zv::shell::ConversionJob& job = stored.job;
    job.inputOptions.fileName = "/home/user/Videos/holiday clip " + std::to_string(i) + ".mp4";
    job.sources = {job.inputOptions.fileName};
    job.outputOptions.options =
        "-f psp -c:v libx264 -b:v 768k -level 21 -c:a aac -ac 2 -ar 44100 -b:a 128k -mbd 2 -coder 1 -cmp 2 "
        "-subcmp 2 -vf scale=480:272";
    job.outputPath = "/home/user/Documents/VideoOutput/holiday clip " + std::to_string(i) + ".mp4";
    job.profileTitle = "Sony PSP MPEG-4 H264 Movie (*.mp4)";
    job.profileGroup = "psp";
    job.extension = ".mp4";
    job.videoCodec = "libx264";
    job.audioCodec = "aac";
    job.frameSize = "480x272";
    job.duration = 200'000'000;
    job.sourceAspect = 16.0 / 9.0;
    queue.jobs.push_back(std::move(stored));
  }
  return queue;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : "";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
  std::string made;
  if (folder.empty()) {
    char pattern[] = "/tmp/zv-queue-bench.XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    folder = made = pattern;
  }
  const zv::shell::StoredQueue queue = HundredJobs();
  zv::shell::QueueFile file(folder + "/zentravo/queue.json");
  std::vector<double> text, save;
  size_t bytes = 0;
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    bytes = zv::shell::QueueText(queue).size();
    const auto middle = Clock::now();
    std::string error;
    if (!file.Write(queue, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    const auto end = Clock::now();
    text.push_back(std::chrono::duration<double, std::milli>(middle - start).count());
    save.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::printf("100 jobs, %zu bytes: text %.2f ms median (best %.2f), whole save %.2f ms median (best %.2f)\n", bytes,
              Median(text), *std::min_element(text.begin(), text.end()), Median(save),
              *std::min_element(save.begin(), save.end()));
  if (!made.empty()) std::filesystem::remove_all(made);
  return 0;
}
