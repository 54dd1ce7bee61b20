// "zentravo-cli options": what the Output Options dialog builds for a source.
#pragma once

// Arguments after "options"; the exit status.
int RunOptionsCommand(int argc, char** argv);
void PrintOptionsCommandHelp();
