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
#include "ui/editor/form_editor_main.h"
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
  // A click in the editor's breakpoint margin, beside the line's text.
  void ClickMargin(TFormEditorMain& ParaEditor, int ParaLine) {
    QsciScintilla& pane = *ParaEditor.SynEditMain();
    int x = 0;
    for (int margin = 0; margin < 2; ++margin) x += pane.marginWidth(margin);
    x += pane.marginWidth(2) / 2;
    const long position = pane.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, ParaLine);
    const int y = static_cast<int>(pane.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, position)) +
                  static_cast<int>(pane.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, ParaLine)) / 2;
    QTest::mouseClick(pane.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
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

// A click in the margin of an instruction line of the editor: the battle holds right
// after that instruction is executed, at the cell where the warrior is loaded this round.
// The stepper (lines from 0): 4 "start add.ab #1, count" (offset 0), 5 "add.ab #step,
// count" (offset 1), 6 "jmp start" (offset 2), 7 "count dat #0, #0" (offset 3). Going
// first, it executes offset 1 in cycles 2, 5, 8...; count's B-field is 1 + 2 after the
// first, 6 after the second.
TEST_F(BreakpointsWindowTest, AClickInTheEditorMarginBreaksOnThatInstructionWhereverItIsLoaded) {
  const QString stepper = WriteFile("stepper.red",
                                    ";name Stepper\n"               // 0
                                    "; counts up by three\n"        // 1
                                    "step equ 2\n"                  // 2
                                    "\n"                            // 3
                                    "start add.ab #1, count\n"      // 4
                                    "      add.ab #step, count\n"   // 5
                                    "      jmp start\n"             // 6
                                    "count dat #0, #0\n"            // 7
                                    "      end start\n");           // 8
  const QString duck = WriteFile("duck.red", ";name Duck\nstart jmp 0\n end start\n");
  ASSERT_EQ(mForm->AddWarriorsFromFiles({stepper, duck}), 2);
  ASSERT_TRUE(WaitForAssemblies());
  TFormEditorMain& editor = Editor(0);
  editor.ShowEditor();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  TBreakpointsPanel& panel = mForm->BreakpointsPanel();

  // Lines without an instruction are refused, and say why.
  for (const int line : {1, 2, 3}) {
    ClickMargin(editor, line);
    EXPECT_TRUE(panel.Breakpoints().empty()) << line;
    EXPECT_TRUE(editor.StatusBar1()->currentMessage().contains(QStringLiteral("holds no instruction"))) << line;
  }
  // A click sets it, a second removes it, a third sets it again.
  ClickMargin(editor, 5);
  ASSERT_EQ(panel.Breakpoints().size(), 1u);
  EXPECT_EQ(editor.CodeBreakpointLines(), std::vector<int>{5});
  EXPECT_TRUE(Control<QDockWidget>("DockBreakpoints").isVisible());
  ClickMargin(editor, 5);
  EXPECT_TRUE(panel.Breakpoints().empty());
  EXPECT_TRUE(editor.CodeBreakpointLines().empty());
  ClickMargin(editor, 5);
  ASSERT_EQ(panel.Breakpoints().size(), 1u);
  const TBreakpoint set = panel.Breakpoints()[0];
  EXPECT_EQ(set.mKind, bpk_executed);
  EXPECT_EQ(set.mWarrior, 0);
  EXPECT_EQ(set.mWhere, BreakpointInWarriorCode + 1);
  EXPECT_EQ(panel.List()->topLevelItem(0)->text(1),
            "Break when warrior 1 (Stepper) executes line 6 (offset 1 of its code)");

  mForm->SimulatorSettings().SetMaxRounds(1);
  mForm->SimulatorSettings().SetMaxCycles(300);
  Click("ButtonManualCyclesAll");
  ASSERT_TRUE(mForm->Running());
  const int size = mForm->SimulatorSettings().CoreSize();
  int loaded = -1;
  ASSERT_TRUE(WaitFor([&] {
    mForm->Simulator().Lock();
    Tinstruction first{};
    first.xSet(op_add, mod_ab, am_immediate, 1, am_direct, 3);
    loaded = Position(first);
    mForm->Simulator().UnLock();
    return loaded >= 0;
  }));
  const int target = (loaded + 1) % size;
  const int count = (loaded + 3) % size;

  mForm->FullSpeedClick();
  TSimulator& simulator = mForm->Simulator();
  for (const auto& [cycle, counted] : {std::pair{2, 3}, std::pair{5, 6}}) {
    ASSERT_TRUE(WaitFor([&] { return mForm->BreakpointHeld(); })) << cycle;
    simulator.Lock();
    const TBreakpointHit hit = simulator.LastBreakpointHit();
    const int countB = simulator.Core()[static_cast<std::size_t>(count)].mValueB;
    simulator.UnLock();
    EXPECT_EQ(hit.mCell, target);
    EXPECT_EQ(hit.mCycle, cycle);
    EXPECT_EQ(hit.mWarrior, 0);
    EXPECT_EQ(simulator.Cycle(), cycle);
    // Held after the step: its addition is done.
    EXPECT_EQ(countB, counted);
    // The editor shades the line.
    EXPECT_EQ(editor.HeldLine(), 5);
    EXPECT_EQ(mForm->statusBar()->currentMessage(),
              QStringLiteral("Breakpoint 1 hit: Break when warrior 1 (Stepper) executes line 6 (offset 1 of its "
                             "code). Warrior 1 (Stepper) at cell %1, cycle %2 of round 1.")
                  .arg(target)
                  .arg(cycle));
    // Off in the panel before the last Continue: the mark turns to a ring and the
    // battle runs to its end.
    if (cycle == 5) {
      panel.List()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
      EXPECT_EQ(editor.CodeBreakpointLines(), std::vector<int>{5});
    }
    Click("ButtonPauseUnpause");
    EXPECT_EQ(editor.HeldLine(), -1);
  }
  ASSERT_TRUE(WaitFor([&] { return !mForm->Running(); }));
  EXPECT_EQ(simulator.BreakpointHits(), 2);
  editor.hide();

  // Kept with the list: the restored editor marks the line again once assembled.
  mForm->SaveWarriorList();
  MakeForm();
  ASSERT_EQ(mForm->RestoreWarriorList(), 2);
  ASSERT_TRUE(WaitForAssemblies());
  ASSERT_EQ(mForm->BreakpointsPanel().Breakpoints().size(), 1u);
  EXPECT_FALSE(mForm->BreakpointsPanel().Breakpoints()[0].mEnabled);
  EXPECT_EQ(Editor(0).CodeBreakpointLines(), std::vector<int>{5});
}

// The marks follow their lines while the text is edited; a compile renumbers their
// breakpoints to the instructions now there, and a deleted line takes its breakpoint.
TEST_F(BreakpointsWindowTest, EditorMarksFollowTheirLinesAndACompileRenumbersThem) {
  const QString path = WriteFile("three.red", ";name Three\nnop 0, 0\nnop 1, 1\nnop 2, 2\ndat 3, 3\n");
  ASSERT_EQ(mForm->AddWarriorsFromFiles({path}), 1);
  ASSERT_TRUE(WaitForAssemblies());
  TFormEditorMain& editor = Editor(0);
  editor.ShowEditor();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  TBreakpointsPanel& panel = mForm->BreakpointsPanel();
  ClickMargin(editor, 2);  // nop 1, 1: offset 1
  ClickMargin(editor, 4);  // dat 3, 3: offset 3
  ASSERT_EQ(panel.Breakpoints().size(), 2u);

  // A comment line above: the marks move down with their lines, the offsets stay
  // (the battle still fights the warrior as compiled).
  QsciScintilla& text = *editor.SynEditMain();
  text.insertAt(QStringLiteral("; new\n"), 1, 0);
  EXPECT_EQ(editor.CodeBreakpointLines(), (std::vector<int>{3, 5}));
  EXPECT_EQ(panel.Breakpoints()[0].mWhere, BreakpointInWarriorCode + 1);
  // A new instruction line above them, and the compile: still on their lines, now
  // offsets 2 and 4.
  text.insertAt(QStringLiteral("nop 9, 9\n"), 1, 0);
  EXPECT_EQ(editor.CodeBreakpointLines(), (std::vector<int>{4, 6}));
  editor.Compile1Click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.Compiling(); }, WaitTimeout));
  ASSERT_EQ(panel.Breakpoints().size(), 2u);
  EXPECT_EQ(panel.Breakpoints()[0].mWhere, BreakpointInWarriorCode + 2);
  EXPECT_EQ(panel.Breakpoints()[1].mWhere, BreakpointInWarriorCode + 4);
  EXPECT_EQ(editor.CodeBreakpointLines(), (std::vector<int>{4, 6}));
  // The line deleted: its breakpoint goes, the other stays.
  text.setSelection(4, 0, 5, 0);
  text.removeSelectedText();
  ASSERT_EQ(panel.Breakpoints().size(), 1u);
  EXPECT_EQ(panel.Breakpoints()[0].mWhere, BreakpointInWarriorCode + 4);
  EXPECT_EQ(editor.CodeBreakpointLines(), std::vector<int>{5});
  // A line that is new since the compile holds no instruction yet.
  text.insertAt(QStringLiteral("nop 7, 7\n"), 1, 0);
  ClickMargin(editor, 1);
  EXPECT_EQ(panel.Breakpoints().size(), 1u);
  EXPECT_TRUE(editor.StatusBar1()->currentMessage().contains(QStringLiteral("compile"))) << 
      editor.StatusBar1()->currentMessage().toStdString();
  editor.hide();
}

