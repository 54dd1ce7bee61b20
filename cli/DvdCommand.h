// zentravo-cli's DVD mode: lists the titles of a drive or folder, or converts
// chosen titles into one output, through the DVD dialog's logic with a
// console view in place of the window, and the main window's queue.
//   zentravo-cli dvd list PATH
//   zentravo-cli dvd convert PATH --titles 1,3 [--audio ID] [--subtitle ID]
//                [--deinterlace] [--no-video] [profile options] [--out DIR]
#pragma once

#include <string>
#include <vector>

namespace zvcli {

// args: the arguments after "dvd". The exit status: 0 done, 1 failed, 2 bad
// command line, 130 interrupted.
int DvdCommand(const std::vector<std::string>& args);

}  // namespace zvcli
