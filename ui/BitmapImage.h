// The engine's bitmaps as QImages. The 24- and 32-bit layouts are Qt formats
// already and are wrapped without copying; the 8-, 15- and 16-bit layouts
// keep red in the low bits, which no Qt format does, and are converted.
#pragma once

#include <QImage>

namespace zv::engine {
class Bitmap;
}

namespace zv::ui {

// The image shares bitmap's pixels when it can: valid only while bitmap
// lives unchanged.
QImage BitmapImage(const engine::Bitmap& bitmap);

}  // namespace zv::ui
