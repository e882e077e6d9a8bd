// Going back within the round the battle holds in: the Back buttons of the
// instruction and cycle rows, "Back to round start", and "Back to the last write of
// this cell" on the Core View windows. The simulator takes the round back to the
// moment (round_history.h); the window then shows it as it was.
// The engine's headers come before any Qt header: Qt defines "slots" as a macro.
#include "engine/simulator.h"
#include "ui/main/form_main.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <chrono>
#include <functional>

#include "ui/core_view/form_core_view.h"
#include "ui/main/form_main_execution.h"
#include "ui/main/process_history_picture.h"
#include "visual/core_viewer.h"

namespace halvorn {

namespace {

// Some rounds' searches for a cell's last write take a few milliseconds; far more
// means the thread is not taking the seek up.
constexpr int SeekMilliseconds = 10000;
constexpr int HoldMilliseconds = 2000;
constexpr int MessageMilliseconds = 8000;

// The Core View listing's context menu: the cell of the line under the mouse.
class TListingMenu : public QObject {
 public:
  TListingMenu(TFormCoreView& ParaView, std::function<void(int)> ParaBackToLastWrite)
      : QObject(&ParaView), mView(ParaView), mBackToLastWrite(std::move(ParaBackToLastWrite)) {}

  bool eventFilter(QObject* ParaWatched, QEvent* ParaEvent) override {
    if (ParaEvent->type() != QEvent::ContextMenu) return QObject::eventFilter(ParaWatched, ParaEvent);
    const auto* event = static_cast<QContextMenuEvent*>(ParaEvent);
    TCoreViewListing* listing = mView.Listing();
    const auto& lines = mView.SimulatorCoreViewer().Lines();
    const int line = listing->TopLine() + event->pos().y() / listing->LineHeight();
    if (line < 0 || line >= static_cast<int>(lines.size())) return true;
    const int cell = lines[static_cast<std::size_t>(line)].mAddress;
    QMenu menu;
    QAction* back = menu.addAction(QStringLiteral("Back to the last write of this cell"));
    back->setObjectName(QStringLiteral("MenuItemBackToLastWrite"));
    if (menu.exec(event->globalPos()) == back) mBackToLastWrite(cell);
    return true;
  }

 private:
  TFormCoreView& mView;
  std::function<void(int)> mBackToLastWrite;
};

}  // namespace

void TFormMain::AddBackButtons(QHBoxLayout* ParaRow, TSpeedRow ParaLevel) {
  const auto add = [&](const QString& ParaCaption, const QString& ParaName, const QString& ParaTip) {
    QPushButton* button = AddManualRowButton(ParaRow, ParaCaption);
    button->setObjectName(ParaName);
    button->setToolTip(ParaTip);
    return button;
  };
  if (ParaLevel == sr_actions) {
    connect(add(QStringLiteral("Back"), QStringLiteral("ButtonManualActionsBack"),
                QStringLiteral("Back to the action before, as it was")),
            &QPushButton::clicked, this, [this] { ButtonBackClick(sr_actions); });
  } else if (ParaLevel == sr_cycles) {
    connect(add(QStringLiteral("Back"), QStringLiteral("ButtonManualCyclesBack"),
                QStringLiteral("Back to the start of the cycle before, as it was")),
            &QPushButton::clicked, this, [this] { ButtonBackClick(sr_cycles); });
  } else if (ParaLevel == sr_rounds) {
    // On the instruction row, where there is room: the round's start is as far back
    // as the history goes.
    connect(add(QStringLiteral("Back to round start"), QStringLiteral("ButtonManualBackToRoundStart"),
                QStringLiteral("Back to the start of this round, as it was")),
            &QPushButton::clicked, this, &TFormMain::ButtonBackToRoundStartClick);
  }
}

bool TFormMain::SeekRound(const TRoundSeek& ParaSeek) {
  if (!mRunning) return false;
  // A paced battle is paused first: the battle goes back from where it holds.
  if (!BattleHeld()) {
    if (FullSpeed()) SpeedThrottle(sr_cycles).SetEnabled(true);
    mSimulator->Pause();
    mPaused = true;
    UpdatePauseButton();
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(HoldMilliseconds);
  while (mSimulator->HeldMoment() == NoRoundMoment) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    mSimulator->WaitForHold(mSimulator->Holds(), 20);
  }
  return mSimulator->Seek(ParaSeek, SeekMilliseconds);
}

void TFormMain::ButtonBackClick(TSpeedRow ParaLevel) {
  TRoundSeek seek;
  seek.mKind = rsk_back;
  seek.mGateKind = ParaLevel == sr_actions ? rgk_action : rgk_cycle;
  if (!SeekRound(seek)) {
    statusBar()->showMessage(QStringLiteral("This round has no earlier moment to go back to."), MessageMilliseconds);
    return;
  }
  ShowMomentReached(ParaLevel == sr_actions ? QStringLiteral("Back one action.")
                                            : QStringLiteral("Back to the start of cycle %1.").arg(mSimulator->Cycle() + 1));
}

void TFormMain::ButtonBackToRoundStartClick() {
  TRoundSeek seek;
  seek.mMoment = RoundStartMoment;
  if (!SeekRound(seek)) {
    statusBar()->showMessage(QStringLiteral("The start of this round is not in its history (it began at full speed)."),
                             MessageMilliseconds);
    return;
  }
  ShowMomentReached(QStringLiteral("Back to the start of round %1.").arg(mSimulator->Round()));
}

bool TFormMain::BackToLastWrite(int ParaCell) {
  TRoundSeek seek;
  seek.mKind = rsk_last_write;
  seek.mCell = ParaCell;
  if (!SeekRound(seek)) {
    statusBar()->showMessage(QStringLiteral("Cell %1 was not written in this round before now.").arg(ParaCell),
                             MessageMilliseconds);
    // A failed search still leaves the battle where it was, held: the views say so.
    ShowMomentReached(QString());
    return false;
  }
  ShowMomentReached(QStringLiteral("Back to the step that last wrote cell %1, in cycle %2.")
                        .arg(ParaCell)
                        .arg(mSimulator->Cycle()));
  return true;
}

void TFormMain::AddCoreViewHistoryMenu(QWidget& ParaView) {
  auto* view = qobject_cast<TFormCoreView*>(&ParaView);
  if (view == nullptr) return;
  auto* menu = new TListingMenu(*view, [this](int ParaCell) { BackToLastWrite(ParaCell); });
  view->Listing()->viewport()->installEventFilter(menu);
}

void TFormMain::ShowMomentReached(const QString& ParaMessage) {
  // The process picture forgets what came after the moment; the rest is drawn anew
  // from the simulator as the refresh draws it.
  ImageProcesses->History().DropAfter(mSimulator->Cycle());
  TimerVisualizationTimer();
  UpdateProcessesColumn();
  if (!ParaMessage.isEmpty()) statusBar()->showMessage(ParaMessage, MessageMilliseconds);
}

}  // namespace halvorn
