// "zentravo-cli options": the Output Options dialog driven from the command
// line through a view without a window, so that anyone can see the option
// texts a profile produces for a source, and the values the dialog keeps.
#include "cli/OptionsCommand.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "engine/Decoder.h"
#include "engine/LibraryLoader.h"
#include "profiles/HeadlessOutputOptionsView.h"
#include "profiles/OutputOptionsController.h"

namespace zv::cli {
namespace {

using zv::profiles::OptionControl;
using C = OptionControl;

// Quotes the items for an error message: a and b give "a", "b". Each item adds at least its
// quotes, so the text stays empty only for an empty list.
std::string Choices(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "\"" : ", \"") + item + "\"";
  return text.empty() ? "none" : text;
}

// Returns a reference into the Categories table, not a copy. An unknown group is a usage error
// whose message lists the groups that exist.
const zv::profiles::Category& CategoryOfGroup(const std::string& group) {
  for (const zv::profiles::Category& category : zv::profiles::Categories)
    if (group == category.group) return category;
  std::vector<std::string> groups;
  for (const zv::profiles::Category& category : zv::profiles::Categories) groups.push_back(category.group);
  throw UsageError("no category \"" + group + "\"; the categories are " + Choices(groups));
}

// The user clicks a category button.
void ClickCategory(zv::profiles::OutputOptionsController& dialog, zv::profiles::HeadlessOutputOptionsView& view,
                   const zv::profiles::Category& category) {
  // No window presses the button here, so the view's state is set by hand before the dialog is
  // told of the choice.
  view.SetPressed(category.button, true);
  dialog.ButtonChoice(category.tag);
}

// The user picks an item of a list that refuses typing.
void Pick(zv::profiles::OutputOptionsController& dialog, C list, const char* option, const std::string& text) {
  // The item must match exactly, case included, and is looked up in what the dialog offers at this
  // moment, so earlier choices decide what can be picked.
  if (!dialog.Enabled(list)) throw UsageError(std::string(option) + " does not apply to this profile");
  const std::vector<std::string>& items = dialog.Items(list);
  if (std::find(items.begin(), items.end(), text) == items.end())
    throw UsageError(std::string(option) + " \"" + text + "\" is not offered; the choices are " + Choices(items));
  dialog.ListTextChanged(list, text);
}

// Unlike Pick, this does not check the text against the list's items; the dialog receives it as
// given.
void Type(zv::profiles::OutputOptionsController& dialog, C list, const char* option, const std::string& text) {
  if (!dialog.Enabled(list)) throw UsageError(std::string(option) + " does not apply to this profile");
  dialog.ListTextChanged(list, text);
}

// Plays the arguments to the dialog as a user's actions, in a fixed order. Category and profile
// come first because the later checks ask the dialog what it offers and enables for the current
// profile. A UsageError can leave the earlier choices applied.
void Apply(const DialogArguments& args, zv::profiles::OutputOptionsController& dialog,
           zv::profiles::HeadlessOutputOptionsView& view) {
  if (!args.category.empty()) ClickCategory(dialog, view, CategoryOfGroup(args.category));
  if (!args.profile.empty()) {
    zv::profiles::Profile profile = zv::profiles::FindProfile(dialog.CatalogueRoot(), args.profile);
    if (!profile.Exists())
      throw UsageError("no profile \"" + args.profile + "\"; \"zentravo-cli --profiles\" lists them");
    // The profile list belongs to a category, so the profile's own category is clicked before the
    // profile is picked from it.
    ClickCategory(dialog, view, CategoryOfGroup(profile.Groups()));
    // The click may already have selected the wanted profile; it is then not picked a second time.
    if (dialog.Text(C::Profile) != args.profile) Pick(dialog, C::Profile, "--profile", args.profile);
  }
  if (!args.quality.empty()) Pick(dialog, C::Quality, "--quality", args.quality);
  if (!args.size.empty()) Pick(dialog, C::FrameSize, "--size", args.size);
  if (!args.rate.empty()) Pick(dialog, C::FrameRate, "--rate", args.rate);
  // Bitrates and volume are optionals, so a given 0 is still applied and only an absent option is
  // passed over.
  if (args.videoBitrate) dialog.TrackBarChanged(C::VideoBitrate, *args.videoBitrate);
  if (args.audioBitrate) dialog.TrackBarChanged(C::AudioBitrate, *args.audioBitrate);
  if (!args.sampleRate.empty()) Type(dialog, C::SampleRate, "--samplerate", args.sampleRate);
  if (!args.channels.empty()) Type(dialog, C::Channels, "--channels", args.channels);
  if (!args.aspect.empty()) {
    // This control is tested for visibility rather than for being enabled, and is set by the
    // item's index through the view, not by text through the dialog.
    if (!dialog.Visible(C::AspectRatio)) throw UsageError("--aspect does not apply to this profile");
    const std::vector<std::string>& items = dialog.Items(C::AspectRatio);
    auto found = std::find(items.begin(), items.end(), args.aspect);
    if (found == items.end())
      throw UsageError("--aspect \"" + args.aspect + "\" is not offered; the choices are " + Choices(items));
    view.Choose(C::AspectRatio, static_cast<int>(found - items.begin()));
  }
  if (args.volume) {
    // The box is ticked and the dialog told of it before the level is set, so asking for a volume
    // also turns the adjustment on.
    view.SetChecked(C::AdjustVolume, true);
    dialog.AdjustVolumeToggled();
    dialog.TrackBarChanged(C::Volume, *args.volume);
  }
}

// to_chars without a precision writes the fewest digits that read back as the same double, with a
// point whatever the locale: 1.5 gives "1.5", and 4.0/3 gives "1.3333333333333333".
std::string Shortest(double value) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : "nan";
}

