// The Core View window, its viewer and the core-range selection: the range
// marks, the listing of a running battle, activation and closing through the
// host, and selections made with the pointer on the core picture.

// The engine's headers come before any Qt header: Qt defines "slots" as a macro.
#include "engine/simulator.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/instruction.h"
#include "engine/simulator_settings.h"
#include "qt_application.h"
#include "ui/core_view/core_range_selection.h"
#include "ui/core_view/form_core_view.h"
#include "visual/core_range_outline.h"
#include "visual/core_viewer.h"
#include "visual/core_visualizer.h"
#include "visual/pixel_map_control.h"

namespace halvorn {
namespace {

constexpr TPixel Red{0, 0, 255, 0};
constexpr TPixel Green{0, 128, 0, 0};
constexpr TPixel Black{0, 0, 0, 0};
constexpr TPixel Blue{255, 0, 0, 0};

Tinstruction Cell(unsigned ParaCode, unsigned ParaModifier, unsigned ParaModeA, std::int16_t ParaA,
                  unsigned ParaModeB, std::int16_t ParaB) {
  Tinstruction cell{};
  cell.xSet(ParaCode, ParaModifier, ParaModeA, ParaA, ParaModeB, ParaB);
  return cell;
}

// A horizontal run of pixels of one colour, both ends included.
struct TRun {
  int mX1, mX2, mY;
  bool operator==(const TRun&) const = default;
};

std::ostream& operator<<(std::ostream& ParaStream, const TRun& ParaRun) {
  return ParaStream << "(" << ParaRun.mX1 << ".." << ParaRun.mX2 << ", " << ParaRun.mY << ")";
}

// The runs of ParaColor, row by row; every other pixel must be ParaOther.
std::vector<TRun> Runs(const TPixelMap& ParaMap, TPixel ParaColor, TPixel ParaOther) {
  std::vector<TRun> runs;
  int others = 0;
  for (int y = 0; y < ParaMap.Height(); ++y) {
    for (int x = 0; x < ParaMap.Width(); ++x) {
      const TPixel pixel = ParaMap.Memory()[x + y * ParaMap.Width()];
      if (pixel == ParaColor) {
        if (!runs.empty() && runs.back().mY == y && runs.back().mX2 == x - 1)
          runs.back().mX2 = x;
        else
          runs.push_back({x, x, y});
      } else if (!(pixel == ParaOther)) {
        ++others;
      }
    }
  }
  EXPECT_EQ(others, 0) << "pixels neither marked nor background";
  return runs;
}

bool AllPixels(const TPixelMap& ParaMap, TPixel ParaColor) {
  for (int i = 0; i < ParaMap.Area(); ++i)
    if (!(ParaMap.Memory()[i] == ParaColor)) return false;
  return ParaMap.Area() > 0;
}

// ---- Viewer ----

struct TMarksCase {
  const char* mName;
  int mCoreSize;
  int mStart, mStop;
  int mWidth, mHeight;
  std::vector<TRun> mRuns;
};

TEST(CoreViewerTest, MarksOneLineUnderEachCellOfAValidRange) {
  const std::vector<TMarksCase> cases = {
      {"first cell", 8000, 0, 0, 459, 384, {{1, 4, 4}}},
      {"wrapping range", 8000, 7998, 1, 513, 253, {{1, 8, 4}, {249, 256, 252}}},
      {"start at -1", 8000, -1, 5, 459, 384, {}},
      {"stop at -1", 8000, 5, -1, 459, 384, {}},
      {"stop at the core size", 8000, 0, 8000, 459, 384, {}},
      {"start beyond the core", 8000, 9000, 3, 459, 384, {}},
      {"none", 8000, -1, -1, 459, 384, {}},
      // Columns from 115 on and rows from 96 on lie outside the bitmap.
      {"clipped by the bitmap", 16384, 16380, 130, 459, 384, {{1, 458, 4}, {1, 12, 8}}},
      {"smallest core", 32, 30, 1, 459, 384, {{1, 8, 4}, {121, 128, 4}}},
  };
  for (const TMarksCase& c : cases) {
    SCOPED_TRACE(c.mName);
    TSimulatorCoreViewer viewer;
    viewer.SetCoreSize(c.mCoreSize);
    viewer.SetDisplaySize(c.mWidth, c.mHeight);
    viewer.SetBackgroundColor(Green);
    viewer.SetCellRangeStart(c.mStart);
    viewer.SetCellRangeStop(c.mStop);
    viewer.Draw();
    ASSERT_EQ(viewer.Bitmap().Width(), c.mWidth);
    ASSERT_EQ(viewer.Bitmap().Height(), c.mHeight);
    EXPECT_EQ(Runs(viewer.Bitmap(), Red, Green), c.mRuns);
  }
}

TEST(CoreViewerTest, AnEmptyCoreLeavesThePictureAlone) {
  TSimulatorCoreViewer viewer;
  viewer.SetDisplaySize(20, 10);
  viewer.Bitmap().FilledBox(0, 0, 19, 9, Blue);
  viewer.SetBackgroundColor(Green);
  viewer.SetCellRangeStart(0);
  viewer.SetCellRangeStop(0);
  viewer.Draw();
  EXPECT_TRUE(AllPixels(viewer.Bitmap(), Blue));
}

TEST(CoreViewerTest, TheGridHoldsEveryCoreSize) {
  struct TCase {
    int mCoreSize, mRows, mMinHeight;
  };
  for (const TCase c : {TCase{32, 1, 5}, TCase{8000, 63, 253}, TCase{8064, 63, 253}, TCase{8065, 64, 257},
                        TCase{16384, 128, 513}}) {
    TSimulatorCoreViewer viewer;
    viewer.SetCoreSize(c.mCoreSize);
    EXPECT_EQ(viewer.CoreHeight(), c.mRows) << c.mCoreSize;
    EXPECT_EQ(viewer.MinDisplayHeight(), c.mMinHeight) << c.mCoreSize;
    EXPECT_EQ(viewer.MinDisplayWidth(), 513);
  }
  TSimulatorCoreViewer viewer;
  viewer.SetCoreSize(8000);
  viewer.SetCoreSize(-5);
  EXPECT_EQ(viewer.CoreSize(), 8000);
}

TEST(CoreViewerTest, ResizingKeepsTheOldPictureUntilTheNextDraw) {
  TSimulatorCoreViewer viewer;
  viewer.SetCoreSize(8000);
  viewer.SetDisplaySize(459, 384);
  viewer.SetBackgroundColor(Green);
  viewer.SetCellRangeStart(0);
  viewer.SetCellRangeStop(0);
  viewer.Draw();

  viewer.SetBackgroundColor(Black);
  viewer.SetDisplaySize(300, 200);
  EXPECT_EQ(Runs(viewer.Bitmap(), Red, Green), (std::vector<TRun>{{1, 4, 4}}));
  viewer.SetDisplaySize(500, 400);
  EXPECT_EQ(viewer.DisplayWidth(), 500);
  EXPECT_EQ(viewer.DisplayHeight(), 400);
  EXPECT_TRUE(*viewer.Bitmap().Pixel(4, 4) == Red);
  EXPECT_TRUE(*viewer.Bitmap().Pixel(299, 199) == Green);
  EXPECT_TRUE(*viewer.Bitmap().Pixel(300, 0) == Black);
  EXPECT_TRUE(*viewer.Bitmap().Pixel(0, 200) == Black);
  viewer.Draw();
  EXPECT_EQ(Runs(viewer.Bitmap(), Red, Black), (std::vector<TRun>{{1, 4, 4}}));
}

TEST(CoreViewerTest, InstructionsReadAsAPlayerWritesThem) {
  struct TCase {
    Tinstruction mInstruction;
    int mCoreSize;
    const char* mText;
  };
  const std::vector<TCase> cases = {
      {Cell(op_mov, mod_i, am_direct, 0, am_direct, 1), 8000, "MOV.I $0, $1"},
      {EmptyCell, 8000, "DAT.F $0, $0"},
      {Cell(op_dat, mod_f, am_immediate, 7999, am_immediate, 4000), 8000, "DAT.F #-1, #4000"},
      {Cell(op_jmp, mod_b, am_direct, 4001, am_direct, 0), 8000, "JMP.B $-3999, $0"},
      // Values not brought into the core yet are read the same way.
      {Cell(op_jmp, mod_b, am_direct, -2, am_direct, 8001), 8000, "JMP.B $-2, $1"},
      {Cell(op_add, mod_ab, am_immediate, 16, am_direct, 17), 33, "ADD.AB #16, $-16"},
      {Cell(op_spl, mod_b, am_b_indirect, 1, am_b_predecrement, 2), 8000, "SPL.B @1, <2"},
      {Cell(op_djn, mod_x, am_b_postincrement, 3, am_a_indirect, 4), 8000, "DJN.X >3, *4"},
      {Cell(op_seq, mod_ba, am_a_predecrement, 5, am_a_postincrement, 6), 8000, "SEQ.BA {5, }6"},
      {Cell(op_stp, mod_ca, am_immediate, 0, am_direct, 0), 8000, "STP.CA #0, $0"},
      {Cell(op_ldp, mod_bz, am_immediate, 0, am_direct, 0), 8000, "LDP.BZ #0, $0"},
      {Cell(20, mod_a, am_direct, 0, am_direct, 0), 8000, "op20.A $0, $0"},
      {Cell(op_nop, 30, am_direct, 0, am_direct, 0), 8000, "NOP.mod30 $0, $0"},
      {Cell(op_mov, mod_i, am_direct, 7999, am_direct, 1), 0, "MOV.I $7999, $1"},
  };
  for (const TCase& c : cases) EXPECT_EQ(FormatInstruction(c.mInstruction, c.mCoreSize), c.mText);
}

// ---- Windows ----

// Stands in for the main window: it owns the Core View windows, keeps the one
// activated last, and reaches them all as its children.
class TTestHost : public QWidget, public TCoreViewHost {
 public:
  std::vector<TFormCoreView*> CoreViews() const {
    const QList<TFormCoreView*> views = findChildren<TFormCoreView*>(Qt::FindDirectChildrenOnly);
    return {views.begin(), views.end()};
  }

