// The About box: version, rights and notice, and two links that the About
// logic opens with the desktop's handler. Shown modally until OK or Escape.
#pragma once

#include <QDialog>
#include <array>

#include "aboutU.h"

class QLabel;

namespace zv::ui {

class TQtAboutDialog : public QDialog, public TAboutView {
 public:
  explicit TQtAboutDialog(QWidget* AParent);
  void SetLabel(TAboutLabel ALabel, const std::string& AText) override;
  void ShowModal(TfrmAbout& AAbout) override;

 private:
  std::array<QLabel*, 5> FLabels{};
  TfrmAbout* FAbout = nullptr;
};

}  // namespace zv::ui
