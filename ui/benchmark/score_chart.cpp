/*
 * Paints a title, a grid from 0 to 300 and one bar per score. The setters only store their data
 * and call update(), so drawing waits until Qt delivers a paint event. Each paint works out the
 * layout again from the widget's current size, font and palette, so a resize needs no bookkeeping
 * here.
 */
#include "ui/benchmark/score_chart.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace halvorn {

TScoreChart::TScoreChart(QWidget* ParaParent) : QWidget(ParaParent) {
  setObjectName(QStringLiteral("ScoreChart"));
  setAutoFillBackground(true);
}

void TScoreChart::SetTitle(const QString& ParaTitle) {
  mTitle = ParaTitle;
  update();
}

void TScoreChart::SetBars(std::vector<TBar> ParaBars) {
  mBars = std::move(ParaBars);
  update();
}

void TScoreChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, false);
  const QFontMetrics metrics(font());
  const int line = metrics.height();
  const QRect area = rect().adjusted(8, 4, -8, -4);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(area.left(), area.top(), area.width(), line, Qt::AlignLeft | Qt::AlignVCenter, mTitle);

  // Scale 0 .. 300 on the left, bars to the right, names under them.
  const QString top = QStringLiteral("300");
  const int scaleWidth = metrics.horizontalAdvance(top) + 6;
  const int labelHeight = line + 4;
  const QRect plot(area.left() + scaleWidth, area.top() + 2 * line, area.width() - scaleWidth,
                   area.height() - 2 * line - labelHeight);
  // A very small widget gets the title alone; this also keeps zero or negative plot sizes out of
  // the scaling below.
  if (plot.width() < 10 || plot.height() < 10) return;
  const QColor grid = palette().color(QPalette::Mid);
  for (int value = 0; value <= 300; value += 100) {
    // QRect::bottom() is the last row inside the plot, so 0 lies on that row. In a plot 200 high,
    // the line for 100 lies 66 rows above it.
    const int y = plot.bottom() - value * plot.height() / 300;
    painter.setPen(grid);
    painter.drawLine(plot.left(), y, plot.right(), y);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(area.left(), y - line / 2, scaleWidth - 4, line, Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(value));
  }
  if (mBars.empty()) return;
  // The bars share the plot's width, however many there are; a score or a name is
  // written only where it fits under or over its own bar.
  const double slot = static_cast<double>(plot.width()) / static_cast<double>(mBars.size());
  const int barWidth = std::max(1, static_cast<int>(slot * 2 / 3));
  const bool names = slot >= metrics.horizontalAdvance(QStringLiteral("Mw\u2026"));
  for (std::size_t i = 0; i < mBars.size(); ++i) {
    const double score = std::clamp(mBars[i].mScore, 0.0, 300.0);
    const int height = static_cast<int>(score * plot.height() / 300.0 + 0.5);
    // Both edges are cut down from the fractional slot, so neighbours meet without gaps or growing
    // drift: 200 pixels for 3 bars give offsets 0, 66 and 133 and widths 66, 67 and 67.
    const int left = plot.left() + static_cast<int>(static_cast<double>(i) * slot);
    const int width = std::max(1, plot.left() + static_cast<int>(static_cast<double>(i + 1) * slot) - left);
    const int x = left + std::max(0, (width - barWidth) / 2);
    // Green for a winning score, amber around a draw, red for a losing one.
    const QColor color = score >= 150 ? QColor(0x3c, 0x9a, 0x5f) : score >= 100 ? QColor(0xd9, 0xa4, 0x41)
                                                                                : QColor(0xc8, 0x4b, 0x4b);
    // The + 1 puts the bar's lowest row on plot.bottom(). A score of 0 has height 0 and leaves no
    // bar.
    painter.fillRect(x, plot.bottom() - height + 1, std::min(barWidth, width), height, color);
    painter.setPen(palette().color(QPalette::WindowText));
    // The text shows the score as given, while the bar's height uses the clamped one.
    const QString value = QString::number(mBars[i].mScore, 'f', 0);
    if (metrics.horizontalAdvance(value) < width)
      painter.drawText(left, plot.bottom() - height - line - 1, width, line, Qt::AlignCenter, value);
    if (names)
      painter.drawText(left, plot.bottom() + 3, width, line, Qt::AlignCenter,
                       metrics.elidedText(mBars[i].mLabel, Qt::ElideRight, width - 2));
  }
}

}  // namespace halvorn
