// The Core View window: the range of core cells selected on the main window,
// marked on the grid of the overview picture, and beside it one line per cell
// with what the cell holds while the battle runs. Any number can be open; the
// one activated last receives new selections.
#pragma once

#include <QAbstractScrollArea>
#include <QWidget>
#include <cstdint>

#include "ui/core_view/core_view_host.h"
#include "visual/core_viewer.h"

class QLabel;
class QSplitter;

namespace halvorn {

// The listing of the range's cells, painted from the viewer's last capture; only
// the lines in sight are formatted. It keeps its scroll position across refreshes.
class TCoreViewListing : public QAbstractScrollArea {
 public:
  explicit TCoreViewListing(const TSimulatorCoreViewer& ParaViewer, QWidget* ParaParent = nullptr);

  // The capture changed: new line count, repaint. A new range starts at the top.
  void LinesChanged(bool ParaNewRange);
  int LineHeight() const;
  // The first line in sight.
  int TopLine() const;
  // The cell of the line at a point of the viewport; -1 for none.
  int CellAt(QPoint ParaPosition) const;

 protected:
  void paintEvent(QPaintEvent* ParaEvent) override;
  void resizeEvent(QResizeEvent* ParaEvent) override;

 private:
  void UpdateScrollBar();

  const TSimulatorCoreViewer& mViewer;
};

class TFormCoreView : public QWidget {
  Q_OBJECT

 public:
  // The marks picture's size as laid out.
  static constexpr int PaintBoxWidth = 459;
  static constexpr int PaintBoxHeight = 384;
  static constexpr int ListingWidth = 360;

  // A window of its own (owned by ParaOwner, freed when closed). The visualizer
  // supplies owners, last operations and instruction pointers for the listing;
  // without it the listing shows the instructions only. The host, the simulator
  // and the visualizer must outlive the window: an owner that frees them deletes
  // its open Core View windows first (deleting, unlike closing, calls no host).
  TFormCoreView(TCoreViewHost& ParaHost, TSimulator& ParaSimulator, TSimulatorCoreVisualizer* ParaVisualizer,
                QWidget* ParaOwner);
  ~TFormCoreView() override;

  std::int32_t CellRangeStart() const { return mSimulatorCoreViewer.CellRangeStart(); }
  void SetCellRangeStart(std::int32_t ParaValue) { mSimulatorCoreViewer.SetCellRangeStart(ParaValue); }
  std::int32_t CellRangeStop() const { return mSimulatorCoreViewer.CellRangeStop(); }
  void SetCellRangeStop(std::int32_t ParaValue) { mSimulatorCoreViewer.SetCellRangeStop(ParaValue); }
  TSimulatorCoreViewer& SimulatorCoreViewer() { return mSimulatorCoreViewer; }
  QWidget* CoreViewPaintBox() const { return mCoreViewPaintBox; }
  QLabel* MarksCaption() const { return mMarksCaption; }
  TCoreViewListing* Listing() const { return mListing; }

  // At battle start: the viewer takes the settings' core size.
  void ApplySimulatorSettings();
  // Renders the marks (green background while this is the host's active
  // window, black otherwise) and puts them on screen.
  void Draw();

  // The listing follows the core. RefreshCells takes the simulator's lock for
  // the copy. A caller that already holds it (the overview's refresh) calls
  // CaptureCells, which copies the cells and needs the lock held, and then
  // ShowCells, which needs no lock and takes none.
  void RefreshCells();
  void CaptureCells();
  void ShowCells();

  // The window's own events, public so that they can be driven directly.
  void FormActivate();
  void FormClose();
  void FormPaint();
  void FormResize();
  void FormShow() {}

 protected:
  void changeEvent(QEvent* ParaEvent) override;
  void closeEvent(QCloseEvent* ParaEvent) override;
  void showEvent(QShowEvent* ParaEvent) override;

 private:
  bool IsActiveCoreView() const { return mHost.ActiveFormCoreView() == this; }
  // The viewer takes the overview's grid width, one to one.
  void FollowGrid();

  TCoreViewHost& mHost;
  TSimulator* mSimulator;                              // not owned
  TSimulatorCoreVisualizer* mSimulatorCoreVisualizer;  // not owned, may be null
  TSimulatorCoreViewer mSimulatorCoreViewer;
  QSplitter* mSplitter = nullptr;
  QWidget* mCoreViewPaintBox = nullptr;
  QLabel* mMarksCaption = nullptr;
  TCoreViewListing* mListing = nullptr;
  bool mDrawnActive = false;
  std::int32_t mShownRangeStart = -1;
  std::int32_t mShownRangeStop = -1;
  std::int32_t mShownCoreSize = 0;
};

}  // namespace halvorn
