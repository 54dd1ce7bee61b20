// What a program that hands the engine option texts needs of the engine's
// own reading of them: the split into arguments, and whether two outputs
// are one file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv::engine {

// Splits an option text into arguments by the Windows C runtime's rules
// (quotes, backslashes before quotes); no program name in front.
std::vector<std::string> SplitOptionText(std::string_view text);

// Whether two media addresses are one file: the same device and inode when
// both exist, else the same absolute path once "." and ".." and symlinked
// folders are resolved. Never throws.
bool SameFile(const std::string& urlA, const std::string& urlB);

// Removes the partial files a killed conversion left beside the output
// url, as a conversion to url would before writing; one a running
// conversion still holds stays.
void RemoveLeftoverOutputs(const std::string& url);

}  // namespace zv::engine
