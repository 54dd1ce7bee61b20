// "zentravo-cli options": what the Output Options dialog builds for a source.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zv {
class TfrmOption;
class TOptionsViewState;
}  // namespace zv

class TUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the user does in the Output Options dialog, from the dialog options
// (--category ... --volume); may throw TUsageError while it runs.
using TDialogActions = std::function<void(zv::TfrmOption&, zv::TOptionsViewState&)>;

// The dialog options of AArgs as actions; every other argument goes to ARest
// in order. Throws TUsageError for a bad dialog option.
TDialogActions TakeDialogOptions(const std::vector<std::string>& AArgs, std::vector<std::string>& ARest);

// Arguments after "options"; the exit status.
int RunOptionsCommand(int argc, char** argv);
void PrintOptionsCommandHelp();
