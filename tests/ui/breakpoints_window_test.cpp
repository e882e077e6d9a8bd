// Breakpoints in the main window: one set from a cell's menu holds a battle at
// full speed at the cycle and cell worked out by hand, with the status naming it,
// the cell outlined and shown in the Core View, and Continue going on; the panel's
// Enable, Disable and Delete, and the breakpoints kept with the warrior list.
// The engine's headers come before any Qt header: Qt defines "slots" as a macro.
#include "engine/breakpoint_watch.h"
#include "engine/simulator.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include "tests/ui/main_window_fixture.h"
#include "ui/core_view/form_core_view.h"
#include "ui/main/breakpoints_panel.h"
#include "visual/core_visualizer.h"

namespace halvorn {
namespace {

class BreakpointsWindowTest : public test::TMainWindowFixture {
 protected:
  template <class T>
  T& Control(const char* ParaName) {
    T* control = mForm->findChild<T*>(QString::fromLatin1(ParaName));
    if (control == nullptr) throw std::runtime_error(std::string("no control ") + ParaName);
    return *control;
  }
  void Click(const char* ParaButton) { QTest::mouseClick(&Control<QPushButton>(ParaButton), Qt::LeftButton); }
  bool WaitFor(const std::function<bool()>& ParaCondition) { return QTest::qWaitFor(ParaCondition, WaitTimeout); }
  // Where Code lies in the core as loaded; -1 when nowhere.
  int Position(const Tinstruction& ParaCell) {
    const TinstructionArray& core = mForm->Simulator().Core();
    for (std::size_t i = 0; i < core.size(); ++i)
      if (core[i] == ParaCell) return static_cast<int>(i);
    return -1;
  }
  // The cell menu's command, as the core picture's menu offers it.
  void TriggerCellMenu(int ParaCell, const char* ParaCommand) {
    QMenu menu;
    mForm->FillCellMenu(menu, ParaCell);
    QAction* action = menu.findChild<QAction*>(QString::fromLatin1(ParaCommand));
    ASSERT_NE(action, nullptr) << ParaCommand;
    action->trigger();
  }
};

// An imp (MOV.I $0, $1) loaded at P executes cell P + k in cycle k + 1; a sitting
// duck (JMP $0) placed elsewhere executes only its own cell.
TEST_F(BreakpointsWindowTest, ABreakpointFromTheCellMenuHoldsAFullSpeedBattleAtItsCellAndCycle) {
  const QString duck = WriteFile("duck.red", ";name Duck\nstart jmp 0\n end start\n");
  ASSERT_EQ(mForm->AddWarriorsFromFiles({QStringLiteral(HALVORN_SOURCE_DIR "/samples/imp.red"), duck}), 2);
  ASSERT_TRUE(WaitForAssemblies());
  mForm->SimulatorSettings().SetMaxRounds(1);
  mForm->SimulatorSettings().SetMaxCycles(300);
  // Held before its first cycle: the warriors are loaded.
  Click("ButtonManualCyclesAll");
  ASSERT_TRUE(mForm->Running());
  const int size = mForm->SimulatorSettings().CoreSize();
  int imp = -1, sitter = -1;
  ASSERT_TRUE(WaitFor([&] {
    mForm->Simulator().Lock();
    Tinstruction impCell{}, duckCell{};
    impCell.xSet(op_mov, mod_i, am_direct, 0, am_direct, 1);
    duckCell.xSet(op_jmp, mod_b, am_direct, 0, am_direct, 0);
    imp = Position(impCell);
    sitter = Position(duckCell);
    mForm->Simulator().UnLock();
    return imp >= 0 && sitter >= 0;
  }));
  // A cell the imp reaches before the duck's.
  const int ahead = std::min(50, (sitter - imp + size) % size - 1);
  ASSERT_GT(ahead, 0);
  const int target = (imp + ahead) % size;
  TriggerCellMenu(target, "MenuItemBreakWhenExecuted");
  ASSERT_EQ(mForm->BreakpointsPanel().Breakpoints().size(), 1u);
  EXPECT_TRUE(Control<QDockWidget>("DockBreakpoints").isVisible());

  // Full speed, and Continue leaves the manual hold.
  mForm->FullSpeedClick();
  ASSERT_TRUE(WaitFor([&] { return mForm->BreakpointHeld(); }));
  TSimulator& simulator = mForm->Simulator();
  simulator.Lock();
  const TBreakpointHit hit = simulator.LastBreakpointHit();
  simulator.UnLock();
  EXPECT_EQ(hit.mCycle, ahead + 1);
  EXPECT_EQ(hit.mCell, target);
  EXPECT_EQ(hit.mWarrior, 0);
  EXPECT_EQ(simulator.Cycle(), ahead + 1);
  EXPECT_TRUE(simulator.BreakpointHeld());
  const QString expected = QStringLiteral("Breakpoint 1 hit: Break when cell %1 is executed (by any warrior). "
                                          "Warrior 1 (Halvorn Imp) at cell %1, cycle %2 of round 1.")
                               .arg(target)
                               .arg(ahead + 1);
  EXPECT_EQ(mForm->statusBar()->currentMessage(), expected);
  EXPECT_EQ(Control<QPushButton>("ButtonPauseUnpause").text(), "Continue");
  // Outlined in the picture and shown in the Core View.
  EXPECT_EQ(mForm->SimulatorCoreVisualizer().ViewerCellStart(), target);
  EXPECT_EQ(mForm->SimulatorCoreVisualizer().ViewerCellStop(), target);
  TFormCoreView* view = mForm->ActiveFormCoreView();
  ASSERT_NE(view, nullptr);
  EXPECT_LE(view->CellRangeStart(), target);
  EXPECT_GE(view->CellRangeStop(), target);
  // Still held a while later: nothing but Continue moves it on.
  QTest::qWait(50);
  EXPECT_EQ(simulator.Cycle(), ahead + 1);

  Click("ButtonPauseUnpause");
  EXPECT_FALSE(mForm->BreakpointHeld());
  EXPECT_TRUE(mForm->statusBar()->currentMessage().isEmpty());
  ASSERT_TRUE(WaitFor([&] { return !mForm->Running(); }));
  // The imp passes the cell once in a round of 300 cycles.
  EXPECT_EQ(simulator.BreakpointHits(), 1);
}

TEST_F(BreakpointsWindowTest, ThePanelEnablesDisablesDeletesAndTheListKeepsThem) {
  ASSERT_EQ(mForm->AddWarriorsFromFiles({QStringLiteral(HALVORN_SOURCE_DIR "/samples/imp.red")}), 1);
  ASSERT_TRUE(WaitForAssemblies());
  TBreakpointsPanel& panel = mForm->BreakpointsPanel();
  const auto addRow = [&](TBreakpointKind ParaKind, const QString& ParaNumber, int ParaWarrior) {
    panel.KindBox()->setCurrentIndex(panel.KindBox()->findData(static_cast<int>(ParaKind)));
    panel.NumberEdit()->setText(ParaNumber);
    panel.WarriorBox()->setCurrentIndex(panel.WarriorBox()->findData(ParaWarrior));
    Click("ButtonBreakpointAdd");
  };
  addRow(bpk_cycle, QStringLiteral("500"), -1);
  addRow(bpk_dies, QString(), 0);
  addRow(bpk_pspace_written, QStringLiteral("3"), 0);
  addRow(bpk_processes, QStringLiteral("many"), 0);  // not a number: not added
  ASSERT_EQ(panel.Breakpoints().size(), 3u);
  EXPECT_EQ(panel.List()->topLevelItem(1)->text(1), "Break when warrior 1 (Halvorn Imp) dies");

  panel.List()->clearSelection();
  panel.List()->topLevelItem(1)->setSelected(true);
  Click("ButtonBreakpointDisable");
  EXPECT_FALSE(panel.Breakpoints()[1].mEnabled);
  EXPECT_EQ(panel.List()->topLevelItem(1)->checkState(0), Qt::Unchecked);
  // The battle thread has the same list.
  ASSERT_EQ(mForm->Simulator().Breakpoints().size(), 3u);
  EXPECT_FALSE(mForm->Simulator().Breakpoints()[1].mEnabled);
  Click("ButtonBreakpointEnable");
  EXPECT_TRUE(panel.Breakpoints()[1].mEnabled);
  Click("ButtonBreakpointDisable");

  panel.List()->clearSelection();
  panel.List()->topLevelItem(0)->setSelected(true);
  Click("ButtonBreakpointDelete");
  ASSERT_EQ(panel.Breakpoints().size(), 2u);
  EXPECT_EQ(panel.Breakpoints()[0].mKind, bpk_dies);
  EXPECT_EQ(mForm->Simulator().Breakpoints().size(), 2u);
  // The box of a row turns it on.
  panel.List()->topLevelItem(0)->setCheckState(0, Qt::Checked);
  EXPECT_TRUE(panel.Breakpoints()[0].mEnabled);
  panel.List()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);

