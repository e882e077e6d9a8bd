// The process picture of the main window: for the round in progress, every
// warrior's process count over the cycles seen so far, one line per warrior in
// its colour, a pixel a cycle until the cycles held need squeezing. The history
// has a fixed number of samples and scrolls once full. A paced battle gives it a
// sample a refresh tick; at full speed, where rounds pass faster than the ticks,
// it takes the samples the simulator thread publishes, and the picture shows the
// last round seen to end rather than one just begun.
#pragma once

#include <QPointF>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace halvorn {

// The samples behind the picture: a ring of the last Capacity samples, each a
// cycle number and one process count per warrior. Sizing allocates; a sample
// does not.
class TProcessHistory {
 public:
  static constexpr int Capacity = 800;

  // Forgets every sample and keeps room for ParaWarriorCount warriors.
  void SetWarriorCount(int ParaWarriorCount);
  int WarriorCount() const { return mWarriorCount; }
  void Clear();

  // The counts at ParaCycle, ParaWarriorCount of them read from ParaCounts. A
  // sample of the cycle of the last one replaces it (the cycle is still in
  // progress); an earlier cycle means a new round and starts the history again.
  void AddSample(std::int32_t ParaCycle, const std::int32_t* ParaCounts);

  // Forgets the samples of cycles after ParaCycle: the battle went back to it.
  void DropAfter(std::int32_t ParaCycle);

  int SampleCount() const { return mSampleCount; }
  // Sample 0 is the oldest one held.
  std::int32_t Cycle(int ParaSample) const { return mCycle[Slot(ParaSample)]; }
  std::int32_t Count(int ParaSample, int ParaWarrior) const {
    return mCount[Slot(ParaSample) * static_cast<std::size_t>(mWarriorCount) + static_cast<std::size_t>(ParaWarrior)];
  }
  // The largest count held, at least 1.
  std::int32_t MaxCount() const;

 private:
  std::size_t Slot(int ParaSample) const {
    return static_cast<std::size_t>((mFirst + ParaSample) % Capacity);
  }

  int mWarriorCount = 0;
  int mFirst = 0;
  int mSampleCount = 0;
  std::vector<std::int32_t> mCycle = std::vector<std::int32_t>(Capacity, 0);
  std::vector<std::int32_t> mCount;
};

class TProcessHistoryPicture : public QWidget {
  Q_OBJECT

 public:
  static constexpr int PictureWidth = 800;
  static constexpr int PictureHeight = 100;
  static constexpr int MinimumWidth = 160;
  static constexpr int MinimumHeight = 48;

  explicit TProcessHistoryPicture(QWidget* ParaParent = nullptr);

  // The round in progress.
  TProcessHistory& History() { return mHistory; }
  const TProcessHistory& History() const { return mHistory; }
  // The last round seen to end, kept when the next one begins (EndRound).
  const TProcessHistory& EndedRound() const { return mEndedRound; }
  // Both histories, empty, for ParaWarriorCount warriors.
  void SetWarriorCount(int ParaWarriorCount);
  // The round in progress has ended: it becomes the ended round, and the history
  // of the next one starts empty. No allocation.
  void EndRound();
  // Which of the two is drawn: the round in progress, or the ended one.
  void ShowEndedRound(bool ParaValue) { mShowEndedRound = ParaValue; }
  const TProcessHistory& Shown() const { return mShowEndedRound ? mEndedRound : mHistory; }
  // The caption naming the cycles the drawn history covers; empty without samples.
  QString CyclesCaption() const;
  // Colour numbers (blue in bits 0-7) by warrior; the history's warriors
  // beyond the list are drawn grey.
  void SetColors(const std::vector<std::uint32_t>& ParaColors) { mColors = ParaColors; }
  const std::vector<std::uint32_t>& Colors() const { return mColors; }
  QSize sizeHint() const override { return {PictureWidth, PictureHeight}; }
  // The row the largest count is drawn at; the captions stand above it.
  int PlotTop() const;

 protected:
  void paintEvent(QPaintEvent* ParaEvent) override;

 private:
  TProcessHistory mHistory;
  TProcessHistory mEndedRound;
  bool mShowEndedRound = false;
  std::vector<std::uint32_t> mColors;
  std::vector<QPointF> mPoints;  // one line's points, sized once
};

}  // namespace halvorn
