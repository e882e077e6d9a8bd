// A bar chart of scores (0 to 300) per opponent, drawn with QPainter: one bar per
// opponent with its name beneath and its score above.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

namespace halvorn {

class TScoreChart : public QWidget {
  Q_OBJECT
 public:
  struct TBar {
    QString mLabel;
    double mScore = 0;
  };

  explicit TScoreChart(QWidget* ParaParent = nullptr);

  void SetTitle(const QString& ParaTitle);
  void SetBars(std::vector<TBar> ParaBars);
  const std::vector<TBar>& Bars() const { return mBars; }

  QSize sizeHint() const override { return {420, 260}; }
  QSize minimumSizeHint() const override { return {200, 140}; }

 protected:
  void paintEvent(QPaintEvent* ParaEvent) override;

 private:
  QString mTitle;
  std::vector<TBar> mBars;
};

}  // namespace halvorn
