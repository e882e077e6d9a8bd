// The main window's live refresh: the visualisation timer that shows what the
// simulator thread did since the last tick, and the core picture's layout and colours.
// The engine's headers come before any Qt header: Qt defines "slots" as a macro.
#include "engine/simulator.h"
#include "ui/main/form_main.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QSlider>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVariant>
#include <QVBoxLayout>
#include <chrono>
#include <climits>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "authoring/gui_warrior.h"
#include "authoring/redcode_compiler.h"
#include "authoring/redcode_warrior.h"
#include "engine/instruction.h"
#include "engine/simulator.h"
#include "engine/simulator_settings.h"
#include "engine/simulator_warrior.h"
#include "engine/speed_throttle.h"
#include "sound/audio_controls.h"
#include "sound/core_soundalizer.h"
#include "ui/core_view/core_range_selection.h"
#include "ui/editor/background_compile.h"
#include "ui/editor/form_editor_main.h"
#include "ui/editor/warrior_text.h"
#include "ui/main/command_line.h"
#include "ui/main/execution_status.h"
#include "ui/main/form_main_execution.h"
#include "ui/main/process_history_picture.h"
#include "ui/main/pspace_picture.h"
#include "visual/core_range_outline.h"
#include "visual/core_visualizer.h"
#include "visual/pixel_map_control.h"
namespace halvorn {

void TFormMain::TimerVisualizationTimer() {
  if (mDrawing) return;
  // A failed paint is reported where Qt delivers it and does not come back here;
  // the guard still releases the lock and the flag on any way out.
  struct TDrawingGuard {
    TFormMain& mForm;
    explicit TDrawingGuard(TFormMain& ParaForm) : mForm(ParaForm) {
      mForm.mDrawing = true;
      mForm.mSimulator->Lock();
    }
    ~TDrawingGuard() {
      mForm.mSimulator->UnLock();
      mForm.mDrawing = false;
    }
    TDrawingGuard(const TDrawingGuard&) = delete;
    TDrawingGuard& operator=(const TDrawingGuard&) = delete;
  };
  {
    TDrawingGuard guard(*this);
    ApplySlotColors();
    mSimulatorCoreVisualizer->Draw();
    DrawCoreRangeOutline(*mSimulatorCoreVisualizer);
    PixelMapControlCore->repaint();
    // Their copies need the lock held.
    RefreshCoreViewsLocked(*this);
    CaptureExecutionViews();
  }
  // The status text, the pictures and the list need no lock.
  ShowExecutionViews();
  ExplainDeathsIfDue();
  CheckBreakpointHit();
}

void TFormMain::ApplySlotColors() {
  // The record marks cells by battle index; in a duel the pairing's warriors
  // sit in indices 0 and 1, whichever list positions they are.
  if (!mRunning) return;
  std::array<std::int32_t, MaxBattleWarriorCount> roster{};
  const int count = BattleRosterPositions(*mSimulator, roster.data(), MaxBattleWarriorCount);
  TSimulatorCoreVisualizer& visualizer = *mSimulatorCoreVisualizer;
  for (int k = 0; k < count && k < visualizer.WarriorCount(); ++k) {
    const int position = roster[static_cast<std::size_t>(k)];
    if (position >= 0) visualizer.WarriorColor(k) = WarriorListColor(position);
  }
}

void TFormMain::LayOutCorePicture() {
  if (!mSimulatorCoreVisualizer || mDrawing) return;
  TSimulatorCoreVisualizer& visualizer = *mSimulatorCoreVisualizer;
  const QSize region = PixelMapControlCore->size();
  if (!region.isEmpty() && visualizer.CoreSize() > 0) {
    // Larger cells, drawn as such, where the region has room for them: the
    // cells stay square and sharp at any size. Below 3 pixels a mark can no
    // longer be told from another; a smaller region reduces the picture.
    const int spacing = visualizer.CellSpacingWidth();
    int bestCell = 3;
    int bestWidth = visualizer.CoreWidth();
    std::int64_t bestArea = -1;
    for (int cell = 3; cell <= 15; cell += 2) {
      const int pitch = cell + spacing;
      const int width = FittingGridWidth(visualizer.CoreSize(), pitch, region);
      const int rows = (visualizer.CoreSize() + width - 1) / width;
      const QRect shown = ScaledPictureRect(region, QSize(spacing + width * pitch, spacing + rows * pitch));
      const std::int64_t area = static_cast<std::int64_t>(shown.width()) * shown.height();
      // A reduced picture is no better for its larger cells.
      if (area > bestArea && (cell == 3 || shown.width() >= spacing + width * pitch)) {
        bestArea = area;
        bestCell = cell;
        bestWidth = width;
      }
    }
    visualizer.SetCellWidth(bestCell);
    visualizer.SetCellHeight(bestCell);
    if (bestWidth != visualizer.CoreWidth()) visualizer.SetCoreWidth(bestWidth);
  }
  visualizer.SetDisplayWidth(visualizer.MinDisplayWidth());
  visualizer.SetDisplayHeight(visualizer.MinDisplayHeight());
  if (mSimulator) TimerVisualizationTimer();
}

void TFormMain::CoreRangeSelectionChanged() {
  // A running battle's refresh redraws the outline anyway.
  if (!mRunning) TimerVisualizationTimer();
}

void TFormMain::LabeledEditVisualizerRefreshRateChange() {
  bool ok = false;
  const double rate = QLocale().toDouble(LabeledEditVisualizerRefreshRate->text().trimmed(), &ok);
  if (!ok || !(rate > 0)) return;
  const double interval = std::floor(1000.0 / rate);
  mVisualizationInterval = interval >= INT_MAX ? INT_MAX : static_cast<int>(interval);
  ApplyTimerVisualization();
}

void TFormMain::SetTimerVisualizationEnabled(bool ParaEnabled) {
  mVisualizationEnabled = ParaEnabled;
  ApplyTimerVisualization();
}

void TFormMain::ApplyTimerVisualization() {
  if (mVisualizationEnabled && mVisualizationInterval > 0) {
    TimerVisualization->start(mVisualizationInterval);
  } else {
    TimerVisualization->stop();
  }
}

}  // namespace halvorn
