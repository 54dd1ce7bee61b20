// Benchmark of the decoder as the preview drives it: one step forward, and a
// jump to a time (seek, decode up to it, draw), against the ffmpeg program
// fetching the picture at the same times, and the jump to the end. Prints
// medians and ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/Decoder.h"
#include "engine/LibraryLoader.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A jump as the preview makes it: seek and decode to the picture at the
// time, then draw it.
bool Jump(zv::engine::Decoder& decoder, int64_t target, zv::engine::Bitmap& bitmap) {
  return decoder.DecodeAt(target) && decoder.CopyToBitmap(bitmap);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [STEPS [JUMPS]]\n", argv[0]);
    return 2;
  }
  const std::string file = argv[1];
  const int steps = argc > 2 ? std::atoi(argv[2]) : 100;
  const int jumps = argc > 3 ? std::atoi(argv[3]) : 15;

  zv::engine::LibraryLoader& loader = zv::engine::MediaLibraries();
  if (!loader.LoadLibs(zv::engine::DecoderLibraries)) {
    std::fprintf(stderr, "%s\n", loader.LastErrMsg().c_str());
    return 1;
  }
  zv::engine::Decoder decoder;
  if (!decoder.LoadFile(file)) {
    std::fprintf(stderr, "%s\n", decoder.LastErrMsg().c_str());
    return 1;
  }
  zv::engine::FileStreamInfo info;
  decoder.GetFileStreamInfo(info);
  zv::engine::VideoStreamInfo video;
  decoder.GetVideoStreamInfo(video);
  std::printf("source: %s, %dx%d, %.1f s\n", file.c_str(), video.width, video.height, info.duration / 1e6);

  zv::engine::Bitmap bitmap;
  std::vector<double> decodeOnly, stepWithBitmap;
  decoder.Seek(0, zv::engine::sfNone);
  for (int i = 0; i < steps; ++i) {
    const auto start = Clock::now();
    if (!decoder.Decode()) break;
    const auto decoded = Clock::now();
    decoder.CopyToBitmap(bitmap);
    const auto drawn = Clock::now();
    decodeOnly.push_back(Ms(decoded - start));
    stepWithBitmap.push_back(Ms(drawn - start));
  }

  std::mt19937_64 random(20240611);
  std::uniform_int_distribution<int64_t> pick(500000, std::max<int64_t>(info.duration - 500000, 500001));
  std::vector<int64_t> times;
  for (int i = 0; i < jumps; ++i) times.push_back(pick(random));

  std::vector<double> ours, theirs;
  int failed = 0;
  for (int64_t t : times) {
    const auto start = Clock::now();
    if (!Jump(decoder, t, bitmap)) ++failed;
    ours.push_back(Ms(Clock::now() - start));
  }
  for (int64_t t : times) {
    const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -ss " + std::to_string(t / 1e6) +
                                " -i '" + file + "' -frames:v 1 -f null - >/dev/null 2>&1";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) ++failed;
    theirs.push_back(Ms(Clock::now() - start));
  }

  // The scrubber's end asks for the duration, one frame past the last picture.
  std::vector<double> ends;
  int endsWithoutPicture = 0;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    if (!Jump(decoder, info.duration, bitmap)) ++endsWithoutPicture;
    ends.push_back(Ms(Clock::now() - start));
  }

  const double step = Median(stepWithBitmap), jump = Median(ours), peer = Median(theirs);
  std::printf("step (Decode):                 median %7.1f ms over %zu steps\n", Median(decodeOnly), decodeOnly.size());
  std::printf("step (Decode + CopyToBitmap):  median %7.1f ms   goal <= 30 ms\n", step);
  std::printf("jump (Seek + decode to T + bitmap): median %7.1f ms over %zu times   goal <= 150 ms\n", jump,
              ours.size());
  std::printf("ffmpeg -ss T -i file -frames:v 1 -f null -: median %7.1f ms\n", peer);
  std::printf("ratio jump / ffmpeg: %.2f\n", peer > 0 ? jump / peer : 0.0);
  std::printf("end (jump to the duration + bitmap): median %7.1f ms over %zu jumps, %d without a picture\n",
              Median(ends), ends.size(), endsWithoutPicture);
  if (failed) std::printf("failures: %d\n", failed);
  return 0;
}