// The cast lets one template serve several element types and prints bools as digits: true, false,
// true gives "1,0,1".
template <class TArray>
std::string Joined(const TArray& values) {
  std::string text;
  for (auto value : values) text += (text.empty() ? "" : ",") + std::to_string(static_cast<int>(value));
  return text;
}

// Prints one Name=value line per entry in this fixed order; an empty text still gets its line,
// with nothing after the equals sign.
void PrintVars(const zv::profiles::ProfileValues& vars) {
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

// The options write straight into args when the command line is parsed, so args must outlive
// command and must not move.
void AddDialogOptions(CLI::App& command, DialogArguments& args) {
  const std::pair<const char*, std::string DialogArguments::*> texts[] = {
      {"--category", &DialogArguments::category}, {"--profile", &DialogArguments::profile},
      {"--quality", &DialogArguments::quality},   {"--size", &DialogArguments::size},
      {"--rate", &DialogArguments::rate},         {"--samplerate", &DialogArguments::sampleRate},
      {"--channels", &DialogArguments::channels}, {"--aspect", &DialogArguments::aspect}};
  for (const auto& [name, field] : texts) command.add_option(name, args.*field);
  const std::pair<const char*, std::optional<int> DialogArguments::*> numbers[] = {
      {"--vbitrate", &DialogArguments::videoBitrate},
      {"--abitrate", &DialogArguments::audioBitrate},
      {"--volume", &DialogArguments::volume}};
  for (const auto& [name, field] : numbers) {
    std::optional<int>& value = args.*field;
    // The lambda runs at parse time and stores through the reference, so the optional stays empty
    // unless the option was given.
    AddValueOption(command, name, [&value, name](const std::string& text) { value = WholeNumber(name, text); });
  }
  command.add_flag("--keep-aspect", args.keepAspect);
}

void CheckDialogArguments(const DialogArguments& args) {
  // A profile brings its own category with it, so a category beside it would be redundant or
  // contradict it.
  if (!args.category.empty() && !args.profile.empty()) throw UsageError("--category or --profile, not both");
}

DialogActions DialogActionsOf(const DialogArguments& args) {
  // Captures args by value, so the returned function can be called after the caller's arguments
  // are gone.
  return [args](zv::profiles::OutputOptionsController& dialog, zv::profiles::HeadlessOutputOptionsView& view) {
    // Set before Apply so that the choices made there already find the box ticked.
    if (args.keepAspect) view.SetChecked(C::KeepAspect, true);
    Apply(args, dialog, view);
  };
}

// Prints no "usage:" heading, which lets a caller put this text under a heading of its own, as
// PrintHelp does.
void PrintOptionsCommandHelp() {
  std::printf(
      "       zentravo-cli options [--category GROUP | --profile TITLE] [--quality Q] [--size S]\n"
      "                    [--rate R] [--vbitrate K] [--abitrate K] [--samplerate N] [--channels N]\n"
      "                    [--aspect A] [--keep-aspect] [--volume N] SOURCE\n"
      "                              the input and output option texts the Output Options dialog\n"
      "                              builds for SOURCE, then the values it keeps (Name=value)\n");
}

// args_ is a member, so the references the options hold stay valid as long as the command object
// stays in place.
OptionsCommand::OptionsCommand(CLI::App& parent) : Command(parent, "options") { AddDialogOptions(app_, args_); }

void OptionsCommand::PrintHelp() const {
  std::printf("usage:\n");
  PrintOptionsCommandHelp();
}

// Checks the arguments before loading libraries or opening the source, so a bad command line is
// reported without that work. Values that depend on the profile can only be checked later, in
// Apply, by which time the dialog is showing.
int OptionsCommand::Run() {
  try {
    const std::vector<std::string> sources = Operands(app_);
    if (sources.size() > 1) throw UsageError("one source only");
    if (sources.empty()) throw UsageError("no source given");
    CheckDialogArguments(args_);
    const std::string& source = sources.front();
    zv::engine::LibraryLoader& loader = zv::engine::MediaLibraries();
    // The libraries must be loaded before the decoder opens the source; a failure here is status
    // 1, not a usage error.
    if (!loader.LoadLibs(zv::engine::EncoderLibraries)) {
      std::fprintf(stderr, "%s\n", loader.LastErrMsg().c_str());
      return 1;
    }
    zv::engine::Decoder decoder;
    if (!decoder.LoadFile(source)) {
      std::fprintf(stderr, "zentravo-cli options: cannot open %s: %s\n", source.c_str(), decoder.LastErrMsg().c_str());
      return 1;
    }
    zv::profiles::HeadlessOutputOptionsView view;
    // These go into the dialog empty and are read back after Accept, so they are declared before
    // it and outlive it.
    zv::engine::InputOptions input;
    zv::engine::OutputOptions output;
    std::string folder;
    zv::profiles::OutputOptionsController dialog(view, decoder, {input, output, folder, nullptr});
    // Connected after construction because the dialog needs the view first and the callback needs
    // the dialog.
    view.onScrubberChange = [&dialog] { dialog.ScrubberMoved(); };
    // Set before Show, so the dialog starts with the wanted state instead of having it changed
    // afterwards.
    view.SetChecked(C::KeepAspect, args_.keepAspect);
    dialog.Show();
    Apply(args_, dialog, view);
    dialog.Accept();
    // The input options are the first line and the output options the second, even when empty, so
    // the Name=value lines begin at the third.
    std::printf("%s\n%s\n", input.options.c_str(), output.options.c_str());
    PrintVars(dialog.vars);
    return 0;
  } catch (const UsageError& e) {
    // Kept apart from the handler below: a wrong argument is refused as a usage error, while other
    // exceptions end with status 1.
    return Refuse(e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zentravo-cli options: %s\n", e.what());
    return 1;
  }
}

}  // namespace zv::cli