  mForm->SaveWarriorList();
  const std::vector<TBreakpoint> saved = panel.Breakpoints();
  MakeForm();
  ASSERT_EQ(mForm->RestoreWarriorList(), 1);
  const std::vector<TBreakpoint>& restored = mForm->BreakpointsPanel().Breakpoints();
  ASSERT_EQ(restored.size(), saved.size());
  for (std::size_t i = 0; i < saved.size(); ++i) {
    EXPECT_EQ(restored[i].mKind, saved[i].mKind) << i;
    EXPECT_EQ(restored[i].mWhere, saved[i].mWhere) << i;
    EXPECT_EQ(restored[i].mWarrior, saved[i].mWarrior) << i;
    EXPECT_EQ(restored[i].mEnabled, saved[i].mEnabled) << i;
  }
  EXPECT_FALSE(restored[0].mEnabled);
  EXPECT_EQ(restored[1].mKind, bpk_pspace_written);
  EXPECT_EQ(restored[1].mWhere, 3);
  ASSERT_EQ(mForm->Simulator().Breakpoints().size(), 2u);
}

TEST(BreakpointText, KeepsEveryKindAndRefusesWhatIsNotOne) {
  for (const TBreakpoint& bp : {TBreakpoint{bpk_executed, 17, -1, true}, TBreakpoint{bpk_written, 7999, 2, false},
                                TBreakpoint{bpk_processes, 64, 0, true}, TBreakpoint{bpk_dies, 0, 1, true},
                                TBreakpoint{bpk_round_ends, 0, -1, false}, TBreakpoint{bpk_cycle, 80000, -1, true},
                                TBreakpoint{bpk_pspace_written, 3, 1, true},
                                TBreakpoint{bpk_executed, BreakpointInWarriorCode + 4, 0, true}}) {
    const std::optional<TBreakpoint> back = BreakpointFromText(BreakpointToText(bp));
    ASSERT_TRUE(back.has_value()) << BreakpointToText(bp).toStdString();
    EXPECT_EQ(back->mKind, bp.mKind);
    EXPECT_EQ(back->mWhere, bp.mWhere);
    EXPECT_EQ(back->mWarrior, bp.mWarrior);
    EXPECT_EQ(back->mEnabled, bp.mEnabled);
  }
  for (const char* text : {"", "executed 1 -1", "jumped 1 -1 1", "cycle x -1 1", "cycle 5 -2 1", "written -3 0 1"})
    EXPECT_FALSE(BreakpointFromText(QString::fromLatin1(text)).has_value()) << text;
}

// Deleting a list warrior deletes its breakpoints; those of the warriors after it
// keep naming them, in the panel and in the battle thread.
TEST_F(BreakpointsWindowTest, DeletingAWarriorTakesItsBreakpointsAlong) {
  const QString imp = QStringLiteral(HALVORN_SOURCE_DIR "/samples/imp.red");
  ASSERT_EQ(mForm->AddWarriorsFromFiles({imp, imp, imp}), 3);
  ASSERT_TRUE(WaitForAssemblies());
  TBreakpointsPanel& panel = mForm->BreakpointsPanel();
  panel.SetBreakpoints({{bpk_dies, 0, 0, true}, {bpk_dies, 0, 1, true}, {bpk_dies, 0, 2, true}, {bpk_cycle, 9, -1, true}});
  List().setCurrentItem(List().topLevelItem(1));
  mForm->SetDeleteQuestion([](const QString&) { return QMessageBox::Yes; });
  mForm->WarriorDeleteClick();
  ASSERT_TRUE(WaitForAssemblies());
  ASSERT_EQ(mForm->GUIWarriorManager().WarriorCount(), 2);
  for (const std::vector<TBreakpoint>& list : {panel.Breakpoints(), mForm->Simulator().Breakpoints()}) {
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].mWarrior, 0);
    EXPECT_EQ(list[1].mWarrior, 1);  // the third warrior, second now
    EXPECT_EQ(list[2].mWarrior, -1);
  }
  EXPECT_EQ(panel.List()->topLevelItem(1)->text(1), "Break when warrior 2 (Halvorn Imp) dies");
}

}  // namespace
}  // namespace halvorn
