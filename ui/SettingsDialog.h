// The program settings dialog: three pages of check boxes and radio groups
// named as the settings logic names them. Created at start-up, kept hidden,
// shown modally; "OK" ends it with OK, Escape without.
#pragma once

#include <QDialog>
#include <array>

#include "settingsU.h"

class QAbstractButton;
class QButtonGroup;
class QTextEdit;
class QTabWidget;

namespace zv::ui {

class TQtSettingsDialog : public QDialog, public TSettingsView {
 public:
  explicit TQtSettingsDialog(QWidget* AParent);

  bool Checked(TSettingsControl ACheckBox) override;
  void SetChecked(TSettingsControl ACheckBox, bool AChecked) override;
  int ItemIndex(TSettingsControl ARadioGroup) override;
  void SetItemIndex(TSettingsControl ARadioGroup, int AIndex) override;
  void SetNotice(const std::string& AText) override;
  bool ShowModal() override;

  QTabWidget& Pages() { return *FPages; }

 private:
  // The size the contents ask for at a fixed width, so that a notice grows
  // the dialog downwards.
  void FixSize();

  QTabWidget* FPages;
  QTextEdit* FNotice = nullptr;
  int FWidth = 0;  // without a notice
  std::array<QAbstractButton*, SettingsControlCount> FChecks{};
  std::array<QButtonGroup*, SettingsControlCount> FGroups{};
};

}  // namespace zv::ui