  TFormCoreView* ActiveFormCoreView() const override { return mActive; }
  void OnCoreViewActivated(TFormCoreView* ParaForm) override { mActive = ParaForm; }
  void OnCoreViewClosed(TFormCoreView* /*ParaForm*/) override {
    mActive = nullptr;
    ++mClosed;
  }

  TFormCoreView* mActive = nullptr;
  int mClosed = 0;
};

class CoreViewWindowTest : public ::testing::Test {
 protected:
  CoreViewWindowTest() : mSimulator(mSettings) {
    mVisualizer.SetCoreSize(mSettings.CoreSize());
    mVisualizer.SetDisplayWidth(mVisualizer.MinDisplayWidth());
    mVisualizer.SetDisplayHeight(mVisualizer.MinDisplayHeight());
    mSimulator.SetCoreVisualizer(&mVisualizer);
  }
  QPointer<TFormCoreView> Open() {
    auto* form = new TFormCoreView(mHost, mSimulator, &mVisualizer, &mHost);
    return form;
  }

  static void ProcessDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  TsimulatorSettings mSettings;
  TSimulatorCoreVisualizer mVisualizer;
  TSimulator mSimulator;
  // Goes first, with the windows it owns.
  TTestHost mHost;
};

TEST_F(CoreViewWindowTest, ANewWindowIsBlackUntilActivatedThenGreen) {
  QPointer<TFormCoreView> form = Open();
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Core View"));
  EXPECT_TRUE(form->isWindow());
  EXPECT_EQ(form->SimulatorCoreViewer().CoreSize(), 8000);
  EXPECT_EQ(form->CellRangeStart(), -1);
  EXPECT_EQ(form->CellRangeStop(), -1);
  EXPECT_TRUE(AllPixels(form->SimulatorCoreViewer().Bitmap(), Black));

  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.data()));
  EXPECT_EQ(mHost.mActive, form.data());
  EXPECT_EQ(form->CoreViewPaintBox()->size(), QSize(459, 384));
  // The marks are drawn one to one and shown scaled to the paint box.
  EXPECT_EQ(form->SimulatorCoreViewer().DisplayWidth(), form->SimulatorCoreViewer().MinDisplayWidth());
  EXPECT_EQ(form->SimulatorCoreViewer().DisplayHeight(), form->SimulatorCoreViewer().MinDisplayHeight());
  EXPECT_TRUE(AllPixels(form->SimulatorCoreViewer().Bitmap(), Green));
  const QImage shown = form->CoreViewPaintBox()->grab().toImage();
  EXPECT_EQ(shown.pixelColor(0, 0), QColor(0, 128, 0));
  EXPECT_EQ(shown.pixelColor(458, 383), QColor(0, 128, 0));
  form->close();
}

