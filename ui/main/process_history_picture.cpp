/*
 * Keeps process counts by cycle in a ring and draws them as one line per warrior. AddSample keeps
 * the cycles rising from the oldest sample to the newest, and trimming, captions and drawing rely
 * on that order. SetWarriorCount must come before the first sample, as it sizes the storage
 * AddSample writes into. The widget holds two rings of equal size, and painting reads the one
 * Shown picks. Nothing here calls update(), so a repaint has to be requested from outside.
 */
#include "ui/main/process_history_picture.h"

#include <QPainter>
#include <algorithm>
#include <utility>

namespace halvorn {

void TProcessHistory::SetWarriorCount(int ParaWarriorCount) {
  mWarriorCount = std::max(ParaWarriorCount, 0);
  mCount.assign(static_cast<std::size_t>(Capacity) * static_cast<std::size_t>(mWarriorCount), 0);
  Clear();
}

void TProcessHistory::Clear() {
  // The old numbers stay in the buffers. Cycle and Count do not check their arguments, so callers
  // must stay below SampleCount.
  mFirst = 0;
  mSampleCount = 0;
}

// Stops at the first sample kept, since cycles rise. mFirst stays put, so a shortened ring can
// start in the middle of the buffer.
void TProcessHistory::DropAfter(std::int32_t ParaCycle) {
  while (mSampleCount > 0 && Cycle(mSampleCount - 1) > ParaCycle) --mSampleCount;
}

void TProcessHistory::AddSample(std::int32_t ParaCycle, const std::int32_t* ParaCounts) {
  if (mSampleCount > 0) {
    const std::int32_t last = Cycle(mSampleCount - 1);
    if (ParaCycle < last) Clear();
  }
  std::size_t slot = 0;
  if (mSampleCount > 0 && Cycle(mSampleCount - 1) == ParaCycle) {
    slot = Slot(mSampleCount - 1);
  } else if (mSampleCount < Capacity) {
    // This can wrap after DropAfter: with mFirst 5 and 798 samples the slot is 803 % 800 = 3.
    slot = Slot(mSampleCount);
    ++mSampleCount;
  } else {
    // Full: the oldest sample makes room.
    slot = Slot(0);
    mFirst = (mFirst + 1) % Capacity;
  }
  mCycle[slot] = ParaCycle;
  std::copy(ParaCounts, ParaCounts + mWarriorCount,
            mCount.begin() + static_cast<std::ptrdiff_t>(slot * static_cast<std::size_t>(mWarriorCount)));
}

std::int32_t TProcessHistory::MaxCount() const {
  // Starting at 1 keeps paintEvent from dividing by zero when all counts are 0.
  std::int32_t result = 1;
  for (int s = 0; s < mSampleCount; ++s)
    for (int w = 0; w < mWarriorCount; ++w) result = std::max(result, Count(s, w));
  return result;
}

void TProcessHistoryPicture::SetWarriorCount(int ParaWarriorCount) {
  mHistory.SetWarriorCount(ParaWarriorCount);
  mEndedRound.SetWarriorCount(ParaWarriorCount);
  mShowEndedRound = false;
}

void TProcessHistoryPicture::EndRound() {
  std::swap(mHistory, mEndedRound);
  mHistory.Clear();
}

QString TProcessHistoryPicture::CyclesCaption() const {
  const TProcessHistory& history = Shown();
  const int samples = history.SampleCount();
  if (samples == 0) return {};
  return QStringLiteral("cycles %1 to %2").arg(history.Cycle(0)).arg(history.Cycle(samples - 1));
}

int TProcessHistoryPicture::PlotTop() const { return fontMetrics().height() + 3; }

TProcessHistoryPicture::TProcessHistoryPicture(QWidget* ParaParent) : QWidget(ParaParent) {
  // As large as its box: the lines scale to the height it gets.
  setMinimumSize(MinimumWidth, MinimumHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setAttribute(Qt::WA_OpaquePaintEvent);
  mPoints.reserve(TProcessHistory::Capacity);
}

void TProcessHistoryPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  const TProcessHistory& history = Shown();
  const int samples = history.SampleCount();
  if (samples == 0) return;
  const std::int32_t maxCount = history.MaxCount();
  // The largest count reaches the line under the captions, 0 the pixel above
  // the bottom edge: every line stays inside the picture.
  const double top = PlotTop();
  const double bottom = height() - 2;
  // With top 18, bottom 98 and a largest count of 8, a process is 10 pixels high.
  const double scale = (bottom - top) / maxCount;
  // By cycle: one pixel a cycle while the cycles held fit, else squeezed to fit.
  const std::int32_t first = history.Cycle(0);
  const std::int32_t span = history.Cycle(samples - 1) - first;
  // A width of 800 and a span of 1598 cycles give 799 / 1598 = 0.5 pixels a cycle. A single sample
  // has span 0 and must not be divided by.
  const double step = span > 0 ? std::min(1.0, (width() - 1.0) / span) : 0.0;
  painter.setPen(QColor(90, 90, 90));
  painter.drawText(rect().adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignTop,
                   maxCount == 1 ? QStringLiteral("1 process") : QStringLiteral("%1 processes").arg(maxCount));
  painter.drawText(rect().adjusted(4, 2, -4, -2), Qt::AlignRight | Qt::AlignTop,
                   CyclesCaption());
  for (int w = 0; w < history.WarriorCount(); ++w) {
    mPoints.clear();
    for (int s = 0; s < samples; ++s)
      mPoints.emplace_back((history.Cycle(s) - first) * step, bottom - history.Count(s, w) * scale);
    const std::uint32_t color =
        w < static_cast<int>(mColors.size()) ? mColors[static_cast<std::size_t>(w)] : 0x00808080u;
    painter.setPen(QColor((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF));
    // A polyline of one point has no segment to draw.
    if (samples == 1)
      painter.drawPoint(mPoints.front());
    else
      painter.drawPolyline(mPoints.data(), static_cast<int>(mPoints.size()));
  }
}

}  // namespace halvorn
