// The About box: version, rights and notice, and two links that the About
// logic opens with the desktop's handler. Shown modally until OK or Escape.
#pragma once

#include <QDialog>
#include <array>

#include "shell/AboutController.h"

class QLabel;

namespace zv::ui {

class QtAboutDialog : public QDialog, public shell::AboutView {
 public:
  explicit QtAboutDialog(QWidget* parent);
  void SetLabel(shell::AboutLabel label, const std::string& text) override;
  void ShowModal(shell::AboutController& about) override;

 private:
  std::array<QLabel*, 5> labels_{};
  shell::AboutController* about_ = nullptr;
};

}  // namespace zv::ui
