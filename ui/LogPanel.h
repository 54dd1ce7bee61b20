// The log panel: a captioned panel "Log" with a close button over a
// read-only text that lines are appended to and never removed from.
#pragma once

#include <QFrame>
#include <functional>
#include <string>

class QPlainTextEdit;

namespace zv::ui {

class LogPanel : public QFrame {
 public:
  explicit LogPanel(QWidget* parent);
  void AppendLine(const std::string& line);
  QPlainTextEdit& Text() { return *text_; }
  std::function<void()> onClose;

 private:
  QPlainTextEdit* text_;
};

}  // namespace zv::ui
