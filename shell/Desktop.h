// What the program asks of the desktop: open a file, folder or web address
// with the user's default handler, show a file selected in the file manager,
// start a program. A path reaches another program only as one argument of
// its own, never through a shell.
#pragma once

#include <string>
#include <vector>

namespace zv::shell {

// Starts program (a path, or a name looked up in PATH) with args, detached:
// nobody waits for it and it leaves no zombie. False when it could not be
// started.
bool StartDetached(const std::string& program, const std::vector<std::string>& args);

// "file://" + the path with every byte outside the unreserved set escaped.
std::string FileUri(const std::string& path);

class Desktop {
 public:
  virtual ~Desktop() = default;
  // A file or folder with its default handler.
  virtual void OpenPath(const std::string& path) = 0;
  // The file manager with file selected in its folder.
  virtual void ShowItem(const std::string& file) = 0;
  virtual void OpenURL(const std::string& url) = 0;
};

// xdg-open for paths and addresses; the file manager's D-Bus ShowItems, or
// opening the folder where no file manager answers on the session bus.
class LinuxDesktop : public Desktop {
 public:
  void OpenPath(const std::string& path) override;
  void ShowItem(const std::string& file) override;
  void OpenURL(const std::string& url) override;
};

}  // namespace zv::shell
