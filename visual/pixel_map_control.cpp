#include "visual/pixel_map_control.h"

#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <bit>
#include <stdexcept>
#include <string>

#include "visual/pixel_map.h"

namespace halvorn {

static_assert(std::endian::native == std::endian::little,
              "the map's blue-first pixels are RGB32 only on a little-endian machine");

namespace {

[[noreturn]] void ThrowPaintError(int ParaCode) {
  throw std::runtime_error("TPixelMapControl.Paint: QPainter.drawImage failed. Error Code(" +
                           std::to_string(ParaCode) + ")");
}

}  // namespace

TPixelMapControl::TPixelMapControl(QWidget* ParaParent) : QWidget(ParaParent) {
  // The whole client area is painted every time, so nothing behind it needs
  // painting and no background is erased first: the picture does not flicker.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
}

TPixelMapControl::~TPixelMapControl() = default;

void TPixelMapControl::paintEvent(QPaintEvent* /*ParaEvent*/) {
  QPainter painter(this);
  if (!painter.isActive()) ThrowPaintError(pec_painter_not_active);
  const TPixelMap* map = mPixelMap;
  if (map == nullptr || map->Memory() == nullptr || map->Width() <= 0 || map->Height() <= 0) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  // The map's pixels (blue, green, red, alpha bytes, rows top first, no gaps) are
  // exactly RGB32 on a little-endian machine: the image wraps the memory without
  // copying or converting, and alpha is ignored.
  const auto* memory = reinterpret_cast<const uchar*>(map->Memory());
  if (mImage.constBits() != memory || mImage.width() != map->Width() || mImage.height() != map->Height())
    mImage = QImage(memory, map->Width(), map->Height(), static_cast<qsizetype>(map->Width()) * 4,
                    QImage::Format_RGB32);
  if (mImage.isNull()) ThrowPaintError(pec_image_null);
  painter.drawImage(rect(), mImage);
}

}  // namespace halvorn
