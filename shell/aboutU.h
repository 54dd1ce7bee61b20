// TfrmAbout: the About box without a toolkit - version line, rights line,
// legal notice, and two links (the web site and the contact address) that
// open with the desktop's handler. Created on demand, shown modally, freed.
#pragma once

#include <string>

namespace zv {

class TDesktop;

// The program's own facts, set by the build.
struct TProductInfo {
  std::string ProductVersion;  // "3.5.0"
  std::string FileVersion;     // "3.5.0.0"
  std::string LegalCopyright;
  std::string CompanyName;
  std::string HomePage;        // the web site, without a trailing "/"
  std::string ContactAddress;  // an e-mail address
};
const TProductInfo& ProductInfo();

// The help menu's pages.
std::string OnlineHelpAddress();  // HomePage + "/online_help.php"

enum class TAboutLabel { Version, Rights, Notice, HomePage, Contact };

class TAboutView {
 public:
  virtual ~TAboutView() = default;
  virtual void SetLabel(TAboutLabel ALabel, const std::string& AText) = 0;
  // Modal until OK or Escape; a click on a link calls AAbout's handler.
  virtual void ShowModal(class TfrmAbout& AAbout) = 0;
};

class TfrmAbout {
 public:
  TfrmAbout(TAboutView& AView, TDesktop& ADesktop);
  void Execute() { FView.ShowModal(*this); }
  void HomePageClick();
  void ContactClick();

 private:
  TAboutView& FView;
  TDesktop& FDesktop;
};

}  // namespace zv
