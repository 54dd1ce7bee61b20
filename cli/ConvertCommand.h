// "zentravo-cli convert": the program's batch mode on a terminal - the files
// added as one add with the chosen profile, the queue run, per-job and
// overall progress shown - over the same controllers as the window.
#pragma once

// Arguments after "convert"; the exit status.
int RunConvertCommand(int argc, char** argv);
void PrintConvertCommandHelp();
