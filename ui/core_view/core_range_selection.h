// The core-range selection on the main window's core picture: pressing and
// releasing the pointer selects the cells between the two positions, for the
// active Core View window and for the overview's viewer range. Shift held at
// the release reverses the direction in which the range runs.
#pragma once

#include <QObject>
#include <QPoint>
#include <QSize>
#include <cstdint>
#include <functional>

class QWidget;

namespace halvorn {

class TCoreViewHost;
class TSimulatorCoreVisualizer;

class TCoreRangeSelection : public QObject {
 public:
  // Clears the visualizer's viewer range: nothing is selected yet. The
  // visualizer and the host must outlive this object.
  TCoreRangeSelection(TSimulatorCoreVisualizer& ParaVisualizer, TCoreViewHost& ParaHost,
                      QObject* ParaParent = nullptr);

  // Routes the control's pointer press and release here, their positions mapped
  // through the scale at which the control shows the visualizer's picture.
  void Attach(QWidget* ParaControl);

  // Positions in the picture's pixels, as GetCoreIndex takes them.
  void PaintBoxCoreMouseDown(std::int32_t ParaX, std::int32_t ParaY);
  void PaintBoxCoreMouseUp(std::int32_t ParaX, std::int32_t ParaY);
  void ImageCoreMouseDown(std::int32_t ParaX, std::int32_t ParaY) { PaintBoxCoreMouseDown(ParaX, ParaY); }
  void ImageCoreMouseUp(std::int32_t ParaX, std::int32_t ParaY) { PaintBoxCoreMouseUp(ParaX, ParaY); }

  // Whether Shift is held down now; by default the keyboard's present state.
  using TShiftQuery = std::function<bool()>;
  void SetShiftQuery(TShiftQuery ParaQuery) { mShiftQuery = std::move(ParaQuery); }
  // Called after every selection, so that the picture's outline follows it
  // also while no battle refreshes the picture.
  void SetSelectionChanged(std::function<void()> ParaHandler) { mSelectionChanged = std::move(ParaHandler); }

  std::int32_t MouseDownX() const { return mMouseDownX; }
  std::int32_t MouseDownY() const { return mMouseDownY; }
  std::int32_t MouseUpX() const { return mMouseUpX; }
  std::int32_t MouseUpY() const { return mMouseUpY; }

 protected:
  bool eventFilter(QObject* ParaWatched, QEvent* ParaEvent) override;

 private:
  TSimulatorCoreVisualizer& mVisualizer;
  TCoreViewHost& mHost;
  TShiftQuery mShiftQuery;
  std::function<void()> mSelectionChanged;
  std::int32_t mMouseDownX = 0;
  std::int32_t mMouseDownY = 0;
  std::int32_t mMouseUpX = 0;
  std::int32_t mMouseUpY = 0;
};

}  // namespace halvorn
