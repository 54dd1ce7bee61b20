// "zentravo-cli options": what the Output Options dialog builds for a source.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zv {
class OutputOptionsController;
class HeadlessOutputOptionsView;
}  // namespace zv

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the user does in the Output Options dialog, from the dialog options
// (--category ... --volume); may throw UsageError while it runs.
using DialogActions = std::function<void(zv::OutputOptionsController&, zv::HeadlessOutputOptionsView&)>;

// The dialog options of args as actions; every other argument goes to rest
// in order. Throws UsageError for a bad dialog option.
DialogActions TakeDialogOptions(const std::vector<std::string>& args, std::vector<std::string>& rest);

// Arguments after "options"; the exit status.
int RunOptionsCommand(int argc, char** argv);
void PrintOptionsCommandHelp();
