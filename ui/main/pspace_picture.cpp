/*
 * Draws the P-space of each warrior as a horizontal strip, with cell 0 in a block at the left and
 * the other cells spread over the remaining columns. SetLayout sizes and zeroes the cells, Capture
 * copies values in, and Render turns them into an image that paintEvent only copies to the screen.
 * Captured values therefore stay out of the picture until the next Render. CellAt and CellColumn
 * translate between positions and cells with the column formula Render uses, so the three must
 * change together.
 */
#include "ui/main/pspace_picture.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace halvorn {

namespace {

constexpr QRgb Background = 0xFF000000u;
constexpr QRgb Separator = 0xFF303030u;
constexpr QRgb CellZeroFrame = 0xFFFFFFFFu;
constexpr int FirstCellColumn = TPSpacePicture::CellZeroWidth + TPSpacePicture::CellZeroGap;
constexpr int CellColumns = TPSpacePicture::PictureWidth - FirstCellColumn;

// A value as a distance from 0 in the core's signed range.
int Magnitude(std::int16_t ParaValue, int ParaCoreSize) {
  // Without a core size there is nothing to wrap around, so the plain absolute value serves.
  if (ParaCoreSize <= 0) return std::abs(static_cast<int>(ParaValue));
  // In a core of 8000, -1 and 7999 both become 7999 here and end as distance 1.
  int value = ParaValue % ParaCoreSize;
  if (value < 0) value += ParaCoreSize;
  return std::min(value, ParaCoreSize - value);
}

}  // namespace

TPSpacePicture::TPSpacePicture(QWidget* ParaParent)
    : QWidget(ParaParent), mImage(PictureWidth, PictureHeight, QImage::Format_RGB32) {
  setFixedSize(PictureWidth, PictureHeight);
  // Qt does not clear the background first; the image has the widget's fixed size and covers it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  mImage.fill(Background);
}

void TPSpacePicture::SetLayout(int ParaWarriorCount, int ParaPSpaceSize, int ParaCoreSize) {
  mWarriorCount = std::max(ParaWarriorCount, 0);
  mPSpaceSize = std::max(ParaPSpaceSize, 0);
  mCoreSize = ParaCoreSize;
  mCells.assign(static_cast<std::size_t>(mWarriorCount) * static_cast<std::size_t>(mPSpaceSize), 0);
}

// A warrior outside the layout is ignored. When fewer cells are passed than the layout has, the
// rest keep their earlier values.
void TPSpacePicture::Capture(int ParaWarrior, const std::int16_t* ParaCells, int ParaCellCount) {
  if (ParaWarrior < 0 || ParaWarrior >= mWarriorCount) return;
  const int count = std::clamp(ParaCellCount, 0, mPSpaceSize);
  std::copy(ParaCells, ParaCells + count,
            mCells.begin() + static_cast<std::ptrdiff_t>(ParaWarrior) * mPSpaceSize);
}

QRgb TPSpacePicture::Shade(int ParaWarrior, std::int16_t ParaValue) const {
  const int magnitude = Magnitude(ParaValue, mCoreSize);
  if (magnitude == 0) return Background;
  // Small values, the usual P-space states, must not look black: a third of
  // the colour at once, the rest growing slowly up to half the core.
  const double range = std::log1p(std::max(mCoreSize / 2, 1));
  const double brightness = std::min(1.0, 0.35 + 0.65 * std::log1p(magnitude) / range);
  const std::uint32_t color = ParaWarrior < static_cast<int>(mColors.size())
                                  ? mColors[static_cast<std::size_t>(ParaWarrior)]
                                  : 0x00C0C0C0u;
  const auto channel = [brightness](std::uint32_t ParaValue) {
    return static_cast<int>(std::lround((ParaValue & 0xFF) * brightness));
  };
  return qRgb(channel(color >> 16), channel(color >> 8), channel(color));
}