TEST_F(CoreViewWindowTest, ActivationSetsTheActiveWindowAndClosingAnyWindowClearsIt) {
  QPointer<TFormCoreView> first = Open();
  QPointer<TFormCoreView> second = Open();
  first->show();
  second->show();

  first->FormActivate();
  EXPECT_EQ(mHost.mActive, first.data());
  second->FormActivate();
  EXPECT_EQ(mHost.mActive, second.data());
  // The first keeps its green until it is drawn again.
  EXPECT_TRUE(AllPixels(first->SimulatorCoreViewer().Bitmap(), Green));
  first->Draw();
  EXPECT_TRUE(AllPixels(first->SimulatorCoreViewer().Bitmap(), Black));
  EXPECT_TRUE(AllPixels(second->SimulatorCoreViewer().Bitmap(), Green));

  // Closing the window that is not the active one still leaves none active.
  first->close();
  ProcessDeletes();
  EXPECT_TRUE(first.isNull()) << "a closed Core View window frees itself";
  EXPECT_EQ(mHost.mActive, nullptr);
  EXPECT_EQ(mHost.mClosed, 1);
  ASSERT_FALSE(second.isNull());

  second->FormActivate();
  EXPECT_EQ(mHost.mActive, second.data());
  second->close();
  ProcessDeletes();
  EXPECT_TRUE(second.isNull());
  EXPECT_EQ(mHost.mActive, nullptr);
}

TEST_F(CoreViewWindowTest, AWindowThatLostActivationTurnsBlackAtTheNextRefresh) {
  QPointer<TFormCoreView> first = Open();
  QPointer<TFormCoreView> second = Open();
  first->FormActivate();
  second->FormActivate();
  first->RefreshCells();
  EXPECT_TRUE(AllPixels(first->SimulatorCoreViewer().Bitmap(), Black));
  first->close();
  second->close();
}

