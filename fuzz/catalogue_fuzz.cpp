// Any text as the profile catalogue: parsed and bound (XmlBinding, Catalogue),
// then every group and profile read the way the Output Options dialog reads
// them. A damaged document may only raise CatalogueError.
#include <cstdint>
#include <string_view>

#include "profiles/Catalogue.h"

using namespace zv::profiles;

namespace {

// Each read gets its own try block, so a CatalogueError from one value does not keep the following
// ones from being read. Any other exception passes through and ends the run as a finding.
template <class F>
void Read(F read) {
  try {
    read();
  } catch (const CatalogueError&) {
  }
}

template <class TList>
void ReadList(const TList& list) {
  Read([&] { list.Name(); });
  Read([&] { list.Visible(); });
  Read([&] { list.DefaultIndex(); });
  // Count is called outside Read: if it throws, the rest of this input is skipped and the handler
  // in LLVMFuzzerTestOneInput takes the error.
  for (int i = 0, n = list.Count(); i < n; ++i) Read([&] { list.Value(i); });
}

void ReadQuality(const QualityList& list) {
  Read([&] { list.Visible(); });
  for (int i = 0, n = list.Count(); i < n; ++i) {
    // Also outside Read, so an option that cannot be fetched ends the input, while a bad field of
    // a fetched option costs only that field.
    const QualityOption option = list.Items(i);
    Read([&] { option.Default(); });
    Read([&] { option.Video().Bitrate(); });
    Read([&] { option.Audio().Samplerate(); });
    Read([&] { option.Audio().Channels(); });
  }
}

void ReadProfile(const CatalogueRoot& root, const Profile& profile) {
  // Looks the profile up by its own description, to run the search on whatever text the document
  // holds; the result is not used.
  FindProfile(root, profile.Desc());
  const VideoParams video = profile.Params().Video();
  ReadQuality(video.Quality());
  ReadList(video.Codec());
  ReadList(video.Size());
  ReadList(video.Bitrate());
  ReadList(video.Framerate());
  ReadList(video.Aspect());
  ReadList(video.Videopreset());
  ReadList(video.Tvtype());
  ReadList(video.Pixelformat());
  ReadList(video.Interlaced());
  ReadList(video.Author());
  Read([&] { video.Videotag().Value(); });
  Read([&] { video.Level().Value().Default(); });
  const AudioParams audio = profile.Params().Audio();
  ReadQuality(audio.Quality());
  ReadList(audio.Codec());
  ReadList(audio.Bitrate());
  ReadList(audio.Samplerate());
  ReadList(audio.Channel());
  ReadList(audio.DisableStream());
  ReadList(audio.AvSync());
  ReadList(audio.Delayaudio());
  ReadList(audio.DisableStreamVideo());
  const ProfileCommands commands = profile.Commands();
  for (int i = 0, n = commands.Count(); i < n; ++i) commands.Items(i).Extra();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    // The view carries the length because the fuzzer's bytes have no terminating zero.
    const CatalogueRoot root =
        GetCatalogueRoot(ParseXMLDocument(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz input"));
    const CatalogueGroups groups = root.Groups();
    for (int i = 0, n = groups.Count(); i < n; ++i) groups.Items(i).Pane();
    const ProfileList profiles = root.Profiles();
    for (int i = 0, n = profiles.Count(); i < n; ++i) ReadProfile(root, profiles.Items(i));
  } catch (const CatalogueError&) {
  }
  // Rejected documents return 0 as well, so libFuzzer may keep them in its corpus and mutate them
  // further.
  return 0;
}
