/*
 * Turns a ranked list of candidates into either a score curve or a heat map, and turns mouse
 * positions back into candidates. The ranges decide which of the two is drawn, and both take their
 * geometry from PlotArea and Fraction, so painting, hovering and clicking agree on where a
 * candidate lies. Ranges have to be set before points, because setting them drops the points. The
 * points must come best first: index 0 is marked as the best, and painting runs from the last to
 * the first so that better candidates end up on top.
 */
#include "ui/optimize/score_picture.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace halvorn {

namespace {

// Shared by the drawing and by the hit test in PointAt, so a larger dot also gets a larger area
// that reacts to the mouse.
constexpr double DotRadius = 4.0;
// A cell of the heat map is at least this wide, however many values its range has.
constexpr double MinCell = 3.0;

// Round steps (1, 2 or 5 times a power of ten) for about ParaMost ticks over ParaSpan.
double TickStep(double ParaSpan, int ParaMost) {
  // Guards the logarithm below, which has no finite value for zero; callers then get a usable step
  // of 1.
  if (ParaSpan <= 0 || ParaMost < 1) return 1;
  // For a span of 142 and 5 ticks, raw is 28.4 and power is 10; 10 and 20 are too small, so the
  // step becomes 50.
  const double raw = ParaSpan / ParaMost;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double factor : {1.0, 2.0, 5.0, 10.0})
    if (factor * power >= raw) return factor * power;
  // Reached only when rounding in log10 or pow leaves ten times the power just below raw.
  return 10 * power;
}

// Dark blue (low) through teal and green to yellow (high).
QColor HeatColour(double ParaFraction) {
  static const QColor stops[] = {QColor(48, 18, 110), QColor(33, 110, 142), QColor(53, 183, 121),
                                 QColor(253, 231, 37)};
  // Three intervals lie between the four stops, so 0.5 becomes 1.5: interval 1, halfway between
  // the second and third colour.
  const double f = std::clamp(ParaFraction, 0.0, 1.0) * 3.0;
  // A fraction of exactly 1 gives f = 3; capping k at 2 keeps stops[k + 1] inside the array and
  // yields the last colour with t = 1.
  const int k = std::min(2, static_cast<int>(f));
  const double t = f - k;
  const QColor& a = stops[k];
  const QColor& b = stops[k + 1];
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// Mixes one part colour with three parts light grey, so a channel of 255 becomes (255 + 645) / 4 =
// 225. The hue stays faintly readable, which lets a raced-out cell still hint at its score.
QColor Faded(const QColor& ParaColour) {
  const QColor grey(215, 215, 215);
  return QColor((ParaColour.red() + 3 * grey.red()) / 4, (ParaColour.green() + 3 * grey.green()) / 4,
                (ParaColour.blue() + 3 * grey.blue()) / 4);
}

}  // namespace

