// Files dragged from a file manager: local paths only.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QDropEvent;
class QObject;

namespace zv::ui {

using FilesDroppedHandler = std::function<void(const std::vector<std::string>&)>;

// Accepts a drag (enter or move) that carries local files, ignores others.
void AnswerFileDrag(QDropEvent* event);
// Takes a drop of local files; handler runs once the drag source has its
// answer: an add runs a modal dialog, which must not hold the drag.
void TakeFileDrop(QDropEvent* event, QObject* context, const FilesDroppedHandler& handler);

}  // namespace zv::ui
