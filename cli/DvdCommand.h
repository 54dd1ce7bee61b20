// zentravo-cli's DVD mode: lists the titles of a drive or folder, or converts
// chosen titles into one output, through the DVD dialog's logic with a
// console view in place of the window, and the main window's queue.
//   zentravo-cli dvd list PATH
//   zentravo-cli dvd convert PATH --titles 1,3 [--audio ID] [--subtitle ID]
//                [--deinterlace] [--no-video] [profile options] [--out DIR]
#pragma once

#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/ConvertCommand.h"

namespace zv::cli {

class DvdCommand : public Command {
 public:
  explicit DvdCommand(CLI::App& parent);
  // The exit status: 0 done, 1 failed, 2 bad command line, 130 interrupted.
  int Run() override;
  // The usage, on stdout.
  void PrintHelp() const override;
  // Message and usage on stderr; 2.
  int Refuse(const std::string& message) const override;

 private:
  int List();
  int Convert();

  CLI::App* list_;
  CLI::App* convert_;
  std::string path_, pluginDir_;
  std::vector<std::string> titles_;
  int audio_ = -1, subtitle_ = -1;  // stream ids; -1 leaves the dialog's choice
  bool deinterlace_ = false, noVideo_ = false;
  QueueArguments queue_;
};

}  // namespace zv::cli
