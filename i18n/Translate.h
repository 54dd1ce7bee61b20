// The user's language for texts that modules without a toolkit show in the
// window. The desktop program installs a translator; without one (the console
// program, the tests) every text stays the English source text. lupdate finds
// Translate(context, text) as an alias of translate and ZV_TRANSLATE_NOOP as
// one of QT_TRANSLATE_NOOP (see ui/CMakeLists.txt).
#pragma once

#include <atomic>
#include <initializer_list>
#include <string>

// Marks a text of a table for translation where it stands; the code that shows
// it calls Translate with the same context.
#define ZV_TRANSLATE_NOOP(context, text) text

namespace zv::i18n {

// Returns the text in the user's language; nullptr or an empty result keeps the source.
using Translator = std::string (*)(const char* context, const char* text);

inline std::atomic<Translator> installedTranslator{nullptr};

// Returns the translator it replaces, so that an owner can put it back.
inline Translator InstallTranslator(Translator translator) { return installedTranslator.exchange(translator); }

inline std::string Translate(const char* context, const char* text) {
  const Translator translator = installedTranslator.load();
  if (!translator || !text || !*text) return text ? text : "";
  std::string translated = translator(context, text);
  return translated.empty() ? text : translated;
}

// Puts the arguments in place of %1 to %9, in whatever order the translated
// text has them; a % before anything else stays as it is.
inline std::string Fill(const std::string& text, std::initializer_list<std::string> givenArgs) {
  const std::string* args = givenArgs.begin();
  std::string filled;
  filled.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t number = i + 1 < text.size() ? static_cast<size_t>(text[i + 1] - '0') : 0;
    if (text[i] == '%' && number >= 1 && number <= 9 && number <= givenArgs.size()) {
      filled += args[number - 1];
      ++i;
    } else {
      filled += text[i];
    }
  }
  return filled;
}

}  // namespace zv::i18n
