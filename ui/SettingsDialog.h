// The program settings dialog: four pages of check boxes and radio groups
// named as the settings logic names them. Created at start-up, kept hidden,
// shown modally; "OK" ends it with OK, Escape without.
#pragma once

#include <QDialog>
#include <array>

#include "shell/SettingsController.h"

class QAbstractButton;
class QButtonGroup;
class QTextEdit;
class QTabWidget;

namespace zv::ui {

class QtSettingsDialog : public QDialog, public shell::SettingsView {
 public:
  explicit QtSettingsDialog(QWidget* parent);

  bool Checked(shell::SettingsControl checkBox) override;
  void SetChecked(shell::SettingsControl checkBox, bool checked) override;
  int ItemIndex(shell::SettingsControl radioGroup) override;
  void SetItemIndex(shell::SettingsControl radioGroup, int index) override;
  void SetNotice(const std::string& text) override;
  bool ShowModal() override;

  QTabWidget& Pages() { return *pages_; }

 protected:
  bool event(QEvent* event) override;

 private:
  // The size the contents ask for, never less than the first design's; a
  // notice wraps to the pages' width and grows the dialog downwards.
  void FixSize();

  QTabWidget* pages_;
  QTextEdit* notice_ = nullptr;
  std::array<QAbstractButton*, shell::SettingsControlCount> checks_{};
  std::array<QButtonGroup*, shell::SettingsControlCount> groups_{};
};

}  // namespace zv::ui