void TPSpacePicture::Render() {
  mImage.fill(Background);
  if (mWarriorCount > 0 && mPSpaceSize > 0) {
    for (int w = 0; w < mWarriorCount; ++w) {
      const int top = StripTop(w);
      int bottom = StripTop(w + 1);  // exclusive
      // A strip without rows is skipped.
      if (bottom <= top) continue;
      const bool separated = bottom - top >= 4;
      // The last row is given up to the separator, so from here on bottom is also the separator's
      // row.
      if (separated) --bottom;
      // Cell 0, framed when there is room for a frame.
      const QRgb zero = Shade(w, Cell(w, 0));
      const bool framed = bottom - top >= 3;
      for (int y = top; y < bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(mImage.scanLine(y));
        for (int x = 0; x < CellZeroWidth; ++x) {
          const bool edge = framed && (y == top || y == bottom - 1 || x == 0 || x == CellZeroWidth - 1);
          line[x] = edge ? CellZeroFrame : zero;
        }
        // A strip too low for a frame gets a white pixel in each row beside cell 0 instead.
        if (!framed) line[CellZeroWidth + 1] = CellZeroFrame;
      }
      // The other cells over the remaining columns: several cells to a column
      // show the one farthest from 0.
      const int others = mPSpaceSize - 1;
      for (int x = 0; x < CellColumns && others > 0; ++x) {
        // If 25 cells shared 10 columns, column 0 would take cells 1 and 2, and column 1 cells 3
        // to 5.
        const int first = 1 + x * others / CellColumns;
        int last = 1 + (x + 1) * others / CellColumns;  // exclusive
        // With fewer cells than columns the range can come out empty; the column then repeats a
        // cell, which makes cells wider than a pixel.
        if (last <= first) last = first + 1;
        if (first > others) break;
        last = std::min(last, mPSpaceSize);
        std::int16_t strongest = Cell(w, first);
        for (int c = first + 1; c < last; ++c)
          if (Magnitude(Cell(w, c), mCoreSize) > Magnitude(strongest, mCoreSize)) strongest = Cell(w, c);
        const QRgb shade = Shade(w, strongest);
        for (int y = top; y < bottom; ++y)
          reinterpret_cast<QRgb*>(mImage.scanLine(y))[FirstCellColumn + x] = shade;
      }
      if (separated) {
        auto* line = reinterpret_cast<QRgb*>(mImage.scanLine(bottom));
        std::fill(line, line + PictureWidth, Separator);
      }
    }
  }
  update();
}

// The results are written only when true is returned; the gap beside cell 0 belongs to no cell.
bool TPSpacePicture::CellAt(QPoint ParaPosition, int& ParaWarrior, int& ParaCell) const {
  if (mWarriorCount <= 0 || mPSpaceSize <= 0 || !QRect(0, 0, PictureWidth, PictureHeight).contains(ParaPosition))
    return false;
  // Searching upwards from the last strip gives a separator row to the warrior above it.
  int warrior = mWarriorCount - 1;
  while (warrior > 0 && StripTop(warrior) > ParaPosition.y()) --warrior;
  if (ParaPosition.x() < CellZeroWidth) {
    ParaWarrior = warrior;
    ParaCell = 0;
    return true;
  }
  const int x = ParaPosition.x() - FirstCellColumn;
  const int others = mPSpaceSize - 1;
  if (x < 0 || others <= 0) return false;
  // This is the first cell of the column as in Render, so a column shared by several cells answers
  // with the lowest.
  const int cell = 1 + x * others / CellColumns;
  if (cell >= mPSpaceSize) return false;
  ParaWarrior = warrior;
  ParaCell = cell;
  return true;
}

// Finds the first column whose exclusive end lies past the cell, or -1 when the cell is outside
// the P-space. A cell wider than one column yields its last column, which CellAt maps back to the
// same cell.
int TPSpacePicture::CellColumn(int ParaCell) const {
  if (ParaCell <= 0) return 0;
  const int others = mPSpaceSize - 1;
  if (others <= 0) return -1;
  for (int x = 0; x < CellColumns; ++x)
    if (1 + (x + 1) * others / CellColumns > ParaCell) return FirstCellColumn + x;
  return -1;
}

bool TPSpacePicture::event(QEvent* ParaEvent) {
  if (ParaEvent->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(ParaEvent);
    int warrior = 0;
    int cell = 0;
    if (CellAt(help->pos(), warrior, cell)) {
      const QString name = warrior < static_cast<int>(mNames.size()) ? mNames[static_cast<std::size_t>(warrior)]
                                                                      : QString::number(warrior + 1);
      QToolTip::showText(help->globalPos(),
                         QStringLiteral("%1, P-space cell %2: %3").arg(name).arg(cell).arg(Cell(warrior, cell)),
                         this);
    } else {
      // Removes a tip left over from a cell when the pointer now rests on none.
      QToolTip::hideText();
    }
    return true;
  }
  return QWidget::event(ParaEvent);
}

void TPSpacePicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, mImage);
}

}  // namespace halvorn