// Deleting a warrior from the list: its breakpoints go with it, and those of the
// warriors after it stay with their warriors (and their editors' marks).
TEST_F(BreakpointsWindowTest, EditorMarksStayWithTheirWarriorWhenAnEarlierOneIsDeleted) {
  const QString first = WriteFile("first.red", ";name First\njmp 0\n");
  const QString second = WriteFile("second.red", ";name Second\nnop 0, 0\njmp -1\n");
  ASSERT_EQ(mForm->AddWarriorsFromFiles({first, second}), 2);
  ASSERT_TRUE(WaitForAssemblies());
  TBreakpointsPanel& panel = mForm->BreakpointsPanel();
  panel.SetBreakpoints({{bpk_dies, 0, 0, true}, {bpk_cycle, 9, -1, true}});
  TFormEditorMain& editor = Editor(1);
  editor.ShowEditor();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  ClickMargin(editor, 2);  // jmp -1: offset 1 of the second
  ASSERT_EQ(panel.Breakpoints().size(), 3u);

  List().setCurrentItem(List().topLevelItem(0));
  mForm->SetDeleteQuestion([](const QString&) { return QMessageBox::Yes; });
  mForm->WarriorDeleteClick();
  ASSERT_TRUE(WaitForAssemblies());
  const std::vector<TBreakpoint>& left = panel.Breakpoints();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].mKind, bpk_cycle);
  EXPECT_EQ(left[0].mWarrior, -1);
  EXPECT_EQ(left[1].mWarrior, 0);
  EXPECT_EQ(left[1].mWhere, BreakpointInWarriorCode + 1);
  EXPECT_EQ(panel.List()->topLevelItem(1)->text(1), "Break when warrior 1 (Second) executes line 3 (offset 1 of its code)");
  EXPECT_EQ(Editor(0).CodeBreakpointLines(), std::vector<int>{2});
  editor.hide();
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
