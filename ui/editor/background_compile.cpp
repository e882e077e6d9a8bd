#include "ui/editor/background_compile.h"

#include <QCoreApplication>
#include <algorithm>
#include <deque>

#include "authoring/redcode_compiler.h"

namespace halvorn {

// Whose turn it is in the shared work folder. Touched on the windows' thread only.
struct TCompileTurns {
  static std::deque<TBackgroundCompile*>& Waiting() {
    static std::deque<TBackgroundCompile*> waiting;
    return waiting;
  }
  static TBackgroundCompile*& Running() {
    static TBackgroundCompile* running = nullptr;
    return running;
  }
  static bool& AdvanceScheduled() {
    static bool scheduled = false;
    return scheduled;
  }

  static void Remove(TBackgroundCompile* ParaCompile) {
    auto& waiting = Waiting();
    waiting.erase(std::remove(waiting.begin(), waiting.end(), ParaCompile), waiting.end());
  }

  static void Advance() {
    AdvanceScheduled() = false;
    if (Running() != nullptr || Waiting().empty()) return;
    TBackgroundCompile* next = Waiting().front();
    Waiting().pop_front();
    next->Begin();
  }

  // From the event loop, so that no turn begins inside a handler that is
  // still reading its bridge's outputs, or while an exception unwinds.
  static void ScheduleAdvance() {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || AdvanceScheduled()) return;
    AdvanceScheduled() = true;
    QMetaObject::invokeMethod(application, [] { Advance(); }, Qt::QueuedConnection);
  }

  static void Release(TBackgroundCompile* ParaCompile) {
    if (Running() != ParaCompile) return;
    Running() = nullptr;
    ScheduleAdvance();
  }
};

TBackgroundCompile::TBackgroundCompile(TRedcodeCompiler& ParaCompiler, QObject* ParaParent)
    : QObject(ParaParent), mCompiler(ParaCompiler) {}

TBackgroundCompile::~TBackgroundCompile() { Stop(); }

void TBackgroundCompile::Start(const std::string& ParaInputText) {
  mInputText = ParaInputText;
  switch (mState) {
    case cs_waiting:
      return;
    case cs_running:
      // The turn stays ours: the files are written anew for the newer request.
      ++mGeneration;
      mCancel = true;
      JoinThread();
      Begin();
      return;
    case cs_idle:
      break;
  }
  if (TCompileTurns::Running() == nullptr && TCompileTurns::Waiting().empty()) {
    Begin();
    return;
  }
  mState = cs_waiting;
  TCompileTurns::Waiting().push_back(this);
  TCompileTurns::ScheduleAdvance();
}

void TBackgroundCompile::Begin() {
  mState = cs_running;
  TCompileTurns::Running() = this;
  mBeginError = nullptr;
  bool begun = false;
  try {
    mCompiler.SetInputText(mInputText);
    begun = mCompiler.BeginCompile();
  } catch (...) {
    mBeginError = std::current_exception();
  }
  if (!begun) {
    mState = cs_idle;
    TCompileTurns::Release(this);
    emit Finished(co_not_begun, TScriptRun());
    return;
  }
  const unsigned generation = ++mGeneration;
  mCancel = false;
  mThread = std::thread([this, generation, batch = mCompiler.BatchFilename(), limit = mCompiler.TimeLimit()] {
    const TScriptRun run = TRedcodeCompiler::RunAssembler(batch, limit, &mCancel);
    // This object joins the thread before it goes, so it is still here.
    QMetaObject::invokeMethod(
        this, [this, generation, run] { Deliver(generation, run); }, Qt::QueuedConnection);
  });
}

void TBackgroundCompile::Deliver(unsigned ParaGeneration, const TScriptRun& ParaRun) {
  // The result of a run given up for a newer one is dropped.
  if (ParaGeneration != mGeneration || mState != cs_running) return;
  JoinThread();
  mState = cs_idle;
  // The turn passes on once the handler has read the outputs, however it ends.
  struct TRelease {
    TBackgroundCompile* mCompile;
    ~TRelease() { TCompileTurns::Release(mCompile); }
  } release{this};
  emit Finished(co_ran, ParaRun);
}

void TBackgroundCompile::Cancel() {
  if (mState == cs_waiting) {
    TCompileTurns::Remove(this);
    mState = cs_idle;
    emit Finished(co_cancelled_waiting, TScriptRun());
  } else if (mState == cs_running) {
    mCancel = true;
  }
}

void TBackgroundCompile::Stop() {
  if (mState == cs_waiting) {
    TCompileTurns::Remove(this);
  } else if (mState == cs_running) {
    ++mGeneration;
    mCancel = true;
    JoinThread();
    TCompileTurns::Release(this);
  }
  mState = cs_idle;
}

void TBackgroundCompile::JoinThread() {
  if (mThread.joinable()) mThread.join();
}

}  // namespace halvorn
