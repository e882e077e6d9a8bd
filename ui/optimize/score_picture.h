// The optimiser's score as a picture, drawn with QPainter. One constant: the score
// against the value, each candidate a dot with its standard error as a bar; those
// still in the race filled, those raced out hollow and grey, the best ringed. Two
// constants: a heat map, one cell per pair played, raced-out cells faded. Hovering a
// point shows its values, score and rounds; clicking it asks for that variant.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "cli/optimize.h"

namespace halvorn {

class TScorePicture : public QWidget {
  Q_OBJECT
 public:
  struct TPoint {
    std::int64_t mCandidate = 0;
    std::vector<std::int64_t> mValues;  // one per range
    double mScore = 0;
    double mStandardError = 0;
    int mRounds = 0;
    bool mRacedOut = false;
    bool mFailed = false;  // the variant did not assemble
  };

  explicit TScorePicture(QWidget* ParaParent = nullptr);

  // The constants varied; the picture draws one or two of them.
  void SetRanges(std::vector<cli::TVaryRange> ParaRanges);
  // The candidates played, best first.
  void SetPoints(std::vector<TPoint> ParaPoints);
  const std::vector<TPoint>& Points() const { return mPoints; }

  // Where point ParaIndex is drawn (its dot, or its cell's centre); the point under a
  // position, or -1; what hovering it shows.
  QPointF PointPosition(int ParaIndex) const;
  int PointAt(const QPointF& ParaPosition) const;
  QString PointText(int ParaIndex) const;

  QSize sizeHint() const override { return {520, 360}; }
  QSize minimumSizeHint() const override { return {260, 200}; }

 signals:
  void CandidateClicked(std::int64_t ParaCandidate);

 protected:
  void paintEvent(QPaintEvent* ParaEvent) override;
  void mouseMoveEvent(QMouseEvent* ParaEvent) override;
  void mousePressEvent(QMouseEvent* ParaEvent) override;

 private:
  QRectF PlotArea() const;
  // The score axis' top: a round figure above every dot and its error bar.
  double ScoreTop() const;
  double ScoreLow() const;
  double ScoreHigh() const;
  // A value's place along range ParaRange, 0 at its first value, 1 past its last.
  double Fraction(std::size_t ParaRange, std::int64_t ParaValue) const;
  QRectF CellRect(int ParaIndex) const;
  void PaintCurve(class QPainter& ParaPainter, const QRectF& ParaPlot);
  void PaintHeatMap(class QPainter& ParaPainter, const QRectF& ParaPlot);

  std::vector<cli::TVaryRange> mRanges;
  std::vector<TPoint> mPoints;
};

}  // namespace halvorn
