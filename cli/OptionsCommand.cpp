// "zentravo-cli options": the Output Options dialog driven from the command
// line through a view without a window, so that anyone can see the option
// texts a profile produces for a source, and the values the dialog keeps.
#include "cli/OptionsCommand.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/Decoder.h"
#include "engine/LibraryLoader.h"
#include "profiles/HeadlessOutputOptionsView.h"
#include "profiles/OutputOptionsController.h"

namespace {

using zv::OptionControl;
using C = OptionControl;

struct Arguments {
  std::string category, profile, quality, size, rate, sampleRate, channels, aspect, source;
  std::optional<int> videoBitrate, audioBitrate, volume;
  bool keepAspect = false;
};

struct HelpWanted {};

int Number(const char* option, const std::string& text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    throw UsageError(std::string(option) + " needs a whole number, not \"" + text + "\"");
  return value;
}

// Takes the dialog option at args[index] (and its value); false for any
// other argument.
bool ParseDialogOption(const std::vector<std::string>& args, size_t& index, Arguments& result) {
  struct TextOption {
    const char* name;
    std::string Arguments::*field;
  };
  const TextOption texts[] = {{"--category", &Arguments::category}, {"--profile", &Arguments::profile},
                              {"--quality", &Arguments::quality},   {"--size", &Arguments::size},
                              {"--rate", &Arguments::rate},         {"--samplerate", &Arguments::sampleRate},
                              {"--channels", &Arguments::channels}, {"--aspect", &Arguments::aspect}};
  struct NumberOption {
    const char* name;
    std::optional<int> Arguments::*field;
  };
  const NumberOption numbers[] = {{"--vbitrate", &Arguments::videoBitrate},
                                  {"--abitrate", &Arguments::audioBitrate},
                                  {"--volume", &Arguments::volume}};
  const std::string& arg = args[index];
  auto value = [&]() -> std::string {
    if (index + 1 >= args.size()) throw UsageError(arg + " needs a value");
    return args[++index];
  };
  for (const TextOption& option : texts)
    if (arg == option.name) {
      result.*option.field = value();
      return true;
    }
  for (const NumberOption& option : numbers)
    if (arg == option.name) {
      result.*option.field = Number(option.name, value());
      return true;
    }
  if (arg == "--keep-aspect") {
    result.keepAspect = true;
    return true;
  }
  return false;
}

Arguments Parse(int argc, char** argv) {
  const std::vector<std::string> argList(argv, argv + argc);
  Arguments args;
  for (size_t i = 0; i < argList.size(); ++i) {
    if (ParseDialogOption(argList, i, args)) continue;
    const std::string& arg = argList[i];
    if (arg == "--help") throw HelpWanted();
    if (arg.rfind("--", 0) == 0) throw UsageError("unknown option " + arg);
    if (!args.source.empty()) throw UsageError("one source only");
    args.source = arg;
  }
  if (args.source.empty()) throw UsageError("no source given");
  if (!args.category.empty() && !args.profile.empty()) throw UsageError("--category or --profile, not both");
  return args;
}

std::string Choices(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "\"" : ", \"") + item + "\"";
  return text.empty() ? "none" : text;
}

const zv::Category& CategoryOfGroup(const std::string& group) {
  for (const zv::Category& category : zv::Categories)
    if (group == category.group) return category;
  std::vector<std::string> groups;
  for (const zv::Category& category : zv::Categories) groups.push_back(category.group);
  throw UsageError("no category \"" + group + "\"; the categories are " + Choices(groups));
}

// The user clicks a category button.
void ClickCategory(zv::OutputOptionsController& dialog, zv::HeadlessOutputOptionsView& view,
                   const zv::Category& category) {
  view.SetPressed(category.button, true);
  dialog.ButtonChoice(category.tag);
}

// The user picks an item of a list that refuses typing.
void Pick(zv::OutputOptionsController& dialog, C list, const char* option, const std::string& text) {
  if (!dialog.Enabled(list)) throw UsageError(std::string(option) + " does not apply to this profile");
  const std::vector<std::string>& items = dialog.Items(list);
  if (std::find(items.begin(), items.end(), text) == items.end())
    throw UsageError(std::string(option) + " \"" + text + "\" is not offered; the choices are " + Choices(items));
  dialog.ListTextChanged(list, text);
}

void Type(zv::OutputOptionsController& dialog, C list, const char* option, const std::string& text) {
  if (!dialog.Enabled(list)) throw UsageError(std::string(option) + " does not apply to this profile");
  dialog.ListTextChanged(list, text);
}