TEST_F(CoreViewWindowTest, ResizingTheWindowScalesTheMarksKeepingTheirCellsSquare) {
  QPointer<TFormCoreView> form = Open();
  form->SetCellRangeStart(0);
  form->SetCellRangeStop(127);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.data()));
  form->FormActivate();
  const TSimulatorCoreViewer& viewer = form->SimulatorCoreViewer();
  const QSize picture(viewer.MinDisplayWidth(), viewer.MinDisplayHeight());
  form->resize(2600, 800);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->CoreViewPaintBox()->width() >= 2 * picture.width(); }));
  EXPECT_EQ(QSize(viewer.DisplayWidth(), viewer.DisplayHeight()), picture);
  // The mark under cell 0 (the spacing row under it, pixels 1 to 4 of row 4)
  // is shown at a whole factor: the control point of that picture pixel shows
  // the mark, the rows above it (the cell) the background.
  const QSize box = form->CoreViewPaintBox()->size();
  const QRect shown = ScaledPictureRect(box, picture);
  ASSERT_GE(shown.width(), 2 * picture.width());
  EXPECT_EQ(shown.width() % picture.width(), 0);
  EXPECT_EQ(shown.width() / picture.width(), shown.height() / picture.height());
  const QImage image = form->CoreViewPaintBox()->grab().toImage();
  const QColor mark = image.pixelColor(ScaledControlPosition(QPoint(2, 4), box, picture));
  const QColor cell = image.pixelColor(ScaledControlPosition(QPoint(2, 2), box, picture));
  EXPECT_NE(mark, cell);
  EXPECT_EQ(cell, QColor(0, 128, 0));
  EXPECT_EQ(image.pixelColor(0, 0), QColor(0, 128, 0)) << "the margin in the background colour";
  form->close();
}

TEST_F(CoreViewWindowTest, StaysAboveItsOwnerAndCaptionsItsMarks) {
  QPointer<TFormCoreView> form = Open();
  EXPECT_EQ(form->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_EQ(form->parentWidget(), &mHost);
  ASSERT_NE(form->MarksCaption(), nullptr);
  EXPECT_FALSE(form->MarksCaption()->text().isEmpty());
  EXPECT_FALSE(form->MarksCaption()->wordWrap());
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.data()));
  // One line, all of it readable above the marks.
  EXPECT_GE(form->MarksCaption()->width(), form->MarksCaption()->sizeHint().width());
  EXPECT_LT(form->MarksCaption()->geometry().bottom(), form->CoreViewPaintBox()->geometry().top());
  form->close();
}

TEST_F(CoreViewWindowTest, ApplySimulatorSettingsTakesTheBattlesCoreSize) {
  QPointer<TFormCoreView> form = Open();
  QPointer<TFormCoreView> other = Open();
  form->SetCellRangeStart(7000);
  form->SetCellRangeStop(7001);
  mSettings.SetCoreSize(4000);
  // At battle start, every Core View window the main window owns.
  ASSERT_EQ(mHost.CoreViews().size(), 2u);
  for (TFormCoreView* view : mHost.CoreViews()) view->ApplySimulatorSettings();
  EXPECT_EQ(form->SimulatorCoreViewer().CoreSize(), 4000);
  EXPECT_EQ(other->SimulatorCoreViewer().CoreSize(), 4000);
  other->close();
  // The range now lies outside the core: background only.
  form->FormActivate();
  EXPECT_TRUE(AllPixels(form->SimulatorCoreViewer().Bitmap(), Green));
  form->close();
}

// ---- Selection ----

class CoreRangeSelectionTest : public CoreViewWindowTest {
 protected:
  CoreRangeSelectionTest() : mSelection(mVisualizer, mHost) {
    mSelection.SetShiftQuery([this] { return mShift; });
  }

  // The picture position of the top-left pixel of a core address (128 cells a row).
  static QPoint CellPixel(int ParaAddress) {
    return {1 + (ParaAddress % 128) * 4, 1 + (ParaAddress / 128) * 4};
  }
  void Select(int ParaFrom, int ParaTo) {
    mSelection.PaintBoxCoreMouseDown(CellPixel(ParaFrom).x(), CellPixel(ParaFrom).y());
    mSelection.PaintBoxCoreMouseUp(CellPixel(ParaTo).x() + 2, CellPixel(ParaTo).y() + 2);
  }

  TCoreRangeSelection mSelection;
  bool mShift = false;
};

TEST_F(CoreRangeSelectionTest, NothingIsSelectedAtFirst) {
  EXPECT_EQ(mVisualizer.ViewerCellStart(), -1);
  EXPECT_EQ(mVisualizer.ViewerCellStop(), -1);
}

