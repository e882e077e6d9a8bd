// The engine's headers come before any Qt header: Qt defines "slots" as a macro.
#include "engine/simulator.h"
#include "ui/core_view/form_core_view.h"

#include <QCloseEvent>
#include <QColor>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QMenu>
#include <QPolygon>
#include <QRegion>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QSplitter>
#include <algorithm>
#include <functional>
#include <utility>

#include "visual/core_visualizer.h"
#include "visual/pixel_map_control.h"

namespace halvorn {

namespace {

constexpr TPixel ActiveBackground{0, 128, 0, 0};  // green, red 0 green 128 blue 0
constexpr TPixel PassiveBackground{0, 0, 0, 0};

// Width of the instruction column, counted in digits of the listing's font. Text longer than 22
// characters is clipped where the operation column begins.
constexpr int InstructionColumnChars = 22;
const QColor ListingBackground(0, 0, 0);
const QColor InstructionPointerLine(80, 0, 0);
const QColor InstructionPointerMark(255, 0, 0);
const QColor AddressText(144, 144, 144);
const QColor UnownedText(192, 192, 192);
const QColor OperationText(128, 128, 128);

// The low three bytes hold red, green and blue: 0xFF8000 gives red 255, green 128, blue 0. The top
// byte is forced to 255, so the colour is opaque.
QColor WarriorQColor(std::uint32_t ParaColor) { return QColor::fromRgb(ParaColor | 0xFF000000u); }

// The paint box of the marks: it shows the viewer's bitmap scaled to its size
// as the main window shows the core picture (whole factors, square cells),
// the margins in the bitmap's background colour, and tells the window when
// its size changes. It paints every pixel, so nothing behind it is erased
// first (no flicker).
class TCoreViewPaintBox : public QWidget {
 public:
  // Keeps a reference to the viewer, which must outlive this widget. ParaResized runs inside the
  // resize event, after the base class has handled it.
  TCoreViewPaintBox(const TSimulatorCoreViewer& ParaViewer, std::function<void()> ParaResized, QWidget* ParaParent)
      : QWidget(ParaParent), mViewer(ParaViewer), mResized(std::move(ParaResized)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setMinimumSize(120, 80);
  }

 protected:
  void paintEvent(QPaintEvent* /*ParaEvent*/) override {
    QPainter painter(this);
    const TPixelMap& bitmap = mViewer.Bitmap();
    const TPixel background = mViewer.BackgroundColor();
    const QColor margin(background.mRed, background.mGreen, background.mBlue);
    // Without a bitmap the whole box still has to be filled: the widget is declared opaque, so Qt
    // clears nothing beneath it.
    if (bitmap.Memory() == nullptr || bitmap.Width() <= 0 || bitmap.Height() <= 0) {
      painter.fillRect(rect(), margin);
      return;
    }
    // Blue, green, red, alpha bytes, rows top first: RGB32 on a little-endian machine.
    const QImage image(reinterpret_cast<const uchar*>(bitmap.Memory()), bitmap.Width(), bitmap.Height(),
                       static_cast<qsizetype>(bitmap.Width()) * 4, QImage::Format_RGB32);
    const QRect target = ScaledPictureRect(size(), image.size());
    // Subtracting the picture's rectangle leaves just the margins, so no pixel is painted twice.
    for (const QRect& part : QRegion(rect()) - QRegion(target)) painter.fillRect(part, margin);
    // Smoothing is for shrinking, where plain sampling would drop thin marks. An enlarged picture
    // keeps hard cell edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, target.width() < image.width());
    painter.drawImage(target, image);
  }
  void resizeEvent(QResizeEvent* ParaEvent) override {
    QWidget::resizeEvent(ParaEvent);
    mResized();
  }

