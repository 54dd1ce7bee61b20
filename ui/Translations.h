// The window's language: the program's translation and the toolkit's own for
// the user's locale, and the controllers' texts routed through them.
#pragma once

#include <QLocale>
#include <QStringList>
#include <QTranslator>
#include <memory>

#include "i18n/Translate.h"

namespace zv::ui {

// Where the program's .qm files are looked for: a translations folder beside
// the program (the build tree), then the installed share/zentravo/translations.
QStringList TranslationFolders(const QString& programFolder);

// Installs the translations for the locale while it lives; English (the
// source texts) when there is none. Create it after the application and
// before the windows.
class Translations {
 public:
  explicit Translations(const QLocale& locale, const QStringList& folders);
  ~Translations();
  Translations(const Translations&) = delete;
  Translations& operator=(const Translations&) = delete;

  bool ProgramTranslated() const { return program_ != nullptr; }

 private:
  std::unique_ptr<QTranslator> program_, toolkit_;
  i18n::Translator previous_ = nullptr;
};

}  // namespace zv::ui
