/*
 * Holds the program's version, rights and contact facts in one shared record and fills the About
 * box from it. The labels are set in the constructor, so the view is complete before Execute shows
 * it; link clicks read the same record and go to the desktop.
 */
#include "aboutU.h"

#include "Desktop.h"

#ifndef ZV_VERSION
#define ZV_VERSION "0.0.0"
#endif
#ifndef ZV_FILE_VERSION
#define ZV_FILE_VERSION ZV_VERSION ".0"
#endif
#ifndef ZV_HOME_PAGE
#define ZV_HOME_PAGE "https://zentravo.example.org"
#endif
#ifndef ZV_CONTACT
#define ZV_CONTACT "contact@zentravo.example.org"
#endif

namespace zv {

const TProductInfo& ProductInfo() {
  // Built on the first call and kept until exit, so callers may hold the reference.
  static const TProductInfo info{ZV_VERSION,   ZV_FILE_VERSION, "Copyright (C) 2024-2026", "the Zentravo developers",
                                 ZV_HOME_PAGE, ZV_CONTACT};
  return info;
}

std::string OnlineHelpAddress() { return ProductInfo().HomePage + "/online_help.php"; }

TfrmAbout::TfrmAbout(TAboutView& AView, TDesktop& ADesktop) : FView(AView), FDesktop(ADesktop) {
  const TProductInfo& info = ProductInfo();
  FView.SetLabel(TAboutLabel::Version, "Version " + info.ProductVersion + " (Build " + info.FileVersion + ")");
  FView.SetLabel(TAboutLabel::Rights, info.LegalCopyright + " " + info.CompanyName);
  FView.SetLabel(TAboutLabel::Notice,
                 "This program is distributed in the hope that it will be useful,\n"
                 "but WITHOUT ANY WARRANTY; without even the implied warranty of MERCHANTABILITY.");
  FView.SetLabel(TAboutLabel::HomePage, info.HomePage);
  FView.SetLabel(TAboutLabel::Contact, info.ContactAddress);
}

void TfrmAbout::HomePageClick() { FDesktop.OpenURL(ProductInfo().HomePage); }

void TfrmAbout::ContactClick() { FDesktop.OpenURL("mailto:" + ProductInfo().ContactAddress); }

}  // namespace zv