 private:
  const TSimulatorCoreViewer& mViewer;
  std::function<void()> mResized;
};

}  // namespace

// ---- Listing ----

TCoreViewListing::TCoreViewListing(const TSimulatorCoreViewer& ParaViewer, QWidget* ParaParent)
    : QAbstractScrollArea(ParaParent), mViewer(ParaViewer) {
  setObjectName(QStringLiteral("CoreViewListing"));
  // paintEvent places its columns by the width of one digit, which fits the other characters too
  // as long as the font is fixed-pitch.
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A bar that is always there keeps the viewport's width the same for short and long ranges.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // The bar counts lines, not pixels: its value is the index of the first line in sight.
  verticalScrollBar()->setSingleStep(1);
}

// Painting, hit testing and the scroll range share this height, so a click finds the row that was
// drawn there. A font 14 pixels high gives rows of 16.
int TCoreViewListing::LineHeight() const { return fontMetrics().height() + 2; }

int TCoreViewListing::TopLine() const { return verticalScrollBar()->value(); }

int TCoreViewListing::CellAt(QPoint ParaPosition) const {
  const int line = TopLine() + ParaPosition.y() / LineHeight();
  const auto& lines = mViewer.Lines();
  // A negative y needs its own test: integer division rounds towards zero, so -5 / 16 is 0 and
  // would pick the top line.
  if (ParaPosition.y() < 0 || line < 0 || line >= static_cast<int>(lines.size())) return -1;
  return lines[static_cast<std::size_t>(line)].mAddress;
}

// 100 lines with 20 in sight give the range 0 to 80, and at 80 the last line stands at the bottom.
// A viewport lower than one row counts as one line. Narrowing the range also pulls back a scroll
// position that has come to lie beyond the end.
void TCoreViewListing::UpdateScrollBar() {
  const int lines = static_cast<int>(mViewer.Lines().size());
  const int inSight = std::max(1, viewport()->height() / LineHeight());
  verticalScrollBar()->setPageStep(inSight);
  verticalScrollBar()->setRange(0, std::max(0, lines - inSight));
}

void TCoreViewListing::LinesChanged(bool ParaNewRange) {
  UpdateScrollBar();
  // Without a new range the position stays, so that a running battle does not move the lines being
  // read.
  if (ParaNewRange) verticalScrollBar()->setValue(0);
  viewport()->update();
}

void TCoreViewListing::resizeEvent(QResizeEvent* ParaEvent) {
  QAbstractScrollArea::resizeEvent(ParaEvent);
  UpdateScrollBar();
}

void TCoreViewListing::paintEvent(QPaintEvent* /*ParaEvent*/) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), ListingBackground);
  const auto& lines = mViewer.Lines();
  const QFontMetrics metrics = fontMetrics();
  const int lineHeight = LineHeight();
  if (lines.empty()) {
    painter.setPen(OperationText);
    painter.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                     QStringLiteral("Drag across the core picture of the main window to show "
                                    "a stretch of core here."));
    return;
  }

  const int coreSize = mViewer.CoreSize();
  // The highest address sets the width: a core of 8000 cells ends at 7999, so 4 digits. A core
  // size of 0 still gives one digit.
  const int digits = static_cast<int>(QString::number(std::max(coreSize - 1, 0)).size());
  const int charWidth = metrics.horizontalAdvance(QLatin1Char('0'));
  // Columns from left to right. With rows of 16, digits 7 wide and 4 digits: mark at 2, address at
  // 18, swatch at 53 (10 wide), instruction at 70, operation at 224.
  const int markX = 2;
  const int addressX = markX + lineHeight;
  const int swatchX = addressX + digits * charWidth + charWidth;
  const int swatchSize = lineHeight - 6;
  const int instructionX = swatchX + swatchSize + charWidth;
  const int operationX = instructionX + InstructionColumnChars * charWidth;
  const int width = viewport()->width();

  const int first = TopLine();
  // The 2 extra rows cover the one cut off at the bottom: a height of 100 with rows of 16 gives 6
  // + 2 = 8. The minimum keeps the index within the lines; a top line past their end just runs the
  // loop zero times.
  const int last = std::min(static_cast<int>(lines.size()), first + viewport()->height() / lineHeight + 2);
  for (int n = first; n < last; ++n) {
    const TCoreViewerLine& line = lines[static_cast<std::size_t>(n)];
    const int top = (n - first) * lineHeight;
    const QRect textRow(0, top, width, lineHeight);
    // The row's background goes first, since the texts are drawn over it. The mark is a triangle
    // pointing right: for top 32 and height 16 its corners are (2,35), (12,40) and (2,45).
    if (line.mInstructionPointers > 0) {
      painter.fillRect(textRow, InstructionPointerLine);
      const int middle = top + lineHeight / 2;
      const int half = (lineHeight - 6) / 2;
      painter.setPen(Qt::NoPen);
      painter.setBrush(InstructionPointerMark);
      painter.drawPolygon(QPolygon(
          {QPoint(markX, middle - half), QPoint(markX + 2 * half, middle), QPoint(markX, middle + half)}));
      painter.setBrush(Qt::NoBrush);
    }
    // Also replaces the empty pen the triangle may have left, with which no text would appear.
    painter.setPen(AddressText);
    painter.drawText(QRect(addressX, top, digits * charWidth, lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(line.mAddress));

    // An owner number not below the warrior count means that no warrior owns the cell: grey text,
    // no swatch, and WarriorColor is not asked.
    const bool owned = line.mOwner < mViewer.WarriorCount();
    const QColor ownerColor = owned ? WarriorQColor(mViewer.WarriorColor(line.mOwner)) : UnownedText;
    if (owned) painter.fillRect(swatchX, top + 3, swatchSize, swatchSize, ownerColor);
    if (line.mHasInstruction) {
      painter.setPen(ownerColor);
      painter.drawText(QRect(instructionX, top, operationX - instructionX, lineHeight),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromStdString(FormatInstruction(line.mInstruction, coreSize)));
    }
    const char* operation = CellOperationName(line.mOperation);
    if (*operation != '\0') {
      painter.setPen(OperationText);
      // In a listing too narrow for this column the width becomes 0 instead of negative.
      painter.drawText(QRect(operationX, top, std::max(0, width - operationX), lineHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(operation));
    }
  }
}

// ---- Window ----

TFormCoreView::TFormCoreView(TCoreViewHost& ParaHost, TSimulator& ParaSimulator,
                             TSimulatorCoreVisualizer* ParaVisualizer, QWidget* ParaOwner)
    // A tool window of the main window: it stays above it, so that working on
    // a maximised main window does not bury it.
    : QWidget(ParaOwner, Qt::Tool),
      mHost(ParaHost),
      mSimulator(&ParaSimulator),
      mSimulatorCoreVisualizer(ParaVisualizer) {
  setObjectName(QStringLiteral("FormCoreView"));
  setWindowTitle(QStringLiteral("Core View"));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  // Closing frees the window.
  setAttribute(Qt::WA_DeleteOnClose);

  mSplitter = new QSplitter(Qt::Horizontal, this);
  // Neither half can be dragged down to nothing.
  mSplitter->setChildrenCollapsible(false);
  auto* marks = new QWidget(mSplitter);
  auto* marksLayout = new QVBoxLayout(marks);
  marksLayout->setContentsMargins(0, 0, 0, 0);
  marksLayout->setSpacing(2);
  mMarksCaption = new QLabel(QStringLiteral("Where the listed cells lie in the core, underlined (green: takes the next selection)"), marks);
  mMarksCaption->setObjectName(QStringLiteral("LabelMarksCaption"));
  mMarksCaption->setToolTip(QStringLiteral("The grid is the main window's core picture; green while this "
                                           "window takes the next selection made there."));
  marksLayout->addWidget(mMarksCaption);
  // Both this box and the listing read the viewer by reference. It is a member, so it exists
  // before this body runs.
  mCoreViewPaintBox = new TCoreViewPaintBox(mSimulatorCoreViewer, [this] { FormResize(); }, marks);
  mCoreViewPaintBox->setObjectName(QStringLiteral("mCoreViewPaintBox"));
  marksLayout->addWidget(mCoreViewPaintBox, 1);
  mListing = new TCoreViewListing(mSimulatorCoreViewer, mSplitter);
  mSplitter->addWidget(marks);
  mSplitter->addWidget(mListing);
  // A line's context menu: what the host offers for that cell.
  mListing->viewport()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(mListing->viewport(), &QWidget::customContextMenuRequested, this, [this](const QPoint& ParaPosition) {
    const int cell = mListing->CellAt(ParaPosition);
    // A click below the last line belongs to no cell and opens no menu.
    if (cell < 0) return;
    QMenu menu(this);
    mHost.FillCellMenu(menu, cell);
    // A host that adds no commands leaves the menu empty, and nothing pops up.
    if (!menu.isEmpty()) menu.exec(mListing->viewport()->mapToGlobal(ParaPosition));
  });
  mSplitter->setStretchFactor(0, 1);
  mSplitter->setStretchFactor(1, 1);
  mSplitter->setSizes({PaintBoxWidth, ListingWidth});
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(mSplitter);
  // Adds the handle, the caption and the layout's spacing, so that the paint box itself starts at
  // 459 by 384.
  resize(PaintBoxWidth + mSplitter->handleWidth() + ListingWidth,
         PaintBoxHeight + mMarksCaption->sizeHint().height() + marksLayout->spacing());

  ApplySimulatorSettings();
  // The host has not been told of this window yet, so this first picture gets the passive
  // background; FormActivate draws it again as active.
  Draw();
}

// Qt would delete the child widgets in QWidget's destructor, which runs after this class's members
// are destroyed.
TFormCoreView::~TFormCoreView() {
  // The paint box and the listing read the viewer; they go before it does.
  delete mSplitter;
}

// Changes the viewer but paints nothing. If the size differs from the one last shown, the next
// ShowCells scrolls the listing to its top.
void TFormCoreView::ApplySimulatorSettings() {
  mSimulatorCoreViewer.SetCoreSize(mSimulator->Settings().CoreSize());
  FollowGrid();
}

// Without a visualizer the viewer keeps its own grid width. The display size is read last, after
// the width has been settled.
void TFormCoreView::FollowGrid() {
  // The marks lie on the grid the main window's picture shows the core in.
  if (mSimulatorCoreVisualizer != nullptr && mSimulatorCoreVisualizer->CoreWidth() != mSimulatorCoreViewer.CoreWidth())
    mSimulatorCoreViewer.SetCoreWidth(mSimulatorCoreVisualizer->CoreWidth());
  // One to one: the paint box scales it.
  mSimulatorCoreViewer.SetDisplaySize(mSimulatorCoreViewer.MinDisplayWidth(), mSimulatorCoreViewer.MinDisplayHeight());
}

void TFormCoreView::Draw() {
  FollowGrid();
  // Remembered so that ShowCells can tell when the background no longer matches the window's
  // state.
  mDrawnActive = IsActiveCoreView();
  mSimulatorCoreViewer.SetBackgroundColor(mDrawnActive ? ActiveBackground : PassiveBackground);
  mSimulatorCoreViewer.Draw();
  mCoreViewPaintBox->update();
}

void TFormCoreView::RefreshCells() {
  // Unlocks on leaving the scope, also when the copy throws. It cannot be copied, as a second
  // guard would unlock twice.
  struct TLockGuard {
    TSimulator& mSimulator;
    explicit TLockGuard(TSimulator& ParaSimulator) : mSimulator(ParaSimulator) { mSimulator.Lock(); }
    ~TLockGuard() { mSimulator.UnLock(); }
    TLockGuard(const TLockGuard&) = delete;
    TLockGuard& operator=(const TLockGuard&) = delete;
  };
  {
    const TLockGuard guard(*mSimulator);
    CaptureCells();
  }
  // Runs after the unlock, so the simulator is not held up by work on the widgets.
  ShowCells();
}

void TFormCoreView::CaptureCells() {
  mSimulatorCoreViewer.CaptureRange(mSimulator->Core(), mSimulatorCoreVisualizer);
}

void TFormCoreView::ShowCells() {
  // The shown values start at -1, -1 and 0. A repeated refresh of cells 100 to 200 finds them
  // equal and keeps the scroll position; a change in any of the three starts at the top.
  const bool newRange = mSimulatorCoreViewer.CellRangeStart() != mShownRangeStart ||
                        mSimulatorCoreViewer.CellRangeStop() != mShownRangeStop ||
                        mSimulatorCoreViewer.CoreSize() != mShownCoreSize;
  mShownRangeStart = mSimulatorCoreViewer.CellRangeStart();
  mShownRangeStop = mSimulatorCoreViewer.CellRangeStop();
  mShownCoreSize = mSimulatorCoreViewer.CoreSize();
  mListing->LinesChanged(newRange);
  // A window that is no longer the active one loses its green at the next
  // refresh; a picture laid out anew moves the marks.
  if (IsActiveCoreView() != mDrawnActive ||
      (mSimulatorCoreVisualizer != nullptr && mSimulatorCoreVisualizer->CoreWidth() != mSimulatorCoreViewer.CoreWidth()))
    Draw();
}

void TFormCoreView::FormActivate() {
  // The host must know first: Draw asks it which window is active and would otherwise paint the
  // old background.
  mHost.OnCoreViewActivated(this);
  Draw();
}

void TFormCoreView::FormClose() { close(); }

// Paints at once, whereas update, as in FormResize, waits for the event loop and merges several
// requests into one.
void TFormCoreView::FormPaint() { mCoreViewPaintBox->repaint(); }

void TFormCoreView::FormResize() { mCoreViewPaintBox->update(); }

void TFormCoreView::changeEvent(QEvent* ParaEvent) {
  QWidget::changeEvent(ParaEvent);
  // The event also arrives when the window loses activation. That is ignored, so the window stays
  // the host's active one while the user works on the main window.
  if (ParaEvent->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TFormCoreView::closeEvent(QCloseEvent* ParaEvent) {
  QWidget::closeEvent(ParaEvent);
  // A refused close leaves the window open and the host unchanged. On an accepted one the object
  // still exists during this call; Qt deletes it afterwards.
  if (ParaEvent->isAccepted()) mHost.OnCoreViewClosed(this);
}

void TFormCoreView::showEvent(QShowEvent* ParaEvent) {
  QWidget::showEvent(ParaEvent);
  FormShow();
}

// ---- The host's side ----

void OpenCoreView(TCoreViewHost& ParaHost, TSimulator& ParaSimulator, TSimulatorCoreVisualizer* ParaVisualizer,
                  QWidget& ParaOwner, const std::function<void(QWidget&)>& ParaPlace) {
  auto* view = new TFormCoreView(ParaHost, ParaSimulator, ParaVisualizer, &ParaOwner);
  ParaPlace(*view);
  view->activateWindow();
  // If the window system also activates the window, changeEvent runs this a second time, which
  // just reports the same window and redraws it.
  view->FormActivate();
}

void ApplySimulatorSettingsToCoreViews(const QWidget& ParaOwner) {
  // The owner's direct children serve as the list of open windows; no separate one has to be kept
  // in step.
  for (TFormCoreView* view : ParaOwner.findChildren<TFormCoreView*>(Qt::FindDirectChildrenOnly))
    view->ApplySimulatorSettings();
}

void RefreshCoreViewsLocked(const QWidget& ParaOwner) {
  // RefreshCells would take the lock again.
  for (TFormCoreView* view : ParaOwner.findChildren<TFormCoreView*>(Qt::FindDirectChildrenOnly)) {
    view->CaptureCells();
    // Still under the caller's lock, but the listing is merely marked for repainting; its
    // paintEvent runs later and reads the viewer's copy.
    view->ShowCells();
  }
}

void DeleteCoreViews(QWidget& ParaOwner) {
  // findChildren returns a list of its own, so windows leaving their parent while being deleted do
  // not disturb the loop.
  qDeleteAll(ParaOwner.findChildren<TFormCoreView*>(Qt::FindDirectChildrenOnly));
}

}  // namespace halvorn
