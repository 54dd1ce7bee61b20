/*
 * Answers drags and drops by the local paths among the event's URLs, using one filter for both, so
 * a drag without local files is refused before it can be dropped.
 */
#include "ui/FileDrop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace zv::ui {
namespace {

std::vector<std::string> LocalFiles(const QMimeData* data) {
  std::vector<std::string> files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  return files;
}

}  // namespace

void AnswerFileDrag(QDropEvent* event) {
  if (LocalFiles(event->mimeData()).empty()) return event->ignore();
  event->acceptProposedAction();
}

void TakeFileDrop(QDropEvent* event, QObject* context, const FilesDroppedHandler& handler) {
  const std::vector<std::string> files = LocalFiles(event->mimeData());
  if (files.empty()) return event->ignore();
  event->acceptProposedAction();
  // Captures copies because the event is gone when the queued call runs. If context is destroyed
  // first, Qt discards the call.
  QMetaObject::invokeMethod(
      context,
      [handler, files] {
        if (handler) handler(files);
      },
      Qt::QueuedConnection);
}

}  // namespace zv::ui
