// "zentravo-cli options": what the Output Options dialog builds for a source.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cli/CommandLine.h"

namespace zv::profiles {
class OutputOptionsController;
class HeadlessOutputOptionsView;
}  // namespace zv::profiles

namespace zv::cli {

// The dialog options (--category ... --volume) as given.
struct DialogArguments {
  std::string category, profile, quality, size, rate, sampleRate, channels, aspect;
  std::optional<int> videoBitrate, audioBitrate, volume;
  bool keepAspect = false;
};

// What the user does in the Output Options dialog; may throw UsageError
// while it runs.
using DialogActions =
    std::function<void(zv::profiles::OutputOptionsController&, zv::profiles::HeadlessOutputOptionsView&)>;

void AddDialogOptions(CLI::App& command, DialogArguments& args);

// Throws UsageError for choices that cannot stand together.
void CheckDialogArguments(const DialogArguments& args);
DialogActions DialogActionsOf(const DialogArguments& args);

class OptionsCommand : public Command {
 public:
  explicit OptionsCommand(CLI::App& parent);
  int Run() override;
  void PrintHelp() const override;

 private:
  DialogArguments args_;
};

// The command's lines in zentravo-cli's help.
void PrintOptionsCommandHelp();

}  // namespace zv::cli