void Apply(const Arguments& args, zv::OutputOptionsController& dialog, zv::HeadlessOutputOptionsView& view) {
  if (!args.category.empty()) ClickCategory(dialog, view, CategoryOfGroup(args.category));
  if (!args.profile.empty()) {
    zv::Profile profile = zv::FindProfile(dialog.CatalogueRoot(), args.profile);
    if (!profile.Exists())
      throw UsageError("no profile \"" + args.profile + "\"; \"zentravo-cli --profiles\" lists them");
    ClickCategory(dialog, view, CategoryOfGroup(profile.Groups()));
    if (dialog.Text(C::Profile) != args.profile) Pick(dialog, C::Profile, "--profile", args.profile);
  }
  if (!args.quality.empty()) Pick(dialog, C::Quality, "--quality", args.quality);
  if (!args.size.empty()) Pick(dialog, C::FrameSize, "--size", args.size);
  if (!args.rate.empty()) Pick(dialog, C::FrameRate, "--rate", args.rate);
  if (args.videoBitrate) dialog.TrackBarChanged(C::VideoBitrate, *args.videoBitrate);
  if (args.audioBitrate) dialog.TrackBarChanged(C::AudioBitrate, *args.audioBitrate);
  if (!args.sampleRate.empty()) Type(dialog, C::SampleRate, "--samplerate", args.sampleRate);
  if (!args.channels.empty()) Type(dialog, C::Channels, "--channels", args.channels);
  if (!args.aspect.empty()) {
    if (!dialog.Visible(C::AspectRatio)) throw UsageError("--aspect does not apply to this profile");
    const std::vector<std::string>& items = dialog.Items(C::AspectRatio);
    auto found = std::find(items.begin(), items.end(), args.aspect);
    if (found == items.end())
      throw UsageError("--aspect \"" + args.aspect + "\" is not offered; the choices are " + Choices(items));
    view.Choose(C::AspectRatio, static_cast<int>(found - items.begin()));
  }
  if (args.volume) {
    view.SetChecked(C::AdjustVolume, true);
    dialog.AdjustVolumeToggled();
    dialog.TrackBarChanged(C::Volume, *args.volume);
  }
}

std::string Shortest(double value) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : "nan";
}

template <class TArray>
std::string Joined(const TArray& values) {
  std::string text;
  for (auto value : values) text += (text.empty() ? "" : ",") + std::to_string(static_cast<int>(value));
  return text;
}

void PrintVars(const zv::ProfileValues& vars) {
  const std::pair<const char*, std::string> lines[] = {
      {"Extension", vars.extension},
      {"Width", std::to_string(vars.width)},
      {"Height", std::to_string(vars.height)},
      {"PictureValues", Joined(vars.pictureValues)},
      {"PictureSwitches", Joined(vars.pictureSwitches)},
      {"Margins", Joined(vars.margins)},
      {"SourceAspect", Shortest(vars.sourceAspect)},
      {"TargetAspect", Shortest(vars.targetAspect)},
      {"SourceWidth", std::to_string(vars.sourceWidth)},
      {"SourceHeight", std::to_string(vars.sourceHeight)},
      {"ProfileGroup", vars.profileGroup},
      {"ExtensionMask", vars.extensionMask},
      {"VideoTag", vars.videoTag},
      {"Level", vars.level},
      {"PresetFile", vars.presetFile},
      {"OutputFormat", vars.outputFormat},
      {"DisableVideo", vars.disableVideo},
      {"DisableAudio", vars.disableAudio},
      {"ExtraOptions", vars.extraOptions},
      {"ProfileTitle", vars.profileTitle},
  };
  for (const auto& [name, value] : lines) std::printf("%s=%s\n", name, value.c_str());
}

}  // namespace

DialogActions TakeDialogOptions(const std::vector<std::string>& givenArgs, std::vector<std::string>& rest) {
  Arguments args;
  for (size_t i = 0; i < givenArgs.size(); ++i)
    if (!ParseDialogOption(givenArgs, i, args)) rest.push_back(givenArgs[i]);
  if (!args.category.empty() && !args.profile.empty()) throw UsageError("--category or --profile, not both");
  return [args](zv::OutputOptionsController& dialog, zv::HeadlessOutputOptionsView& view) {
    if (args.keepAspect) view.SetChecked(C::KeepAspect, true);
    Apply(args, dialog, view);
  };
}

void PrintOptionsCommandHelp() {
  std::printf(
      "       zentravo-cli options [--category GROUP | --profile TITLE] [--quality Q] [--size S]\n"
      "                    [--rate R] [--vbitrate K] [--abitrate K] [--samplerate N] [--channels N]\n"
      "                    [--aspect A] [--keep-aspect] [--volume N] SOURCE\n"
      "                              the input and output option texts the Output Options dialog\n"
      "                              builds for SOURCE, then the values it keeps (Name=value)\n");
}

int RunOptionsCommand(int argc, char** argv) {
  try {
    const Arguments args = Parse(argc, argv);
    zv::LibraryLoader& loader = zv::MediaLibraries();
    if (!loader.LoadLibs(zv::EncoderLibraries)) {
      std::fprintf(stderr, "%s\n", loader.LastErrMsg().c_str());
      return 1;
    }
    zv::Decoder decoder;
    if (!decoder.LoadFile(args.source)) {
      std::fprintf(stderr, "zentravo-cli options: cannot open %s: %s\n", args.source.c_str(),
                   decoder.LastErrMsg().c_str());
      return 1;
    }
    zv::HeadlessOutputOptionsView view;
    zv::InputOptions input;
    zv::OutputOptions output;
    std::string folder;
    zv::OutputOptionsController dialog(view, decoder, {input, output, folder, nullptr});
    view.onScrubberChange = [&dialog] { dialog.ScrubberMoved(); };
    view.SetChecked(C::KeepAspect, args.keepAspect);
    dialog.Show();
    Apply(args, dialog, view);
    dialog.Accept();
    std::printf("%s\n%s\n", input.options.c_str(), output.options.c_str());
    PrintVars(dialog.vars);
    return 0;
  } catch (const HelpWanted&) {
    std::printf("usage:\n");
    PrintOptionsCommandHelp();
    return 0;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "zentravo-cli options: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zentravo-cli options: %s\n", e.what());
    return 1;
  }
}