TEST_F(CoreRangeSelectionTest, ShiftAtTheReleaseReversesTheRange) {
  QPointer<TFormCoreView> form = Open();
  form->FormActivate();
  struct TCase {
    int mFrom, mTo;
    bool mShift;
    int mStart, mStop;
  };
  for (const TCase c :
       {TCase{10, 20, false, 10, 20}, TCase{10, 20, true, 20, 10}, TCase{20, 10, false, 20, 10},
        TCase{7999, 130, false, 7999, 130}, TCase{5, 5, true, 5, 5}}) {
    mShift = c.mShift;
    Select(c.mFrom, c.mTo);
    EXPECT_EQ(form->CellRangeStart(), c.mStart) << c.mFrom << ".." << c.mTo << " shift " << c.mShift;
    EXPECT_EQ(form->CellRangeStop(), c.mStop);
    EXPECT_EQ(mVisualizer.ViewerCellStart(), c.mStart);
    EXPECT_EQ(mVisualizer.ViewerCellStop(), c.mStop);
  }
  // 20 forward to 10 wraps through the end of the core.
  mShift = true;
  Select(10, 20);
  EXPECT_EQ(form->SimulatorCoreViewer().RangeCellCount(), 8000 - 20 + 10 + 1);
  EXPECT_EQ(form->SimulatorCoreViewer().Lines().size(), 7991u) << "the listing follows the selection at once";
  form->close();
}

TEST_F(CoreRangeSelectionTest, WithoutAnActiveWindowOnlyTheViewerRangeIsCleared) {
  QPointer<TFormCoreView> form = Open();
  form->FormActivate();
  Select(10, 20);
  form->close();
  ProcessDeletes();
  ASSERT_EQ(mHost.mActive, nullptr);
  Select(30, 40);
  EXPECT_EQ(mVisualizer.ViewerCellStart(), -1);
  EXPECT_EQ(mVisualizer.ViewerCellStop(), -1);
  EXPECT_EQ(mSelection.MouseDownX(), CellPixel(30).x());
  EXPECT_EQ(mSelection.MouseUpX(), CellPixel(40).x() + 2);
}

TEST(ScaledPictureTest, WholeFactorsWhereTheyFitReducedKeepingTheAspectWhereNot) {
  struct TCase {
    QSize mControl, mPicture;
    QRect mShown;
  };
  for (const TCase& c : {
           TCase{{513, 253}, {513, 253}, {0, 0, 513, 253}},
           // 2.14 and 2.37 times: twice, centred.
           TCase{{1100, 600}, {513, 253}, {37, 47, 1026, 506}},
           // Wide enough for three times but only tall enough for once.
           TCase{{1600, 300}, {513, 253}, {543, 23, 513, 253}},
           // Smaller than the picture: 500 / 513 of it, 246.6 rows cut to 246.
           TCase{{500, 289}, {513, 253}, {0, 21, 500, 246}},
           TCase{{0, 0}, {513, 253}, {}},
           TCase{{500, 289}, {0, 0}, {}},
       })
    EXPECT_EQ(ScaledPictureRect(c.mControl, c.mPicture), c.mShown) << c.mControl.width() << "x" << c.mControl.height();
}

TEST(ScaledPictureTest, MapsControlPositionsToPicturePixelsAndBack) {
  struct TCase {
    QPoint mPosition;
    QSize mControl, mPicture;
    QPoint mExpected;
  };
  for (const TCase& c :
       {TCase{{41, 1}, {513, 253}, {513, 253}, {41, 1}}, TCase{{82, 3}, {1026, 506}, {513, 253}, {41, 1}},
        // Twice, 37 and 47 pixels in.
        TCase{{37 + 82, 47 + 3}, {1100, 600}, {513, 253}, {41, 1}},
        TCase{{36, 47}, {1100, 600}, {513, 253}, {-1, 0}},
        // Reduced to 500 x 246, 21 rows down: 250 * 513 / 500 = 256.5, 123 * 253 / 246 = 126.5.
        TCase{{250, 21 + 123}, {500, 289}, {513, 253}, {256, 126}},
        TCase{{7, 9}, {0, 0}, {513, 253}, {7, 9}}, TCase{{7, 9}, {500, 289}, {0, 0}, {7, 9}}})
    EXPECT_EQ(ScaledPicturePosition(c.mPosition, c.mControl, c.mPicture), c.mExpected)
        << c.mPosition.x() << "," << c.mPosition.y();
  // Back: the centre of a pixel lies on that pixel.
  // (A reduced picture leaves pixels out: only whole factors map back exactly.)
  for (const QSize control : {QSize(513, 253), QSize(1100, 600), QSize(1600, 300)})
    for (const QPoint pixel : {QPoint(0, 0), QPoint(41, 1), QPoint(512, 252), QPoint(256, 126)})
      EXPECT_EQ(ScaledPicturePosition(ScaledControlPosition(pixel, control, QSize(513, 253)), control,
                                      QSize(513, 253)),
                pixel)
          << control.width() << " " << pixel.x() << "," << pixel.y();
}

