/*
 * Turns a mouse press and release on an attached control into a range of core cells. The event
 * filter converts each position to picture pixels; the press is only remembered, and the release
 * maps both points to cells and gives the range to the active core view and the visualizer. The
 * visualizer must outlive this object, which keeps using it on each click.
 */
#include "ui/core_view/core_range_selection.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>

#include "ui/core_view/form_core_view.h"
#include "visual/core_visualizer.h"
#include "visual/pixel_map_control.h"

namespace halvorn {

TCoreRangeSelection::TCoreRangeSelection(TSimulatorCoreVisualizer& ParaVisualizer, TCoreViewHost& ParaHost,
                                         QObject* ParaParent)
    : QObject(ParaParent),
      mVisualizer(ParaVisualizer),
      mHost(ParaHost),
      mShiftQuery([] { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier); }) {
  // The visualizer starts with cell 0 as its viewer range, which nobody selected.
  mVisualizer.SetViewerCellStart(-1);
  mVisualizer.SetViewerCellStop(-1);
}

void TCoreRangeSelection::Attach(QWidget* ParaControl) { ParaControl->installEventFilter(this); }

void TCoreRangeSelection::PaintBoxCoreMouseDown(std::int32_t ParaX, std::int32_t ParaY) {
  mMouseDownX = ParaX;
  mMouseDownY = ParaY;
}

void TCoreRangeSelection::PaintBoxCoreMouseUp(std::int32_t ParaX, std::int32_t ParaY) {
  mMouseUpX = ParaX;
  mMouseUpY = ParaY;
  // Cleared before the view is looked up, so that without an active view no old range stays
  // marked; the callback still hears of that change.
  mVisualizer.SetViewerCellStart(-1);
  mVisualizer.SetViewerCellStop(-1);
  TFormCoreView* view = mHost.ActiveFormCoreView();
  if (view == nullptr) {
    if (mSelectionChanged) mSelectionChanged();
    return;
  }
  const std::int32_t down = mVisualizer.GetCoreIndex(mMouseDownX, mMouseDownY);
  const std::int32_t up = mVisualizer.GetCoreIndex(mMouseUpX, mMouseUpY);
  // Shift is read at the release, not the press. Dragging from cell 10 to cell 20 gives start 10
  // and stop 20; with Shift held it gives start 20 and stop 10.
  const bool reversed = mShiftQuery && mShiftQuery();
  const std::int32_t start = reversed ? up : down;
  const std::int32_t stop = reversed ? down : up;
  view->SetCellRangeStart(start);
  view->SetCellRangeStop(stop);
  mVisualizer.SetViewerCellStart(start);
  mVisualizer.SetViewerCellStop(stop);
  view->Draw();
  // The listing shows the new range at once, also while no battle refreshes it.
  view->RefreshCells();
  if (mSelectionChanged) mSelectionChanged();
}

bool TCoreRangeSelection::eventFilter(QObject* ParaWatched, QEvent* ParaEvent) {
  const QEvent::Type type = ParaEvent->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
    return QObject::eventFilter(ParaWatched, ParaEvent);
  const auto* widget = qobject_cast<QWidget*>(ParaWatched);
  if (widget == nullptr) return QObject::eventFilter(ParaWatched, ParaEvent);
  // The event type test above is what makes this cast valid.
  const auto* mouse = static_cast<QMouseEvent*>(ParaEvent);
  // The control's size may differ from the pixel map's, and GetCoreIndex is given positions in the
  // map's pixels.
  const TPixelMap& map = mVisualizer.PixelMap();
  const QPoint position =
      ScaledPicturePosition(mouse->position().toPoint(), widget->size(), QSize(map.Width(), map.Height()));
  if (type == QEvent::MouseButtonPress)
    PaintBoxCoreMouseDown(position.x(), position.y());
  else
    PaintBoxCoreMouseUp(position.x(), position.y());
  // The base filter returns false, so the control still receives the click itself.
  return QObject::eventFilter(ParaWatched, ParaEvent);
}

}  // namespace halvorn
