#include "shell/ProcessEntry.h"

#include <unistd.h>

#include <filesystem>

#include "shell/CarriedLibraries.h"
#include "shell/Desktop.h"
#include "shell/Formats.h"

namespace zv::shell {

bool IsClearStart(const std::vector<std::string>& args) { return !args.empty() && args[0] == "clear"; }

int RunProcessEntry(const std::vector<std::string>& args, const ProcessEntry& entry) {
  SetFormatSettings();
  const std::string temp = entry.tempFolder.empty() ? UserTempFolder() : entry.tempFolder;
  if (IsClearStart(args)) {
    ClearStart(temp);
    return 0;
  }
  const int status = entry.runApplication ? entry.runApplication() : 0;
  // A copy started with an argument never starts another one.
  if (args.empty() && entry.startClearCopy) entry.startClearCopy();
  return status;
}

void StartClearCopy() {
  std::string self(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (length <= 0) return;  // silent, as every failure of this step
  self.resize(static_cast<size_t>(length));
  StartDetached(self, {"clear"});
}

std::string ProgramFolder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? "" : self.parent_path().string();
}

}  // namespace zv::shell