TEST(ScaledPictureTest, TheGridWidthShowsTheCoreLargestInItsRegion) {
  // 800 cells of 4 pixels in 1601 x 101: four times as large needs at most 6
  // rows (4 * 25 = 100 pixels high) and so 134 columns (2148 pixels wide);
  // three times takes 7 rows and at most 133 columns (3 * 533 = 1599).
  EXPECT_EQ(FittingGridWidth(800, 4, QSize(1601, 101)), 133);
  // Whatever the region, no other width shows the grid larger.
  for (const QSize region : {QSize(1601, 101), QSize(740, 290), QSize(300, 900), QSize(1580, 420)})
    for (int cells : {800, 8000, 55440}) {
      const auto shownArea = [&](int ParaColumns) {
        const int rows = (cells + ParaColumns - 1) / ParaColumns;
        const QRect shown = ScaledPictureRect(region, QSize(1 + 4 * ParaColumns, 1 + 4 * rows));
        return static_cast<std::int64_t>(shown.width()) * shown.height();
      };
      const std::int64_t best = shownArea(FittingGridWidth(cells, 4, region));
      for (int columns = 1; columns <= cells; columns += 7)
        ASSERT_LE(shownArea(columns), best) << region.width() << "x" << region.height() << " " << cells << " " << columns;
    }
}

TEST_F(CoreRangeSelectionTest, APointerSelectionOnAScaledPictureReachesTheActiveWindow) {
  QPointer<TFormCoreView> form = Open();
  form->FormActivate();
  TPixelMapControl control;
  control.SetPixelMap(&mVisualizer.PixelMap());
  control.setFixedSize(2 * mVisualizer.DisplayWidth(), 2 * mVisualizer.DisplayHeight());
  mSelection.Attach(&control);
  control.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));

  // Address 10 and address 20 at twice the picture's size.
  QTest::mousePress(&control, Qt::LeftButton, {}, QPoint(2 * 41 + 1, 2 * 1 + 1));
  QTest::mouseRelease(&control, Qt::LeftButton, {}, QPoint(2 * 81 + 1, 2 * 1 + 1));
  EXPECT_EQ(form->CellRangeStart(), 10);
  EXPECT_EQ(form->CellRangeStop(), 20);
  EXPECT_EQ(mVisualizer.ViewerCellStart(), 10);
  EXPECT_EQ(mVisualizer.ViewerCellStop(), 20);
  EXPECT_EQ(Runs(form->SimulatorCoreViewer().Bitmap(), Red, Green), (std::vector<TRun>{{41, 84, 4}}));

  mShift = true;
  QTest::mousePress(&control, Qt::LeftButton, {}, QPoint(2 * 41 + 1, 2 * 1 + 1));
  QTest::mouseRelease(&control, Qt::LeftButton, {}, QPoint(2 * 81 + 1, 2 * 1 + 1));
  EXPECT_EQ(form->CellRangeStart(), 20);
  EXPECT_EQ(form->CellRangeStop(), 10);

  // A region with room to spare: still twice, centred 20 and 15 pixels in.
  mShift = false;
  control.setFixedSize(2 * mVisualizer.DisplayWidth() + 40, 2 * mVisualizer.DisplayHeight() + 30);
  QTest::mousePress(&control, Qt::LeftButton, {}, QPoint(20 + 2 * 45 + 1, 15 + 2 * 1 + 1));
  QTest::mouseRelease(&control, Qt::LeftButton, {}, QPoint(20 + 2 * 85 + 1, 15 + 2 * 1 + 1));
  EXPECT_EQ(form->CellRangeStart(), 11);
  EXPECT_EQ(form->CellRangeStop(), 21);
  form->close();
}

// ---- Overview outline ----

