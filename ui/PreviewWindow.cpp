// The realtime preview window.
#include "ui/PreviewWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "engine/Bitmap.h"
#include "engine/MainThread.h"
#include "engine/MediaUtils.h"
#include "ui/BitmapImage.h"

namespace zv::ui {

PreviewerForm::PreviewerForm(engine::Previewer& owner)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      owner_(owner) {
  setObjectName("previewWindow");
  // Closing destroys the window, which turns the owner's QPointer to null by itself.
  setAttribute(Qt::WA_DeleteOnClose);
  // Qt may skip erasing the background because paintEvent fills the whole rectangle before it
  // draws the picture.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewerForm::SetPicture(QImage picture) {
  picture_ = std::move(picture);
  update();
}

void PreviewerForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  painter.drawImage(0, 0, picture_);
}

// The flag must be set here, since the window is about to be deleted: it makes the next ShowFrame
// return false and keeps DisplayStep from opening a new window.
void PreviewerForm::closeEvent(QCloseEvent* event) {
  owner_.closed = true;
  event->accept();
}

// The whole client area drags the window, as a title bar would.
void PreviewerForm::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
}

QtPreviewer::~QtPreviewer() {
  // A widget may only be deleted in the GUI thread. After the user closed the window the pointer
  // is null and the delete does nothing.
  engine::CallInMainThread([this] { delete form_.data(); });
}

// The bitmap is only borrowed: bitmap_ points to it while DisplayStep runs in the main thread and
// is cleared before returning. False tells the caller that the window was closed, be it before
// this picture or during it.
bool QtPreviewer::ShowFrame(const engine::Bitmap& bitmap, int frameNumber, int64_t time) {
  if (closed) return false;
  bitmap_ = &bitmap;
  frameNumber_ = frameNumber;
  time_ = time;
  engine::CallInMainThread([this] { DisplayStep(); });
  bitmap_ = nullptr;
  return !closed;
}

void QtPreviewer::DisplayStep() {
  if (closed || !bitmap_) return;
  if (!form_) {
    form_ = new PreviewerForm(*this);
    form_->setFixedSize(bitmap_->Width(), bitmap_->Height());
    // Centres the new window: a 1920 by 1040 area has its centre at (959, 519), a 640 by 480
    // window at (319, 239), so it moves to (640, 280).
    if (QScreen* screen = QGuiApplication::primaryScreen())
      form_->move(screen->availableGeometry().center() - form_->rect().center());
    form_->show();
  }
  form_->setWindowTitle(QString::fromStdString(engine::FormatTime(time_)));
  form_->SetPicture(BitmapImage(*bitmap_).copy());
}

void InstallPreviewerFactory() {
  engine::SetPreviewerFactory([] { return std::make_unique<QtPreviewer>(); });
}

}  // namespace zv::ui
