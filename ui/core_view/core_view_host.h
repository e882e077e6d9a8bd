// How the main window and its Core View windows know each other: a window reports
// to its host through TCoreViewHost, and the host opens, updates and frees its
// windows through the functions below. So neither form includes the other.
#pragma once

#include <functional>

class QMenu;
class QWidget;

namespace halvorn {

class TFormCoreView;
class TSimulator;
class TSimulatorCoreVisualizer;

// The owner of the Core View windows (the main window): it keeps the one
// activated last, which the windows report to it.
class TCoreViewHost {
 public:
  virtual ~TCoreViewHost() = default;
  // The Core View window activated last, or null.
  virtual TFormCoreView* ActiveFormCoreView() const = 0;
  // Sets the active window to this one.
  virtual void OnCoreViewActivated(TFormCoreView* ParaForm) = 0;
  // Any Core View window is being closed and freed: the host has no active one any more.
  virtual void OnCoreViewClosed(TFormCoreView* ParaForm) = 0;
  // The commands a cell's context menu offers (none by default).
  virtual void FillCellMenu(QMenu& /*ParaMenu*/, int /*ParaCell*/) {}
};

// Opens a Core View window of its own, owned by ParaOwner (freed when closed), which
// ParaPlace sizes, places and shows; then active, so that it takes the next selection
// even where the window manager keeps the focus elsewhere.
// The host, the simulator and the visualizer must outlive it (see DeleteCoreViews).
void OpenCoreView(TCoreViewHost& ParaHost, TSimulator& ParaSimulator, TSimulatorCoreVisualizer* ParaVisualizer,
                  QWidget& ParaOwner, const std::function<void(QWidget&)>& ParaPlace);

// The Core View windows that ParaOwner owns directly:
// at battle start, each viewer takes the settings' core size;
void ApplySimulatorSettingsToCoreViews(const QWidget& ParaOwner);
// with the simulator's lock held, each copies its cells and shows them;
void RefreshCoreViewsLocked(const QWidget& ParaOwner);
// all are deleted (deleting, unlike closing, calls no host).
void DeleteCoreViews(QWidget& ParaOwner);

}  // namespace halvorn
