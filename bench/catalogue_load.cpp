// How long the Output Options dialog waits for its catalogue: finding the
// resource, parsing it and binding the root, and then reading every list of
// every profile once. Prints the median and best of many runs; the goal for
// load and bind is well under 5 ms.
//   build/test/bench/catalogue_load [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "profiles/Catalogue.h"

namespace {

using Clock = std::chrono::steady_clock;

// Touches what the dialog reads when it selects each profile in turn.
size_t ReadEverything(const zv::profiles::CatalogueRoot& root) {
  size_t seen = 0;
  zv::profiles::ProfileList profiles = root.Profiles();
  for (int p = 0; p < profiles.Count(); ++p) {
    zv::profiles::Profile profile = profiles.Items(p);
    seen += profile.Desc().size() + profile.Groups().size();
    zv::profiles::VideoParams video = profile.Params().Video();
    zv::profiles::AudioParams audio = profile.Params().Audio();
    auto walk = [&](const auto& list) {
      for (int i = 0; i < list.Count(); ++i) seen += list.Items(i).Text().size();
      seen += static_cast<size_t>(list.DefaultIndex() + 1);
    };
    walk(video.Quality());
    walk(video.Codec());
    walk(video.Size());
    walk(video.Bitrate());
    walk(video.Framerate());
    walk(video.Aspect());
    walk(video.Videopreset());
    walk(audio.Codec());
    walk(audio.Bitrate());
    walk(audio.Samplerate());
    walk(audio.Channel());
    walk(audio.DisableStream());
    walk(audio.Quality());
    walk(audio.DisableStreamVideo());
    seen += video.Level().Value().Text().size();
    seen += profile.Commands().Items(0).Output().size();
  }
  return seen;
}

double Milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

void Report(const char* what, std::vector<double>& times) {
  std::sort(times.begin(), times.end());
  std::printf("%-28s median %.3f ms   best %.3f ms   (%zu runs)\n", what, times[times.size() / 2], times.front(),
              times.size());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
  std::vector<double> load, walk;
  size_t seen = 0;
  for (int i = 0; i < runs; ++i) {
    Clock::time_point start = Clock::now();
    zv::profiles::CatalogueRoot root = zv::profiles::LoadCatalogue();
    Clock::time_point loaded = Clock::now();
    seen += ReadEverything(root);
    Clock::time_point read = Clock::now();
    load.push_back(Milliseconds(loaded - start));
    walk.push_back(Milliseconds(read - loaded));
  }
  Report("load and bind", load);
  Report("read every list", walk);
  return seen == 0;  // keeps the reads from being optimised away
}
