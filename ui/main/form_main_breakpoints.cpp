// The main window's breakpoints: the "Breakpoints" panel, the cell menu of the core
// picture and of the Core View ("Break when executed", "Break when written"), the
// battle held at a hit (the status names it, the cell is outlined in the picture and
// shown in the Core View, Continue goes on at the chosen speed), and the breakpoints
// kept with the warrior list.
// The engine's headers come before any Qt header: Qt defines "slots" as a macro.
#include "engine/breakpoint_watch.h"
#include "engine/simulator.h"
#include "ui/main/form_main.h"

#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <algorithm>
#include <string>

#include "authoring/gui_warrior.h"
#include "authoring/redcode_compiler.h"
#include "authoring/redcode_warrior.h"
#include "sound/ini_file.h"
#include "ui/core_view/form_core_view.h"
#include "ui/editor/form_editor_main.h"
#include "ui/editor/warrior_text.h"
#include "ui/main/breakpoints_panel.h"
#include "visual/core_range_outline.h"
#include "visual/core_visualizer.h"
#include "visual/pixel_map_control.h"

namespace halvorn {

namespace {

const char* const BreakpointSection = "Breakpoints";

}  // namespace

void TFormMain::CreateBreakpointViews() {
  mBreakpointsPanel = new TBreakpointsPanel;
  DockBreakpoints = new QDockWidget(QStringLiteral("Breakpoints"), this);
  DockBreakpoints->setObjectName(QStringLiteral("DockBreakpoints"));
  DockBreakpoints->setWidget(mBreakpointsPanel);
  // Below everything: the execution panel needs the window's whole width.
  addDockWidget(Qt::BottomDockWidgetArea, DockBreakpoints);
  DockBreakpoints->hide();
  if (auto* menuView = findChild<QMenu*>(QStringLiteral("MenuView"))) {
    menuView->addSeparator();
    QAction* toggle = DockBreakpoints->toggleViewAction();
    toggle->setText(QStringLiteral("Breakpoints"));
    toggle->setObjectName(QStringLiteral("MenuItemViewBreakpoints"));
    menuView->addAction(toggle);
  }
  connect(mBreakpointsPanel, &TBreakpointsPanel::BreakpointsChanged, this, [this] {
    mSimulator->SetBreakpoints(mBreakpointsPanel->Breakpoints());
    RefreshBreakpointWarriors();
  });

  // The core picture's cell menu; the pointer's position maps to a cell as the
  // range selection maps it.
  PixelMapControlCore->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(PixelMapControlCore, &QWidget::customContextMenuRequested, this, [this](const QPoint& ParaPosition) {
    TSimulatorCoreVisualizer& visualizer = *mSimulatorCoreVisualizer;
    const TPixelMap& map = visualizer.PixelMap();
    const QPoint position =
        ScaledPicturePosition(ParaPosition, PixelMapControlCore->size(), QSize(map.Width(), map.Height()));
    const int cell = visualizer.GetCoreIndex(position.x(), position.y());
    if (cell < 0 || cell >= visualizer.CoreSize()) return;
    QMenu menu(this);
    FillCellMenu(menu, cell);
    menu.exec(PixelMapControlCore->mapToGlobal(ParaPosition));
  });
}

TBreakpointsPanel& TFormMain::BreakpointsPanel() { return *mBreakpointsPanel; }

QStringList TFormMain::ListWarriorNames() const {
  QStringList names;
  const int count = mGUIWarriorManager ? mGUIWarriorManager->WarriorCount() : 0;
  for (int i = 0; i < count; ++i)
    names << WarriorText(mGUIWarriorManager->Warrior(i).Editor().RedcodeCompiler().Warrior().Name());
  return names;
}

std::vector<std::vector<int>> TFormMain::ListCodeLines() const {
  std::vector<std::vector<int>> lines;
  const int count = mGUIWarriorManager ? mGUIWarriorManager->WarriorCount() : 0;
  for (int i = 0; i < count; ++i)
    lines.push_back(mGUIWarriorManager->Warrior(i).Editor().RedcodeCompiler().InstructionLines());
  return lines;
}

namespace {

bool IsCodeBreakpoint(const TBreakpoint& ParaBreakpoint, int ParaWarrior) {
  return ParaBreakpoint.mKind == bpk_executed && ParaBreakpoint.mWhere >= BreakpointInWarriorCode &&
         ParaBreakpoint.mWarrior == ParaWarrior;
}

}  // namespace

void TFormMain::RefreshBreakpointWarriors() {
  if (mBreakpointsPanel == nullptr || !mGUIWarriorManager) return;
  mBreakpointsPanel->SetWarriorNames(ListWarriorNames(), ListCodeLines());
  // Each editor marks the breakpoints on its warrior's instructions.
  const std::vector<TBreakpoint>& list = mBreakpointsPanel->Breakpoints();
  for (int i = 0; i < mGUIWarriorManager->WarriorCount(); ++i) {
    auto* editor = dynamic_cast<TFormEditorMain*>(&mGUIWarriorManager->Warrior(i).Editor());
    if (editor == nullptr) continue;
    std::vector<std::pair<int, bool>> marks;
    for (const TBreakpoint& bp : list)
      if (IsCodeBreakpoint(bp, i)) marks.emplace_back(bp.mWhere - BreakpointInWarriorCode, bp.mEnabled);
    editor->SetCodeBreakpoints(marks);
  }
}

void TFormMain::ToggleCodeBreakpoint(TFormEditorMain* ParaEditor, int ParaOffset) {
  const int warrior = EntryIndexOf(ParaEditor);
  if (warrior < 0 || ParaOffset < 0) return;
  std::vector<TBreakpoint> list = mBreakpointsPanel->Breakpoints();
  const auto same = [&](const TBreakpoint& ParaBreakpoint) {
    return IsCodeBreakpoint(ParaBreakpoint, warrior) && ParaBreakpoint.mWhere == BreakpointInWarriorCode + ParaOffset;
  };
  if (std::any_of(list.begin(), list.end(), same)) {
    list.erase(std::remove_if(list.begin(), list.end(), same), list.end());
    mBreakpointsPanel->SetBreakpoints(std::move(list));
    return;
  }
  mBreakpointsPanel->SetWarriorNames(ListWarriorNames(), ListCodeLines());
  mBreakpointsPanel->Add({bpk_executed, BreakpointInWarriorCode + ParaOffset, warrior, true});
  ShowBreakpointsPanel();
}

void TFormMain::MoveCodeBreakpoints(TFormEditorMain* ParaEditor, const std::vector<int>& ParaFrom,
                                    const std::vector<int>& ParaTo) {
  const int warrior = EntryIndexOf(ParaEditor);
  if (warrior < 0) return;
  // All at once: one breakpoint may take the offset another leaves.
  std::vector<TBreakpoint> list;
  for (TBreakpoint bp : mBreakpointsPanel->Breakpoints()) {
    if (IsCodeBreakpoint(bp, warrior)) {
      const auto moved = std::find(ParaFrom.begin(), ParaFrom.end(), bp.mWhere - BreakpointInWarriorCode);
      if (moved != ParaFrom.end()) {
        const int to = ParaTo[static_cast<std::size_t>(moved - ParaFrom.begin())];
        if (to < 0) continue;
        bp.mWhere = BreakpointInWarriorCode + to;
      }
    }
    list.push_back(bp);
  }
  mBreakpointsPanel->SetBreakpoints(std::move(list));
}

void TFormMain::FillCellMenu(QMenu& ParaMenu, int ParaCell) {
  ParaMenu.addSection(QStringLiteral("Cell %1").arg(ParaCell));
  QAction* executed = ParaMenu.addAction(QStringLiteral("Break when executed"));
  executed->setObjectName(QStringLiteral("MenuItemBreakWhenExecuted"));
  connect(executed, &QAction::triggered, this, [this, ParaCell] { AddCellBreakpoint(ParaCell, true); });
  QAction* written = ParaMenu.addAction(QStringLiteral("Break when written"));
  written->setObjectName(QStringLiteral("MenuItemBreakWhenWritten"));
  connect(written, &QAction::triggered, this, [this, ParaCell] { AddCellBreakpoint(ParaCell, false); });
}

void TFormMain::AddCellBreakpoint(int ParaCell, bool ParaExecuted) {
  mBreakpointsPanel->SetWarriorNames(ListWarriorNames(), ListCodeLines());
  mBreakpointsPanel->Add({ParaExecuted ? bpk_executed : bpk_written, ParaCell, -1, true});
  ShowBreakpointsPanel();
}

void TFormMain::ShowBreakpointsPanel() {
  if (DockBreakpoints->isVisible()) return;
  // Low: the core picture keeps most of the height.
  const int panelHeight = std::min(170, height() / 4);
  // The window grows by the panel where the screen has room for it, rather than
  // squeezing the execution panel below its buttons.
  if (isVisible() && !isMaximized() && !isFullScreen()) {
    resize(width(), height() + panelHeight);
    FitWindowIntoScreen();
  }
  DockBreakpoints->show();
  resizeDocks({DockBreakpoints}, {panelHeight}, Qt::Vertical);
}

void TFormMain::CheckBreakpointHit() {
  const std::int64_t hits = mSimulator->BreakpointHits();
  if (hits == mSeenBreakpointHits || !mRunning) return;
  if (!mSimulator->BreakpointHeld()) return;
  mSeenBreakpointHits = hits;
  mSimulator->Lock();
  const TBreakpointHit hit = mSimulator->LastBreakpointHit();
  const TBreakpoint breakpoint = mSimulator->LastBreakpoint();
  mSimulator->UnLock();
  mBreakHeld = true;
  mBreakpointHitText = halvorn::BreakpointHitText(breakpoint, hit, ListWarriorNames(), ListCodeLines());
  statusBar()->showMessage(mBreakpointHitText);
  UpdatePauseButton();
  // The cell outlined in the picture and shown in the Core View (opened for it).
  const bool coreCell = hit.mCell >= 0 && breakpoint.mKind != bpk_pspace_written;
  if (coreCell) {
    TSimulatorCoreVisualizer& visualizer = *mSimulatorCoreVisualizer;
    const int size = visualizer.CoreSize();
    visualizer.SetViewerCellStart(hit.mCell);
    visualizer.SetViewerCellStop(hit.mCell);
    if (ActiveFormCoreView() == nullptr) MenuItemCoreViewClick();
    if (TFormCoreView* view = ActiveFormCoreView()) {
      // A few cells before it for context, more after.
      view->SetCellRangeStart(std::max(0, hit.mCell - 4));
      view->SetCellRangeStop(std::min(size - 1, hit.mCell + 19));
      view->Draw();
      view->RefreshCells();
    }
  }
  // A breakpoint from the editor: its line shaded there.
  if (breakpoint.mKind == bpk_executed && breakpoint.mWhere >= BreakpointInWarriorCode && breakpoint.mWarrior >= 0 &&
      breakpoint.mWarrior < mGUIWarriorManager->WarriorCount())
    if (auto* editor = dynamic_cast<TFormEditorMain*>(&mGUIWarriorManager->Warrior(breakpoint.mWarrior).Editor()))
      editor->ShowHeldAtInstruction(breakpoint.mWhere - BreakpointInWarriorCode);
  TimerVisualizationTimer();
  // Also where the status wraps and stays in sight: the status bar may be too narrow.
  MemoExecutionStatus->setPlainText(mBreakpointHitText + QStringLiteral("\n\n") + MemoExecutionStatus->toPlainText());
}

bool TFormMain::ContinueFromBreakpoint() {
  if (!mBreakHeld) return false;
  mBreakHeld = false;
  ClearHeldLines();
  statusBar()->clearMessage();
  ResumeChosenSpeed();
  mSimulator->ContinueFromBreakpoint();
  UpdatePauseButton();
  return true;
}

void TFormMain::BreakpointsWarriorDeleted(int ParaIndex) {
  // The panel tells the battle and the editors.
  std::vector<TBreakpoint> list = mBreakpointsPanel->Breakpoints();
  BreakpointsWithoutWarrior(list, ParaIndex);
  mBreakpointsPanel->SetBreakpoints(std::move(list));
}

void TFormMain::ClearHeldLines() {
  for (int i = 0; mGUIWarriorManager && i < mGUIWarriorManager->WarriorCount(); ++i)
    if (auto* editor = dynamic_cast<TFormEditorMain*>(&mGUIWarriorManager->Warrior(i).Editor()))
      editor->ShowHeldAtInstruction(-1);
}

void TFormMain::BreakpointBattleEnded() {
  mBreakHeld = false;
  ClearHeldLines();
  mSeenBreakpointHits = mSimulator->BreakpointHits();
}

void TFormMain::SaveBreakpoints(TIniFile& ParaIni) const {
  const std::vector<TBreakpoint>& list = mBreakpointsPanel->Breakpoints();
  const int before = std::max(ParaIni.ReadInteger(BreakpointSection, "Count", 0), 0);
  ParaIni.WriteInteger(BreakpointSection, "Count", static_cast<int>(list.size()));
  for (int i = 0; i < std::max(static_cast<int>(list.size()), before); ++i)
    ParaIni.WriteString(BreakpointSection, "Breakpoint " + std::to_string(i + 1),
                        i < static_cast<int>(list.size())
                            ? BreakpointToText(list[static_cast<std::size_t>(i)]).toStdString()
                            : std::string());
}

void TFormMain::RestoreBreakpoints(const TIniFile& ParaIni) {
  const int count = std::clamp(ParaIni.ReadInteger(BreakpointSection, "Count", 0), 0, 10000);
  std::vector<TBreakpoint> list;
  for (int i = 0; i < count; ++i)
    if (const std::optional<std::string> text =
            ParaIni.ReadString(BreakpointSection, "Breakpoint " + std::to_string(i + 1)))
      if (const std::optional<TBreakpoint> bp = BreakpointFromText(QString::fromStdString(*text))) list.push_back(*bp);
  mBreakpointsPanel->SetWarriorNames(ListWarriorNames(), ListCodeLines());
  mBreakpointsPanel->SetBreakpoints(std::move(list));
  if (!mBreakpointsPanel->Breakpoints().empty()) ShowBreakpointsPanel();
}

}  // namespace halvorn
