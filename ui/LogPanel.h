// The log panel: a captioned panel "Log" with a close button over a
// read-only text that lines are appended to and never removed from.
#pragma once

#include <QFrame>
#include <functional>
#include <string>

class QPlainTextEdit;

namespace zv::ui {

class TLogPanel : public QFrame {
 public:
  explicit TLogPanel(QWidget* AParent);
  void AppendLine(const std::string& ALine);
  QPlainTextEdit& Text() { return *FText; }
  std::function<void()> OnClose;

 private:
  QPlainTextEdit* FText;
};

}  // namespace zv::ui
