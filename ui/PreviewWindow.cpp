// The realtime preview window.
#include "PreviewWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "BitmapImage.h"
#include "Bitmap.h"
#include "FFUtils.h"
#include "MainThread.h"

namespace zv::ui {

TPreviewerForm::TPreviewerForm(TPreviewer& AOwner)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      FOwner(AOwner) {
  setObjectName("TPreviewerForm");
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPreviewerForm::SetPicture(QImage APicture) {
  FPicture = std::move(APicture);
  update();
}

void TPreviewerForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  painter.drawImage(0, 0, FPicture);
}

void TPreviewerForm::closeEvent(QCloseEvent* AEvent) {
  FOwner.Closed = true;
  AEvent->accept();
}

// The whole client area drags the window, as a title bar would.
void TPreviewerForm::mousePressEvent(QMouseEvent* AEvent) {
  if (AEvent->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
}

TQtPreviewer::~TQtPreviewer() {
  CallInMainThread([this] { delete FForm.data(); });
}

bool TQtPreviewer::ShowFrame(const TBitmap& ABitmap, int AFrameNumber, int64_t ATime) {
  if (Closed) return false;
  FBitmap = &ABitmap;
  FFrameNumber = AFrameNumber;
  FTime = ATime;
  CallInMainThread([this] { DisplayStep(); });
  FBitmap = nullptr;
  return !Closed;
}

void TQtPreviewer::DisplayStep() {
  if (Closed || !FBitmap) return;
  if (!FForm) {
    FForm = new TPreviewerForm(*this);
    FForm->setFixedSize(FBitmap->Width(), FBitmap->Height());
    if (QScreen* screen = QGuiApplication::primaryScreen())
      FForm->move(screen->availableGeometry().center() - FForm->rect().center());
    FForm->show();
  }
  FForm->setWindowTitle(QString::fromStdString(FormatTime(FTime)));
  FForm->SetPicture(BitmapImage(*FBitmap).copy());
}

void InstallPreviewerFactory() {
  SetPreviewerFactory([] { return std::make_unique<TQtPreviewer>(); });
}

}  // namespace zv::ui
