// "zentravo-cli options": the Output Options dialog driven from the command
// line through a view without a window, so that anyone can see the option
// texts a profile produces for a source, and the values the dialog keeps.
#include "OptionsCommand.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "FFDecode.h"
#include "FFLoad.h"
#include "OptionsU.h"
#include "OptionsViewState.h"

namespace {

using zv::TOptionControl;
using C = TOptionControl;

struct TArguments {
  std::string Category, Profile, Quality, Size, Rate, SampleRate, Channels, Aspect, Source;
  std::optional<int> VideoBitrate, AudioBitrate, Volume;
  bool KeepAspect = false;
};

struct THelpWanted {};

int Number(const char* AOption, const std::string& AText) {
  int value = 0;
  auto [end, error] = std::from_chars(AText.data(), AText.data() + AText.size(), value);
  if (error != std::errc() || end != AText.data() + AText.size())
    throw TUsageError(std::string(AOption) + " needs a whole number, not \"" + AText + "\"");
  return value;
}

// Takes the dialog option at AArgs[AIndex] (and its value); false for any
// other argument.
bool ParseDialogOption(const std::vector<std::string>& AArgs, size_t& AIndex, TArguments& AResult) {
  struct TTextOption {
    const char* Name;
    std::string TArguments::*Field;
  };
  const TTextOption texts[] = {{"--category", &TArguments::Category}, {"--profile", &TArguments::Profile},
                               {"--quality", &TArguments::Quality},   {"--size", &TArguments::Size},
                               {"--rate", &TArguments::Rate},         {"--samplerate", &TArguments::SampleRate},
                               {"--channels", &TArguments::Channels}, {"--aspect", &TArguments::Aspect}};
  struct TNumberOption {
    const char* Name;
    std::optional<int> TArguments::*Field;
  };
  const TNumberOption numbers[] = {{"--vbitrate", &TArguments::VideoBitrate},
                                   {"--abitrate", &TArguments::AudioBitrate},
                                   {"--volume", &TArguments::Volume}};
  const std::string& arg = AArgs[AIndex];
  auto value = [&]() -> std::string {
    if (AIndex + 1 >= AArgs.size()) throw TUsageError(arg + " needs a value");
    return AArgs[++AIndex];
  };
  for (const TTextOption& option : texts)
    if (arg == option.Name) {
      AResult.*option.Field = value();
      return true;
    }
  for (const TNumberOption& option : numbers)
    if (arg == option.Name) {
      AResult.*option.Field = Number(option.Name, value());
      return true;
    }
  if (arg == "--keep-aspect") {
    AResult.KeepAspect = true;
    return true;
  }
  return false;
}

TArguments Parse(int argc, char** argv) {
  const std::vector<std::string> argList(argv, argv + argc);
  TArguments args;
  for (size_t i = 0; i < argList.size(); ++i) {
    if (ParseDialogOption(argList, i, args)) continue;
    const std::string& arg = argList[i];
    if (arg == "--help") throw THelpWanted();
    if (arg.rfind("--", 0) == 0) throw TUsageError("unknown option " + arg);
    if (!args.Source.empty()) throw TUsageError("one source only");
    args.Source = arg;
  }
  if (args.Source.empty()) throw TUsageError("no source given");
  if (!args.Category.empty() && !args.Profile.empty()) throw TUsageError("--category or --profile, not both");
  return args;
}

std::string Choices(const std::vector<std::string>& AItems) {
  std::string text;
  for (const std::string& item : AItems) text += (text.empty() ? "\"" : ", \"") + item + "\"";
  return text.empty() ? "none" : text;
}

const zv::TCategory& CategoryOfGroup(const std::string& AGroup) {
  for (const zv::TCategory& category : zv::Categories)
    if (AGroup == category.Group) return category;
  std::vector<std::string> groups;
  for (const zv::TCategory& category : zv::Categories) groups.push_back(category.Group);
  throw TUsageError("no category \"" + AGroup + "\"; the categories are " + Choices(groups));
}

// The user clicks a category button.
void ClickCategory(zv::TfrmOption& ADialog, zv::TOptionsViewState& AView, const zv::TCategory& ACategory) {
  AView.SetPressed(ACategory.Button, true);
  ADialog.ButtonChoice(ACategory.Tag);
}

// The user picks an item of a list that refuses typing.
void Pick(zv::TfrmOption& ADialog, C AList, const char* AOption, const std::string& AText) {
  if (!ADialog.Enabled(AList)) throw TUsageError(std::string(AOption) + " does not apply to this profile");
  const std::vector<std::string>& items = ADialog.Items(AList);
  if (std::find(items.begin(), items.end(), AText) == items.end())
    throw TUsageError(std::string(AOption) + " \"" + AText + "\" is not offered; the choices are " + Choices(items));
  ADialog.ListTextChanged(AList, AText);
}

void Type(zv::TfrmOption& ADialog, C AList, const char* AOption, const std::string& AText) {
  if (!ADialog.Enabled(AList)) throw TUsageError(std::string(AOption) + " does not apply to this profile");
  ADialog.ListTextChanged(AList, AText);
}

void Apply(const TArguments& AArgs, zv::TfrmOption& ADialog, zv::TOptionsViewState& AView) {
  if (!AArgs.Category.empty()) ClickCategory(ADialog, AView, CategoryOfGroup(AArgs.Category));
  if (!AArgs.Profile.empty()) {
    zv::TXMLProfileType profile = zv::FindProfile(ADialog.CatalogueRoot(), AArgs.Profile);
    if (!profile.Exists())
      throw TUsageError("no profile \"" + AArgs.Profile + "\"; \"zentravo-cli --profiles\" lists them");
    ClickCategory(ADialog, AView, CategoryOfGroup(profile.Groups()));
    if (ADialog.Text(C::cmbFormats) != AArgs.Profile) Pick(ADialog, C::cmbFormats, "--profile", AArgs.Profile);
  }
  if (!AArgs.Quality.empty()) Pick(ADialog, C::cmbQuality, "--quality", AArgs.Quality);
  if (!AArgs.Size.empty()) Pick(ADialog, C::cmbFrameSize, "--size", AArgs.Size);
  if (!AArgs.Rate.empty()) Pick(ADialog, C::cmbFrameRate, "--rate", AArgs.Rate);
  if (AArgs.VideoBitrate) ADialog.TrackBarChanged(C::trcBitRate, *AArgs.VideoBitrate);
  if (AArgs.AudioBitrate) ADialog.TrackBarChanged(C::trcAudioBitrate, *AArgs.AudioBitrate);
  if (!AArgs.SampleRate.empty()) Type(ADialog, C::cmbAudioSampleRate, "--samplerate", AArgs.SampleRate);
  if (!AArgs.Channels.empty()) Type(ADialog, C::cmbAudioChannels, "--channels", AArgs.Channels);
  if (!AArgs.Aspect.empty()) {
    if (!ADialog.Visible(C::grpAspectRatio)) throw TUsageError("--aspect does not apply to this profile");
    const std::vector<std::string>& items = ADialog.Items(C::grpAspectRatio);
    auto found = std::find(items.begin(), items.end(), AArgs.Aspect);
    if (found == items.end())
      throw TUsageError("--aspect \"" + AArgs.Aspect + "\" is not offered; the choices are " + Choices(items));
    AView.Choose(C::grpAspectRatio, static_cast<int>(found - items.begin()));
  }
  if (AArgs.Volume) {
    AView.SetChecked(C::chkAudioVolume, true);
    ADialog.chkAudioVolumeClick();
    ADialog.TrackBarChanged(C::trcVolume, *AArgs.Volume);
  }
}

std::string Shortest(double AValue) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, AValue);
  return error == std::errc() ? std::string(buffer, end) : "nan";
}

