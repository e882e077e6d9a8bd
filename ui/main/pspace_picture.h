// The P-space picture of the main window: one strip per warrior of the battle
// in progress, each P-space cell a shade of the warrior's colour (black for 0,
// brighter for values farther from 0). Cell 0, the result of the warrior's last
// round, stands apart at the left in a white frame; the other cells follow.
// Pointing at a strip tells the cell and its value.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace halvorn {

class TPSpacePicture : public QWidget {
  Q_OBJECT

 public:
  static constexpr int PictureWidth = 500;
  static constexpr int PictureHeight = 40;
  // Cell 0's block, and the gap before the other cells.
  static constexpr int CellZeroWidth = 10;
  static constexpr int CellZeroGap = 3;

  explicit TPSpacePicture(QWidget* ParaParent = nullptr);

  // Room for the warriors' P-spaces (allocates); every cell reads 0 until captured.
  void SetLayout(int ParaWarriorCount, int ParaPSpaceSize, int ParaCoreSize);
  int WarriorCount() const { return mWarriorCount; }
  int PSpaceSize() const { return mPSpaceSize; }
  // Colour numbers (blue in bits 0-7) by warrior.
  void SetColors(const std::vector<std::uint32_t>& ParaColors) { mColors = ParaColors; }
  const std::vector<std::uint32_t>& Colors() const { return mColors; }
  // Labels of the strips for the pointer's hint, by warrior.
  void SetNames(const std::vector<QString>& ParaNames) { mNames = ParaNames; }

  // Copies one warrior's cells (at most PSpaceSize of them); no allocation.
  void Capture(int ParaWarrior, const std::int16_t* ParaCells, int ParaCellCount);
  std::int16_t Cell(int ParaWarrior, int ParaCell) const {
    return mCells[static_cast<std::size_t>(ParaWarrior) * static_cast<std::size_t>(mPSpaceSize) +
                  static_cast<std::size_t>(ParaCell)];
  }
  // Renders the captured cells into the picture and schedules a paint.
  void Render();
  const QImage& Image() const { return mImage; }

  // Where a picture position lies: the warrior's strip and the cell, or false.
  bool CellAt(QPoint ParaPosition, int& ParaWarrior, int& ParaCell) const;
  // The first picture column of a cell.
  int CellColumn(int ParaCell) const;

 protected:
  bool event(QEvent* ParaEvent) override;
  void paintEvent(QPaintEvent* ParaEvent) override;

 private:
  int StripTop(int ParaWarrior) const { return ParaWarrior * PictureHeight / mWarriorCount; }
  QRgb Shade(int ParaWarrior, std::int16_t ParaValue) const;

  int mWarriorCount = 0;
  int mPSpaceSize = 0;
  int mCoreSize = 0;
  std::vector<std::int16_t> mCells;
  std::vector<std::uint32_t> mColors;
  std::vector<QString> mNames;
  QImage mImage;  // the picture, made once
};

}  // namespace halvorn
