// The realtime preview of a running conversion: a small tool window, always
// on top, showing each previewed picture unscaled at its top-left corner and
// the picture's time as its caption. The engine calls ShowFrame on a worker
// thread; the window is created, drawn and destroyed in the GUI thread.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "Previewer.h"

namespace zv::ui {

class TPreviewerForm : public QWidget {
 public:
  explicit TPreviewerForm(TPreviewer& AOwner);
  // The picture to draw: a copy, as the engine reuses its bitmap.
  void SetPicture(QImage APicture);

 protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;

 private:
  TPreviewer& FOwner;
  QImage FPicture;
};

class TQtPreviewer : public TPreviewer {
 public:
  TQtPreviewer() = default;
  ~TQtPreviewer() override;
  TQtPreviewer(const TQtPreviewer&) = delete;
  TQtPreviewer& operator=(const TQtPreviewer&) = delete;

  bool ShowFrame(const TBitmap& ABitmap, int AFrameNumber, int64_t ATime) override;
  // The window, or nullptr before the first picture and after closing.
  TPreviewerForm* Form() const { return FForm.data(); }
  int FrameNumber() const { return FFrameNumber; }

 private:
  void DisplayStep();

  QPointer<TPreviewerForm> FForm;
  const TBitmap* FBitmap = nullptr;
  int FFrameNumber = 0;
  int64_t FTime = 0;
};

// Makes the engine create TQtPreviewer windows.
void InstallPreviewerFactory();

}  // namespace zv::ui
