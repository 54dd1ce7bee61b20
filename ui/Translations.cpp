/*
 * Installs the program's translation for a locale, then Qt's own, and routes the i18n texts
 * through QCoreApplication::translate. The destructor undoes these steps in reverse order.
 */
#include "ui/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>

namespace zv::ui {
namespace {

std::string TranslateWithQt(const char* context, const char* text) {
  return QCoreApplication::translate(context, text).toStdString();
}

// The first folder whose file loads and installs wins; null if none does. For de_DE,
// zentravo_de_DE.qm is tried before zentravo_de.qm.
std::unique_ptr<QTranslator> Load(const QLocale& locale, const QString& name, const QStringList& folders) {
  auto translator = std::make_unique<QTranslator>();
  for (const QString& folder : folders)
    if (translator->load(locale, name, "_", folder) && QCoreApplication::installTranslator(translator.get()))
      return translator;
  return nullptr;
}

}  // namespace

QStringList TranslationFolders(const QString& programFolder) {
  const QDir folder(programFolder);
  return {folder.filePath("translations"), QDir::cleanPath(folder.filePath("../share/zentravo/translations"))};
}

Translations::Translations(const QLocale& locale, const QStringList& folders) {
  program_ = Load(locale, "zentravo", folders);
  // The toolkit's own buttons and dialogs follow only when the program speaks the language too.
  if (!program_) return;
  toolkit_ = Load(locale, "qtbase", {QLibraryInfo::path(QLibraryInfo::TranslationsPath)});
  previous_ = i18n::InstallTranslator(&TranslateWithQt);
}

Translations::~Translations() {
  // Without program_ the i18n translator was never replaced, and previous_ is still null:
  // restoring it would remove a translator installed elsewhere.
  if (!program_) return;
  i18n::InstallTranslator(previous_);
  if (toolkit_) QCoreApplication::removeTranslator(toolkit_.get());
  QCoreApplication::removeTranslator(program_.get());
}

}  // namespace zv::ui