template <class TArray>
std::string Joined(const TArray& AValues) {
  std::string text;
  for (auto value : AValues) text += (text.empty() ? "" : ",") + std::to_string(static_cast<int>(value));
  return text;
}

void PrintVars(const zv::TTmpVars& AVars) {
  const std::pair<const char*, std::string> lines[] = {
      {"Extension", AVars.Extension},
      {"Width", std::to_string(AVars.Width)},
      {"Height", std::to_string(AVars.Height)},
      {"PictureValues", Joined(AVars.PictureValues)},
      {"PictureSwitches", Joined(AVars.PictureSwitches)},
      {"Margins", Joined(AVars.Margins)},
      {"SourceAspect", Shortest(AVars.SourceAspect)},
      {"TargetAspect", Shortest(AVars.TargetAspect)},
      {"SourceWidth", std::to_string(AVars.SourceWidth)},
      {"SourceHeight", std::to_string(AVars.SourceHeight)},
      {"ProfileGroup", AVars.ProfileGroup},
      {"ExtensionMask", AVars.ExtensionMask},
      {"VideoTag", AVars.VideoTag},
      {"Level", AVars.Level},
      {"PresetFile", AVars.PresetFile},
      {"OutputFormat", AVars.OutputFormat},
      {"DisableVideo", AVars.DisableVideo},
      {"DisableAudio", AVars.DisableAudio},
      {"ExtraOptions", AVars.ExtraOptions},
      {"ProfileTitle", AVars.ProfileTitle},
  };
  for (const auto& [name, value] : lines) std::printf("%s=%s\n", name, value.c_str());
}

}  // namespace

TDialogActions TakeDialogOptions(const std::vector<std::string>& AArgs, std::vector<std::string>& ARest) {
  TArguments args;
  for (size_t i = 0; i < AArgs.size(); ++i)
    if (!ParseDialogOption(AArgs, i, args)) ARest.push_back(AArgs[i]);
  if (!args.Category.empty() && !args.Profile.empty()) throw TUsageError("--category or --profile, not both");
  return [args](zv::TfrmOption& ADialog, zv::TOptionsViewState& AView) {
    if (args.KeepAspect) AView.SetChecked(C::chkKeepAspect, true);
    Apply(args, ADialog, AView);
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
    const TArguments args = Parse(argc, argv);
    zv::TFFLoader& loader = zv::FFLoader();
    if (!loader.LoadLibs(zv::EncoderLibraries)) {
      std::fprintf(stderr, "%s\n", loader.LastErrMsg().c_str());
      return 1;
    }
    zv::TFFDecoder decoder;
    if (!decoder.LoadFile(args.Source)) {
      std::fprintf(stderr, "zentravo-cli options: cannot open %s: %s\n", args.Source.c_str(),
                   decoder.LastErrMsg().c_str());
      return 1;
    }
    zv::TOptionsViewState view;
    zv::TInputOptions input;
    zv::TOutputOptions output;
    std::string folder;
    zv::TfrmOption dialog(view, decoder, {input, output, folder, nullptr});
    view.OnScrubberChange = [&dialog] { dialog.trcPreviewChange(); };
    view.SetChecked(C::chkKeepAspect, args.KeepAspect);
    dialog.FormShow();
    Apply(args, dialog, view);
    dialog.btnOkClick();
    std::printf("%s\n%s\n", input.Options.c_str(), output.Options.c_str());
    PrintVars(dialog.Vars);
    return 0;
  } catch (const THelpWanted&) {
    std::printf("usage:\n");
    PrintOptionsCommandHelp();
    return 0;
  } catch (const TUsageError& e) {
    std::fprintf(stderr, "zentravo-cli options: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zentravo-cli options: %s\n", e.what());
    return 1;
  }
}
