// AboutController: the About box without a toolkit - version line, rights line,
// legal notice, and two links (the web site and the contact address) that
// open with the desktop's handler. Created on demand, shown modally, freed.
#pragma once

#include <string>

namespace zv::shell {

class Desktop;

// The program's own facts, set by the build.
struct ProductInfo {
  std::string productVersion;  // "3.5.0"
  std::string fileVersion;     // "3.5.0.0"
  std::string legalCopyright;
  std::string companyName;
  std::string homePage;        // the web site, without a trailing "/"
  std::string contactAddress;  // an e-mail address
};
const ProductInfo& ThisProduct();

// The help menu's pages.
std::string OnlineHelpAddress();  // HomePage + "/online_help.php"

enum class AboutLabel { Version, Rights, Notice, HomePage, Contact };

class AboutView {
 public:
  virtual ~AboutView() = default;
  virtual void SetLabel(AboutLabel label, const std::string& text) = 0;
  // Modal until OK or Escape; a click on a link calls about's handler.
  virtual void ShowModal(class AboutController& about) = 0;
};

class AboutController {
 public:
  AboutController(AboutView& view, Desktop& desktop);
  void Execute() { view_.ShowModal(*this); }
  void OpenHomePage();
  void OpenContact();

 private:
  AboutView& view_;
  Desktop& desktop_;
};

}  // namespace zv::shell
