// The realtime preview of a running conversion: a small tool window, always
// on top, showing each previewed picture unscaled at its top-left corner and
// the picture's time as its caption. The engine calls ShowFrame on a worker
// thread; the window is created, drawn and destroyed in the GUI thread.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "engine/Previewer.h"

namespace zv::ui {

class PreviewerForm : public QWidget {
 public:
  explicit PreviewerForm(engine::Previewer& owner);
  // The picture to draw: a copy, as the engine reuses its bitmap.
  void SetPicture(QImage picture);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  engine::Previewer& owner_;
  QImage picture_;
};

class QtPreviewer : public engine::Previewer {
 public:
  QtPreviewer() = default;
  ~QtPreviewer() override;
  QtPreviewer(const QtPreviewer&) = delete;
  QtPreviewer& operator=(const QtPreviewer&) = delete;

  bool ShowFrame(const engine::Bitmap& bitmap, int frameNumber, int64_t time) override;
  // The window, or nullptr before the first picture and after closing.
  PreviewerForm* Form() const { return form_.data(); }
  int FrameNumber() const { return frameNumber_; }

 private:
  void DisplayStep();

  QPointer<PreviewerForm> form_;
  const engine::Bitmap* bitmap_ = nullptr;
  int frameNumber_ = 0;
  int64_t time_ = 0;
};

// Makes the engine create QtPreviewer windows.
void InstallPreviewerFactory();

}  // namespace zv::ui
