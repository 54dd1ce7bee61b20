/*
 * Fills the labels of the About box once, at construction, from the product facts the build passes
 * in as macros, and opens its two links through the desktop. ThisProduct is the single source of
 * these facts, so the labels, the links and the help address agree.
 */
#include "shell/AboutController.h"

#include "i18n/Translate.h"
#include "shell/Desktop.h"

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

namespace zv::shell {

const ProductInfo& ThisProduct() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const ProductInfo info{ZV_VERSION,   ZV_FILE_VERSION, "Copyright (C) 2024-2026", "the Zentravo developers",
                                ZV_HOME_PAGE, ZV_CONTACT};
  return info;
}

std::string OnlineHelpAddress() { return ThisProduct().homePage + "/online_help.php"; }

// Only references to view and desktop are kept, so both must outlive the controller.
AboutController::AboutController(AboutView& view, Desktop& desktop) : view_(view), desktop_(desktop) {
  const ProductInfo& info = ThisProduct();
  view_.SetLabel(AboutLabel::Version, i18n::Fill(i18n::Translate("AboutController", "Version %1 (Build %2)"),
                                                 {info.productVersion, info.fileVersion}));
  view_.SetLabel(AboutLabel::Rights, info.legalCopyright + " " + info.companyName);
  view_.SetLabel(AboutLabel::Notice,
                 i18n::Translate("AboutController",
                                 "This program is distributed in the hope that it will be useful,\n"
                                 "but WITHOUT ANY WARRANTY; without even the implied warranty of MERCHANTABILITY."));

  view_.SetLabel(AboutLabel::HomePage, info.homePage);
  view_.SetLabel(AboutLabel::Contact, info.contactAddress);
}

void AboutController::OpenHomePage() { desktop_.OpenURL(ThisProduct().homePage); }

void AboutController::OpenContact() { desktop_.OpenURL("mailto:" + ThisProduct().contactAddress); }

}  // namespace zv::shell