TEST(CoreRangeOutlineTest, OutlinesTheSelectedCellsInTheSpacing) {
  constexpr TPixel Grey{128, 128, 128, 0};
  constexpr TPixel Orange = CoreRangeOutlineColor;
  TSimulatorCoreVisualizer visualizer;
  visualizer.SetCoreSize(8000);
  visualizer.SetDisplayWidth(visualizer.MinDisplayWidth());
  visualizer.SetDisplayHeight(visualizer.MinDisplayHeight());
  struct TCase {
    const char* mName;
    int mStart, mStop;
    std::vector<TRun> mRuns;
  };
  const std::vector<TCase> cases = {
      // One cell: a 5 x 5 frame around the 3 x 3 cell at (1, 1).
      {"one cell",
       0,
       0,
       {{0, 4, 0}, {0, 0, 1}, {4, 4, 1}, {0, 0, 2}, {4, 4, 2}, {0, 0, 3}, {4, 4, 3}, {0, 4, 4}}},
      // Two neighbours share no inner line.
      {"two cells",
       0,
       1,
       {{0, 8, 0}, {0, 0, 1}, {8, 8, 1}, {0, 0, 2}, {8, 8, 2}, {0, 0, 3}, {8, 8, 3}, {0, 8, 4}}},
      {"invalid", -1, 3, {}},
      // The last cell of row 0 and the first of row 1: two separate frames.
      {"row break",
       127,
       128,
       {{508, 512, 0},
        {508, 508, 1},
        {512, 512, 1},
        {508, 508, 2},
        {512, 512, 2},
        {508, 508, 3},
        {512, 512, 3},
        {0, 4, 4},
        {508, 512, 4},
        {0, 0, 5},
        {4, 4, 5},
        {0, 0, 6},
        {4, 4, 6},
        {0, 0, 7},
        {4, 4, 7},
        {0, 4, 8}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    visualizer.SetViewerCellStart(c.mStart);
    visualizer.SetViewerCellStop(c.mStop);
    visualizer.PixelMap().FilledBox(0, 0, visualizer.DisplayWidth() - 1, visualizer.DisplayHeight() - 1,
                                    Grey);
    DrawCoreRangeOutline(visualizer);
    EXPECT_EQ(Runs(visualizer.PixelMap(), Orange, Grey), c.mRuns);
  }
  // The whole core of the largest size stays inside the picture.
  visualizer.SetCoreSize(16384);
  visualizer.SetDisplayHeight(visualizer.MinDisplayHeight());
  visualizer.SetViewerCellStart(100);
  visualizer.SetViewerCellStop(99);
  DrawCoreRangeOutline(visualizer);
  EXPECT_TRUE(*visualizer.PixelMap().Pixel(0, 512) == Orange);
  EXPECT_TRUE(*visualizer.PixelMap().Pixel(512, 512) == Orange);
}

// ---- A running battle ----

// Two warriors of our own, held by the process throttle after a number of cycles.
class CoreViewBattleTest : public CoreViewWindowTest {
 protected:
  CoreViewBattleTest() {
    mSettings.SetMaxRounds(1);
    mVisualizer.SetWarriorCount(2);
    mVisualizer.WarriorColor(0) = 0x0000FFFF;
    mVisualizer.WarriorColor(1) = 0x00FFFF00;
    mVisualizer.Reset();
    TSimulatorBattle& battle = mSimulator.Battle();
    // An imp, and a dwarf that drops a DAT on every fourth cell.
    AddWarrior(battle, {Cell(op_mov, mod_i, am_direct, 0, am_direct, 1)});
    AddWarrior(battle, {Cell(op_add, mod_ab, am_immediate, 4, am_direct, 3),
                        Cell(op_mov, mod_i, am_direct, 2, am_b_indirect, 2),
                        Cell(op_jmp, mod_b, am_direct, -2, am_direct, 0),
                        Cell(op_dat, mod_f, am_immediate, 0, am_immediate, 0)});
    mSimulator.SetRandomSeed(7);
    // Passes are granted by hand: a pass is one cycle of two steps here, and the
    // process throttle is not reset within a round.
    mSimulator.CycleThrottle().SetEnabled(false);
    TSpeedThrottle& passes = mSimulator.ProcessThrottle();
    passes.SetSpeed(0);
    passes.SetMaximumExtractionQuantity(100000);
    passes.SetEnabled(true);
  }

  void AddWarrior(TSimulatorBattle& ParaBattle, const TinstructionArray& ParaCode) {
    TSimulatorWarrior& warrior = ParaBattle.AddWarrior(mSettings);
    warrior.SetSize(static_cast<int>(ParaCode.size()));
    warrior.Instruction() = ParaCode;
  }

  // Runs until the battle is held after ParaCycles cycles in all.
  void RunTo(int ParaCycles) {
    mSimulator.ProcessThrottle().SetQuantity(ParaCycles - mCycles);
    mCycles = ParaCycles;
    ASSERT_TRUE(QTest::qWaitFor([&] { return mSimulator.ExecutedSteps() == 2 * ParaCycles; }, 10000));
  }

  struct TState {
    TinstructionArray mCore;
    std::vector<std::uint8_t> mOwner;
    std::vector<TSimulatorCoreVisualizerCellOperationType> mOperation;
    std::int16_t mImp = -1, mDwarf = -1;
  };
  TState Read() {
    TState state;
    mSimulator.Lock();
    state.mCore = mSimulator.Core();
    for (int i = 0; i < mVisualizer.CoreSize(); ++i) {
      state.mOwner.push_back(mVisualizer.CellWarriorIndex(i));
      state.mOperation.push_back(mVisualizer.CellOperationType(i));
    }
    state.mImp = mVisualizer.WarriorInstructionPointer(0);
    state.mDwarf = mVisualizer.WarriorInstructionPointer(1);
    mSimulator.UnLock();
    return state;
  }

  // The main window's refresh tick: the overview and every Core View window
  // under one hold of the simulator's lock.
  void RefreshLikeTheMainWindow() {
    mSimulator.Lock();
    mVisualizer.Draw();
    DrawCoreRangeOutline(mVisualizer);
    for (TFormCoreView* view : mHost.CoreViews()) {
      view->CaptureCells();
      view->ShowCells();
    }
    mSimulator.UnLock();
  }

  static int Wrap(int ParaAddress) { return (ParaAddress % 8000 + 8000) % 8000; }

  // Every line shows what the core and the record hold at its address.
  static void ExpectLinesMatch(const TSimulatorCoreViewer& ParaViewer, const TState& ParaState) {
    for (const TCoreViewerLine& line : ParaViewer.Lines()) {
      const auto a = static_cast<std::size_t>(line.mAddress);
      ASSERT_TRUE(line.mHasInstruction);
      EXPECT_EQ(line.mInstruction, ParaState.mCore[a]) << line.mAddress;
      EXPECT_EQ(line.mOwner, ParaState.mOwner[a]) << line.mAddress;
      EXPECT_EQ(line.mOperation, ParaState.mOperation[a]) << line.mAddress;
      EXPECT_EQ(line.mInstructionPointers,
                (line.mAddress == ParaState.mImp) + (line.mAddress == ParaState.mDwarf))
          << line.mAddress;
    }
  }

  int mCycles = 0;
};

TEST_F(CoreViewBattleTest, TheListingFollowsTheCoreAndKeepsItsScrollPosition) {
  QPointer<TFormCoreView> form = Open();
  form->show();
  form->FormActivate();
  mSimulator.Start();
  RunTo(10);

  TState state = Read();
  // The imp started 10 cells back and copied itself into every cell since.
  const int impStart = Wrap(state.mImp - 10);
  form->SetCellRangeStart(Wrap(impStart - 40));
  form->SetCellRangeStop(Wrap(impStart + 19));
  form->Draw();
  form->RefreshCells();
  const TSimulatorCoreViewer& viewer = form->SimulatorCoreViewer();
  ASSERT_EQ(viewer.Lines().size(), 60u);
  ExpectLinesMatch(viewer, state);
  const std::string impAddress = std::to_string(Wrap(impStart + 10));
  EXPECT_EQ(viewer.LineText(50),
            "> " + std::string(4 - impAddress.size(), ' ') + impAddress + "  MOV.I $0, $1  written");
  for (int line = 40; line < 50; ++line) {
    EXPECT_EQ(viewer.Lines()[static_cast<std::size_t>(line)].mOwner, 0);
    EXPECT_NE(viewer.LineText(line).find("MOV.I $0, $1"), std::string::npos) << line;
  }
  EXPECT_EQ(viewer.LineText(51).substr(6), "  DAT.F $0, $0");

  QScrollBar& scroll = *form->Listing()->verticalScrollBar();
  ASSERT_GT(scroll.maximum(), 20) << "the listing shows fewer lines than the range has";
  scroll.setValue(20);

  RunTo(15);
  RefreshLikeTheMainWindow();
  state = Read();
  ExpectLinesMatch(viewer, state);
  EXPECT_EQ(viewer.Lines()[55].mInstructionPointers, 1);
  EXPECT_EQ(viewer.Lines()[50].mInstructionPointers, 0);
  EXPECT_EQ(scroll.value(), 20) << "a refresh keeps the scroll position";
  EXPECT_EQ(form->Listing()->TopLine(), 20);

  // A new range starts at the top.
  form->SetCellRangeStart(Wrap(state.mDwarf - 2));
  form->SetCellRangeStop(Wrap(state.mDwarf + 40));
  form->RefreshCells();
  EXPECT_EQ(scroll.value(), 0);
  form->close();
}

TEST_F(CoreViewBattleTest, Screenshot) {
  QPointer<TFormCoreView> form = Open();
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.data()));
  mSimulator.Start();
  // Few enough cycles that neither warrior has reached the other.
  RunTo(90);
  const TState state = Read();
  const auto dwarf =
      std::find(state.mCore.begin(), state.mCore.end(), Cell(op_add, mod_ab, am_immediate, 4, am_direct, 3));
  ASSERT_NE(dwarf, state.mCore.end());
  const int dwarfStart = static_cast<int>(dwarf - state.mCore.begin());

  // From two cells before the dwarf's code over its first bombs.
  TCoreRangeSelection selection(mVisualizer, mHost);
  selection.SetShiftQuery([] { return false; });
  const auto pixel = [](int ParaAddress) {
    return QPoint(1 + (ParaAddress % 128) * 4, 1 + (ParaAddress / 128) * 4);
  };
  selection.PaintBoxCoreMouseDown(pixel(Wrap(dwarfStart - 2)).x(), pixel(Wrap(dwarfStart - 2)).y());
  selection.PaintBoxCoreMouseUp(pixel(Wrap(dwarfStart + 60)).x(), pixel(Wrap(dwarfStart + 60)).y());
  ASSERT_EQ(form->SimulatorCoreViewer().Lines().size(), 63u);
  ExpectLinesMatch(form->SimulatorCoreViewer(), state);

  const QString folder = QStringLiteral(HALVORN_BINARY_DIR "/../screenshots");
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_TRUE(form->grab().save(folder + QStringLiteral("/core_view.png")));
  mSimulator.Lock();
  mVisualizer.Draw();
  DrawCoreRangeOutline(mVisualizer);
  mSimulator.UnLock();
  TPixelMapControl control;
  control.SetPixelMap(&mVisualizer.PixelMap());
  control.setFixedSize(mVisualizer.DisplayWidth(), mVisualizer.DisplayHeight());
  EXPECT_TRUE(control.grab().save(folder + QStringLiteral("/core_view_overview.png")));
  form->close();
}

}  // namespace
}  // namespace halvorn
