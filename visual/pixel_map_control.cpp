/*
 * Turns a widget size and a picture size into one target rectangle, then uses that rectangle both
 * for painting and for converting positions, so mouse coordinates and pixels on screen agree. The
 * free functions hold the arithmetic and keep no state; the widget's methods feed them its current
 * size and the map's current size. Painting wraps the map's memory in a cached image and draws
 * that, so the memory must stay valid while the map is set. Setting a map only stores the pointer
 * and requests no repaint.
 */
#include "visual/pixel_map_control.h"

#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QRegion>
#include <QResizeEvent>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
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

QRect ScaledPictureRect(QSize ParaControl, QSize ParaPicture) {
  if (ParaControl.isEmpty() || ParaPicture.isEmpty()) return {};
  QSize shown;
  // Integer division gives the whole factor: a 30x20 picture in a 100x50 control gives min(3, 2) =
  // 2, shown as 60x40 at (20, 5). Zero means it does not fit even once.
  const int factor = std::min(ParaControl.width() / ParaPicture.width(), ParaControl.height() / ParaPicture.height());
  if (factor >= 1)
    shown = ParaPicture * factor;
  else
    shown = ParaPicture.scaled(ParaControl, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
  return {QPoint((ParaControl.width() - shown.width()) / 2, (ParaControl.height() - shown.height()) / 2), shown};
}

QPoint ScaledPicturePosition(QPoint ParaPosition, QSize ParaControl, QSize ParaPicture) {
  const QRect target = ScaledPictureRect(ParaControl, ParaPicture);
  if (target.isEmpty()) return ParaPosition;
  const auto scale = [](int ParaValue, int ParaFrom, int ParaTo) {
    // Floor, not truncation, keeps positions just left of or above the picture negative: -0.5
    // becomes -1, where a plain cast would give pixel 0, inside the picture.
    return static_cast<int>(std::floor(static_cast<double>(ParaValue) * ParaTo / ParaFrom));
  };
  return {scale(ParaPosition.x() - target.x(), target.width(), ParaPicture.width()),
          scale(ParaPosition.y() - target.y(), target.height(), ParaPicture.height())};
}

QPoint ScaledControlPosition(QPoint ParaPixel, QSize ParaControl, QSize ParaPicture) {
  const QRect target = ScaledPictureRect(ParaControl, ParaPicture);
  if (target.isEmpty()) return ParaPixel;
  const auto scale = [](int ParaValue, int ParaFrom, int ParaTo) {
    // The added half aims at the pixel's middle: at factor 2, pixel 3 lands at offset 7, which
    // converts back to 3.
    return static_cast<int>(std::floor((ParaValue + 0.5) * ParaTo / ParaFrom));
  };
  return {target.x() + scale(ParaPixel.x(), ParaPicture.width(), target.width()),
          target.y() + scale(ParaPixel.y(), ParaPicture.height(), target.height())};
}

int FittingGridWidth(int ParaCells, int ParaPitch, QSize ParaRegion) {
  if (ParaCells < 1 || ParaPitch < 1) return 1;
  int best = 1;
  // Starts below zero so that even an empty region, where each area is 0, replaces it; the ties
  // then lead to ParaCells columns.
  std::int64_t bestArea = -1;
  for (int columns = 1; columns <= ParaCells; ++columns) {
    // Rounds up so that a partly filled last row counts: 5 cells in 2 columns need 3 rows.
    const int rows = (ParaCells + columns - 1) / columns;
    const QSize picture(1 + columns * ParaPitch, 1 + rows * ParaPitch);
    const QRect shown = ScaledPictureRect(ParaRegion, picture);
    const std::int64_t area = static_cast<std::int64_t>(shown.width()) * shown.height();
    // Accepting equality lets the later, wider grid win a tie. For 4 cells of pitch 10 in 100x100,
    // the areas are 1804, 7056, 5859 and 1804, so 2 columns win.
    if (area >= bestArea) {
      best = columns;
      bestArea = area;
    }
  }
  return best;
}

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
  // Changes to pixels within the same memory need no new image, since the wrapper reads them
  // directly.
  if (mImage.constBits() != memory || mImage.width() != map->Width() || mImage.height() != map->Height())
    mImage = QImage(memory, map->Width(), map->Height(), static_cast<qsizetype>(map->Width()) * 4,
                    QImage::Format_RGB32);
  if (mImage.isNull()) ThrowPaintError(pec_image_null);
  const QRect target = ScaledPictureRect(size(), mImage.size());
  // The margins around the picture; the picture itself covers the rest.
  const QRegion margins = QRegion(rect()) - QRegion(target);
  // Needed because the widget is declared opaque: Qt erases nothing here beforehand.
  for (const QRect& margin : margins) painter.fillRect(margin, palette().window());
  // Whole factors copy pixels; only a reduced picture is filtered, so that its
  // thin lines do not vanish.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, target.width() < mImage.width());
  painter.drawImage(target, mImage);
}

void TPixelMapControl::resizeEvent(QResizeEvent* ParaEvent) {
  QWidget::resizeEvent(ParaEvent);
  emit Resized();
}

// Without a map the size is invalid and counts as empty, so both conversions below return their
// input unchanged.
QSize TPixelMapControl::PictureSize() const {
  return mPixelMap == nullptr ? QSize() : QSize(mPixelMap->Width(), mPixelMap->Height());
}

QPoint TPixelMapControl::PicturePositionAt(QPoint ParaPosition) const {
  return ScaledPicturePosition(ParaPosition, size(), PictureSize());
}

QPoint TPixelMapControl::ControlPositionOf(QPoint ParaPixel) const {
  return ScaledControlPosition(ParaPixel, size(), PictureSize());
}

}  // namespace halvorn
