// "zentravo-cli options": what the Output Options dialog builds for a source.
#pragma once

#include <string>
#include <vector>

#include "EncoderOptions.h"
#include "FFDecode.h"

// Arguments after "options"; the exit status.
int RunOptionsCommand(int argc, char** argv);
void PrintOptionsCommandHelp();

// The dialog's own arguments ("--profile", "--quality", ...): whether AName
// is one, and whether a value follows it.
bool IsDialogOption(const std::string& AName, bool& ATakesValue);

// The option records the Output Options dialog builds, from dialog arguments
// (no source among them), for the source open in ADecoder; AFromDVD as for a
// DVD add (the output then joins its inputs). The exit status: 0, 2 for a
// usage error, 1 otherwise, with AError saying why.
int BuildDialogOptions(const std::vector<std::string>& AArgs, zv::TFFDecoder& ADecoder, bool AFromDVD,
                       zv::TInputOptions& AInput, zv::TOutputOptions& AOutput, std::string& AError);