TScorePicture::TScorePicture(QWidget* ParaParent) : QWidget(ParaParent) {
  setObjectName(QStringLiteral("ScorePicture"));
  // Without tracking, Qt sends move events only while a button is held, and hovering would show
  // nothing.
  setMouseTracking(true);
  // Tells Qt not to clear the background first, so paintEvent has to fill the entire widget
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// Old points hold one value per old range, so they are dropped here rather than being read against
// the new ranges.
void TScorePicture::SetRanges(std::vector<cli::TVaryRange> ParaRanges) {
  mRanges = std::move(ParaRanges);
  mPoints.clear();
  update();
}

void TScorePicture::SetPoints(std::vector<TPoint> ParaPoints) {
  mPoints = std::move(ParaPoints);
  update();
}

// Computed afresh from the font, the widget's size and the number of ranges, so nothing needs
// updating on a resize. Both sides are kept at 10 pixels or more, so a tiny widget does not
// produce a negative plot.
QRectF TScorePicture::PlotArea() const {
  const QFontMetricsF metrics(font());
  const double line = metrics.height();
  // Left: the score's figures and the axis name; bottom: the values and the constant's
  // name; top: the legend; right: the heat map's colour scale.
  const double left = (mRanges.size() == 2 ? metrics.horizontalAdvance(QStringLiteral("-00000")) : metrics.horizontalAdvance(QStringLiteral("300"))) + line + 12;
  const double right = mRanges.size() == 2 ? metrics.horizontalAdvance(QStringLiteral("300.0")) + 34 : 14;
  return QRectF(left, line * 1.6 + 6, std::max(10.0, width() - left - right), std::max(10.0, height() - line * 1.6 - 6 - 2.4 * line - 8));
}

// Takes the highest score plus its error and rounds it up to a whole tick step: 142 gives a step
// of 50 and a top of 150. The result is capped at 300 and is above zero even without points, so
// callers may divide by it.
double TScorePicture::ScoreTop() const {
  double top = 0;
  for (const TPoint& p : mPoints) top = std::max(top, p.mScore + p.mStandardError);
  if (top <= 0) return 300;
  const double step = TickStep(top, 5);
  return std::min(300.0, std::max(step, std::ceil(top / step) * step));
}

// Failed variants are left out, since they would otherwise stretch the low end of the colour
// scale.
double TScorePicture::ScoreLow() const {
  double low = 300;
  for (const TPoint& p : mPoints)
    if (!p.mFailed) low = std::min(low, p.mScore);
  return mPoints.empty() ? 0 : low;
}

double TScorePicture::ScoreHigh() const {
  double high = 0;
  for (const TPoint& p : mPoints) high = std::max(high, p.mScore);
  return high;
}

// The integer division gives the value's slot number, which is then divided by the number of
// slots. In a range of five values starting at 10 with step 5, the value 20 is in slot 2 and gives
// 0.4, the slot's lower edge; callers wanting the middle add half a slot.
double TScorePicture::Fraction(std::size_t ParaRange, std::int64_t ParaValue) const {
  const cli::TVaryRange& r = mRanges[ParaRange];
  return static_cast<double>((ParaValue - r.mLow) / r.mStep) / static_cast<double>(r.Count());
}

// Needs exactly two ranges and a valid index; it checks neither. When a range has more values than
// the plot has room for, MinCell makes neighbouring cells overlap: 100 values on 200 pixels are 2
// pixels apart but 3 wide.
QRectF TScorePicture::CellRect(int ParaIndex) const {
  const QRectF plot = PlotArea();
  const TPoint& p = mPoints[static_cast<std::size_t>(ParaIndex)];
  const double w = std::max(MinCell, plot.width() / static_cast<double>(mRanges[0].Count()));
  const double h = std::max(MinCell, plot.height() / static_cast<double>(mRanges[1].Count()));
  const double x = plot.left() + Fraction(0, p.mValues[0]) * plot.width();
  // The second constant grows upwards, as the score does in the curve.
  const double y = plot.bottom() - Fraction(1, p.mValues[1]) * plot.height() - h;
  return QRectF(x, y, w, h);
}

// Returns a null point for a bad index or when there is no picture to place it in.
QPointF TScorePicture::PointPosition(int ParaIndex) const {
  if (ParaIndex < 0 || ParaIndex >= static_cast<int>(mPoints.size()) || mRanges.empty() || mRanges.size() > 2) return {};
  if (mRanges.size() == 2) return CellRect(ParaIndex).center();
  const QRectF plot = PlotArea();
  const TPoint& p = mPoints[static_cast<std::size_t>(ParaIndex)];
  // A value sits in the middle of its slot, so that the first and last are not on the frame.
  const double slot = 1.0 / static_cast<double>(mRanges[0].Count());
  const double x = plot.left() + (Fraction(0, p.mValues[0]) + slot / 2) * plot.width();
  const double y = plot.bottom() - p.mScore / ScoreTop() * plot.height();
  return {x, y};
}

// On the heat map the first hit wins, which is the best-ranked cell and also the one painted last
// where cells overlap. On the curve the nearest dot within 8 pixels of its centre wins, and a tie
// goes to the better rank.
int TScorePicture::PointAt(const QPointF& ParaPosition) const {
  if (mRanges.empty() || mRanges.size() > 2) return -1;
  int found = -1;
  double nearest = 0;
  for (int i = 0; i < static_cast<int>(mPoints.size()); ++i) {
    if (mRanges.size() == 2) {
      // The extra pixel on each side makes the smallest cells easier to hit.
      if (CellRect(i).adjusted(-1, -1, 1, 1).contains(ParaPosition)) return i;
      continue;
    }
    const QPointF d = PointPosition(i) - ParaPosition;
    const double distance = std::hypot(d.x(), d.y());
    if (distance <= DotRadius + 4 && (found < 0 || distance < nearest)) {
      found = i;
      nearest = distance;
    }
  }
  return found;
}

QString TScorePicture::PointText(int ParaIndex) const {
  if (ParaIndex < 0 || ParaIndex >= static_cast<int>(mPoints.size())) return {};
  const TPoint& p = mPoints[static_cast<std::size_t>(ParaIndex)];
  QStringList values;
  for (std::size_t r = 0; r < mRanges.size() && r < p.mValues.size(); ++r)
    values << QStringLiteral("%1 = %2").arg(QString::fromStdString(mRanges[r].mName)).arg(p.mValues[r]);
  QString text = values.join(QStringLiteral(", "));
  // A failed variant has no score worth showing and cannot be opened, so the text ends before the
  // score and the click hint.
  if (p.mFailed) return text + QStringLiteral("\ndoes not assemble");
  text += QStringLiteral("\nscore %1 \u00b1 %2\n%3 rounds against each opponent")
              .arg(p.mScore, 0, 'f', 2)
              .arg(p.mStandardError, 0, 'f', 2)
              .arg(p.mRounds);
  if (p.mRacedOut) text += QStringLiteral("\nraced out");
  return text + QStringLiteral("\nclick: open this variant in an editor");
}

// Lays down the background and frame, lets the curve or heat map fill the plot, and then adds the
// axes shared by both. The score axis of the curve is drawn by PaintCurve instead.
void TScorePicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Required by WA_OpaquePaintEvent: pixels not painted here would keep stale content.
  painter.fillRect(rect(), palette().base());
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF plot = PlotArea();
  const QColor text = palette().color(QPalette::Text);
  if (mRanges.empty() || mRanges.size() > 2) {
    painter.setPen(text);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap,
                     mRanges.empty() ? QStringLiteral("Vary one or two constants to see the score as a picture.")
                                     : QStringLiteral("The picture shows one or two constants; the table holds the best."));
    return;
  }
  painter.setPen(QPen(palette().color(QPalette::Mid), 1));
  painter.drawRect(plot);
  if (mRanges.size() == 1)
    PaintCurve(painter, plot);
  else
    PaintHeatMap(painter, plot);

  // The value axis (or both, for the heat map): round figures at their slots.
  painter.setPen(text);
  const QFontMetricsF metrics(font());
  // Labels only values the range really contains, each at the middle of its slot, where dots and
  // cell centres lie too.
  const auto valueTicks = [&](std::size_t ParaRange, bool ParaVertical) {
    const cli::TVaryRange& r = mRanges[ParaRange];
    const double span = static_cast<double>(r.mHigh - r.mLow);
    const double length = ParaVertical ? plot.height() : plot.width();
    // The two extra characters leave room for a minus sign and some space between neighbouring
    // labels.
    const double widest = metrics.horizontalAdvance(QString::number(std::max(std::llabs(r.mLow), std::llabs(r.mHigh))) + QStringLiteral("-0"));
    const int most = std::max(1, static_cast<int>(length / (ParaVertical ? metrics.height() * 2.5 : widest + 24)));
    // Keeping the tick step no smaller than the range's own step avoids ticks between two
    // neighbouring values. A range with a single value has span 0 and is treated as 1.
    const double step = std::max(static_cast<double>(r.mStep), TickStep(std::max(1.0, span), most));
    const double slot = 1.0 / static_cast<double>(r.Count());
    // Starts at the first multiple of the step that is not below the low end: from 3 with step 10,
    // the ticks are 10, 20, 30 and so on. The small tolerance keeps the last tick despite rounding
    // in the repeated addition.
    for (double v = std::ceil(static_cast<double>(r.mLow) / step) * step; v <= static_cast<double>(r.mHigh) + 1e-9; v += step) {
      const auto value = static_cast<std::int64_t>(std::llround(v));
      // With low 0 and range step 4, a tick step of 10 proposes 10, which is no value of the range
      // and is skipped, and 20, which is labelled.
      if ((value - r.mLow) % r.mStep != 0) continue;
      const double place = Fraction(ParaRange, value) + slot / 2;
      const QString label = QString::number(value);
      if (ParaVertical) {
        const double y = plot.bottom() - place * plot.height();
        painter.drawLine(QPointF(plot.left() - 4, y), QPointF(plot.left(), y));
        painter.drawText(QRectF(0, y - metrics.height() / 2, plot.left() - 6, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, label);
      } else {
        const double x = plot.left() + place * plot.width();
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 4));
        painter.drawText(QRectF(x - widest, plot.bottom() + 5, 2 * widest, metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                         label);
      }
    }
  };
  valueTicks(0, false);
  const QString xName = QString::fromStdString(mRanges[0].mName);
  painter.drawText(QRectF(plot.left(), plot.bottom() + 5 + metrics.height(), plot.width(), metrics.height() + 2),
                   Qt::AlignHCenter | Qt::AlignTop, xName);
  const QString yName = mRanges.size() == 2 ? QString::fromStdString(mRanges[1].mName) : QStringLiteral("score");
  // The rotation makes the name read upwards along the left edge. It must be undone before
  // valueTicks draws the second axis in normal coordinates.
  painter.save();
  painter.translate(metrics.height() * 0.2, plot.center().y());
  painter.rotate(-90);
  painter.drawText(QRectF(-plot.height() / 2, 0, plot.height(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop, yName);
  painter.restore();
  if (mRanges.size() == 2) valueTicks(1, true);
}

// Draws the score grid, then the dots in two passes, then the ring and the legend. Dots count as
// crowded once their number times 9 pixels exceeds the plot's width, which is above 50 dots on 450
// pixels.
void TScorePicture::PaintCurve(QPainter& ParaPainter, const QRectF& ParaPlot) {
  const QFontMetricsF metrics(font());
  const QColor text = palette().color(QPalette::Text);
  const double top = ScoreTop();
  // Score grid and figures.
  const double step = TickStep(top, std::max(2, static_cast<int>(ParaPlot.height() / (metrics.height() * 2))));
  // Zero gets a figure but no grid line, as the frame already runs there. Steps below 1 need a
  // decimal, or neighbouring figures would look the same.
  for (double s = 0; s <= top + 1e-9; s += step) {
    const double y = ParaPlot.bottom() - s / top * ParaPlot.height();
    ParaPainter.setPen(QPen(palette().color(QPalette::Midlight), 1, Qt::DotLine));
    if (s > 0) ParaPainter.drawLine(QPointF(ParaPlot.left(), y), QPointF(ParaPlot.right(), y));
    ParaPainter.setPen(text);
    ParaPainter.drawText(QRectF(0, y - metrics.height() / 2, ParaPlot.left() - 6, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(s, 'f', step < 1 ? 1 : 0));
  }
  const QColor inRace(31, 100, 200);
  const QColor racedOut(150, 150, 150);
  const QColor best(220, 40, 40);
  // More dots than the plot has room for side by side: the raced-out ones shrink.
  const bool crowded = static_cast<double>(mPoints.size()) * (2 * DotRadius + 1) > ParaPlot.width();
  // Raced out first, so that the race's survivors are drawn over them; crowded, they
  // are drawn without smoothing, which is much quicker for thousands of dots.
  for (int pass = 0; pass < 2; ++pass) {
    ParaPainter.setRenderHint(QPainter::Antialiasing, !(pass == 0 && crowded));
    // Backwards, so that within a pass the better candidates cover the worse ones.
    for (int i = static_cast<int>(mPoints.size()) - 1; i >= 0; --i) {
      const TPoint& p = mPoints[static_cast<std::size_t>(i)];
      // Pass 0 takes raced-out and failed points, pass 1 the rest, so each point is drawn exactly
      // once.
      if ((pass == 0) != (p.mRacedOut || p.mFailed)) continue;
      const QPointF at = PointPosition(i);
      const QColor colour = pass == 0 ? racedOut : inRace;
      // Raced out after few rounds, their bars are long: faint, so that they do not
      // hide the race's survivors.
      QColor bar = colour;
      if (pass == 0 || crowded) bar.setAlpha(pass == 0 ? 60 : 110);
      const double radius = pass == 0 && crowded ? DotRadius - 1.5 : DotRadius;
      if (!p.mFailed && p.mStandardError > 0) {
        // Converts the error to pixels on the score's scale: an error of 5 under a top of 150 on a
        // 300-pixel plot is 10 pixels each way.
        const double e = p.mStandardError / top * ParaPlot.height();
        ParaPainter.setPen(QPen(bar, 1));
        ParaPainter.drawLine(QPointF(at.x(), std::max(ParaPlot.top(), at.y() - e)), QPointF(at.x(), std::min(ParaPlot.bottom(), at.y() + e)));
        ParaPainter.drawLine(QPointF(at.x() - 3, at.y() - e), QPointF(at.x() + 3, at.y() - e));
        ParaPainter.drawLine(QPointF(at.x() - 3, at.y() + e), QPointF(at.x() + 3, at.y() + e));
      }
      ParaPainter.setPen(QPen(colour, pass == 0 && crowded ? 1.0 : 1.5));
      // Hollow dots are filled with the background colour, so that bars and dots beneath do not
      // show through them.
      ParaPainter.setBrush(pass == 0 ? QBrush(palette().color(QPalette::Base)) : QBrush(colour));
      // A cross instead of a circle tells a variant that did not assemble from one that was raced
      // out.
      if (p.mFailed) {
        ParaPainter.drawLine(at + QPointF(-radius, -radius), at + QPointF(radius, radius));
        ParaPainter.drawLine(at + QPointF(-radius, radius), at + QPointF(radius, -radius));
      } else {
        ParaPainter.drawEllipse(at, radius, radius);
      }
    }
  }
  // Relies on the best-first order. If even the first point failed, there is no best to ring.
  if (!mPoints.empty() && !mPoints.front().mFailed) {
    ParaPainter.setPen(QPen(best, 2));
    ParaPainter.setBrush(Qt::NoBrush);
    ParaPainter.drawEllipse(PointPosition(0), DotRadius + 3, DotRadius + 3);
  }
  // Legend, above the plot.
  double x = ParaPlot.left();
  const double y = metrics.height() * 0.8 + 2;
  // Each call moves x past its own entry, so the order of the calls is the order from left to
  // right.
  const auto legend = [&](const QColor& ParaColour, bool ParaFilled, const QString& ParaText, double ParaRadius) {
    ParaPainter.setPen(QPen(ParaColour, ParaFilled ? 1.5 : 2));
    ParaPainter.setBrush(ParaFilled ? QBrush(ParaColour) : Qt::NoBrush);
    ParaPainter.drawEllipse(QPointF(x + ParaRadius, y), ParaRadius, ParaRadius);
    ParaPainter.setPen(text);
    x += 2 * ParaRadius + 5;
    ParaPainter.drawText(QPointF(x, y + metrics.ascent() / 2 - 1), ParaText);
    x += metrics.horizontalAdvance(ParaText) + 16;
  };
  legend(inRace, true, QStringLiteral("in the race"), DotRadius);
  ParaPainter.setBrush(QBrush(palette().color(QPalette::Base)));
  legend(racedOut, false, QStringLiteral("raced out"), DotRadius);
  legend(best, false, QStringLiteral("best"), DotRadius + 2);
  ParaPainter.setPen(text);
  ParaPainter.drawText(QPointF(x, y + metrics.ascent() / 2 - 1), QStringLiteral("bars: \u00b1 standard error"));
}

// Fills all cells first and frames them afterwards, because a neighbour's fill could otherwise
// cover a frame already drawn.
void TScorePicture::PaintHeatMap(QPainter& ParaPainter, const QRectF& ParaPlot) {
  const QFontMetricsF metrics(font());
  const QColor text = palette().color(QPalette::Text);
  const double low = ScoreLow();
  const double high = ScoreHigh();
  // Spreads the colours over the scores present: between 100 and 150, a score of 125 gives 0.5.
  // Equal scores would divide by zero, so they all get the top colour.
  const auto fraction = [&](double ParaScore) { return high > low ? (ParaScore - low) / (high - low) : 1.0; };
  // Cell edges often fall between pixels; smoothing would blend them and leave faint seams between
  // neighbours.
  ParaPainter.setRenderHint(QPainter::Antialiasing, false);
  for (int i = static_cast<int>(mPoints.size()) - 1; i >= 0; --i) {
    const TPoint& p = mPoints[static_cast<std::size_t>(i)];
    // Failed cells get a grey that is not on the colour scale, so they cannot be mistaken for a
    // low score.
    const QColor colour = p.mFailed ? QColor(120, 120, 120) : HeatColour(fraction(p.mScore));
    ParaPainter.fillRect(CellRect(i), p.mRacedOut || p.mFailed ? Faded(colour) : colour);
  }
  // The race's survivors framed, where cells are big enough to show a frame.
  ParaPainter.setPen(QPen(palette().color(QPalette::Text), 1));
  ParaPainter.setBrush(Qt::NoBrush);
  for (int i = 0; i < static_cast<int>(mPoints.size()); ++i) {
    const QRectF cell = CellRect(i);
    if (!mPoints[static_cast<std::size_t>(i)].mRacedOut && !mPoints[static_cast<std::size_t>(i)].mFailed &&
        cell.width() >= 6 && cell.height() >= 6)
      ParaPainter.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
  }
  // Drawn last and just outside the cell, so the best stays visible even where cells are too small
  // for the ordinary frame.
  if (!mPoints.empty() && !mPoints.front().mFailed) {
    ParaPainter.setPen(QPen(QColor(220, 40, 40), 2));
    ParaPainter.setBrush(Qt::NoBrush);
    ParaPainter.drawRect(CellRect(0).adjusted(-2, -2, 2, 2));
  }
  ParaPainter.setRenderHint(QPainter::Antialiasing);
  // The colour scale, right of the plot.
  const QRectF scale(ParaPlot.right() + 8, ParaPlot.top(), 12, ParaPlot.height());
  // One pixel row at a time from the bottom up, with the same HeatColour as the cells, so the
  // bar's ends match the low and high figures beside it.
  for (int k = 0; k < static_cast<int>(scale.height()); ++k)
    ParaPainter.fillRect(QRectF(scale.left(), scale.bottom() - k - 1, scale.width(), 1),
                         HeatColour(static_cast<double>(k) / std::max(1.0, scale.height() - 1)));
  ParaPainter.setPen(text);
  const double labelLeft = scale.right() + 3;
  ParaPainter.drawText(QRectF(labelLeft, scale.top() - 2, width() - labelLeft, metrics.height()), Qt::AlignLeft | Qt::AlignTop,
                       QString::number(high, 'f', 1));
  ParaPainter.drawText(QRectF(labelLeft, scale.bottom() - metrics.height() + 2, width() - labelLeft, metrics.height()),
                       Qt::AlignLeft | Qt::AlignBottom, QString::number(mPoints.empty() ? 0.0 : low, 'f', 1));
  // Legend, above the plot.
  const double y = metrics.height() * 0.8 + 2;
  double x = ParaPlot.left();
  // The swatch colour is only a sample from the scale; the faded swatch below uses the same one so
  // that the two can be compared.
  ParaPainter.fillRect(QRectF(x, y - 5, 10, 10), HeatColour(0.7));
  ParaPainter.setPen(QPen(text, 1));
  ParaPainter.drawRect(QRectF(x + 0.5, y - 4.5, 9, 9));
  x += 15;
  const QString race = QStringLiteral("in the race (framed)");
  ParaPainter.drawText(QPointF(x, y + metrics.ascent() / 2 - 1), race);
  x += metrics.horizontalAdvance(race) + 16;
  ParaPainter.fillRect(QRectF(x, y - 5, 10, 10), Faded(HeatColour(0.7)));
  x += 15;
  const QString out = QStringLiteral("raced out (faded)");
  ParaPainter.drawText(QPointF(x, y + metrics.ascent() / 2 - 1), out);
  x += metrics.horizontalAdvance(out) + 16;
  ParaPainter.setPen(QPen(QColor(220, 40, 40), 2));
  ParaPainter.drawRect(QRectF(x, y - 5, 10, 10));
  ParaPainter.setPen(text);
  ParaPainter.drawText(QPointF(x + 15, y + metrics.ascent() / 2 - 1), QStringLiteral("best; colour: score"));
}

void TScorePicture::mouseMoveEvent(QMouseEvent* ParaEvent) {
  const int index = PointAt(ParaEvent->position());
  if (index < 0) {
    QToolTip::hideText();
    setCursor(Qt::ArrowCursor);
    return;
  }
  setCursor(Qt::PointingHandCursor);
  QToolTip::showText(ParaEvent->globalPosition().toPoint(), PointText(index), this);
}

// Sends the candidate's own number rather than its index, which changes whenever the ranking does.
// Failed variants send nothing.
void TScorePicture::mousePressEvent(QMouseEvent* ParaEvent) {
  if (ParaEvent->button() != Qt::LeftButton) return;
  const int index = PointAt(ParaEvent->position());
  if (index >= 0 && !mPoints[static_cast<std::size_t>(index)].mFailed)
    emit CandidateClicked(mPoints[static_cast<std::size_t>(index)].mCandidate);
}

}  // namespace halvorn
