// Runs a bridge's assembler on a thread of its own, so that the window that
// asked for it answers meanwhile and can cancel it. The bridges of the program
// share one work folder: only one compile is under way at a time, and the
// others wait their turn in the order they were asked for.
#pragma once

#include <QObject>
#include <atomic>
#include <exception>
#include <string>
#include <thread>

#include "authoring/execute_command_line.h"

namespace halvorn {

class TRedcodeCompiler;

class TBackgroundCompile : public QObject {
  Q_OBJECT

 public:
  enum TOutcome {
    // The assembler ran (or was stopped): the bridge's EndCompile reads it.
    co_ran,
    // The work files could not be written; the bridge holds no result.
    co_not_begun,
    // Cancelled before its turn came; the bridge was not touched.
    co_cancelled_waiting,
  };

  // The bridge must outlive this object; it is only used on this thread.
  explicit TBackgroundCompile(TRedcodeCompiler& ParaCompiler, QObject* ParaParent = nullptr);
  ~TBackgroundCompile() override;

  TBackgroundCompile(const TBackgroundCompile&) = delete;
  TBackgroundCompile& operator=(const TBackgroundCompile&) = delete;

  // Compiles ParaInputText with the settings the bridge has when the turn
  // comes. A compile still waiting keeps its place and takes the newer text; a
  // running one is given up (its result never arrives) and begins again at once.
  void Start(const std::string& ParaInputText);
  // A waiting compile finishes at once (co_cancelled_waiting); a running one
  // has its assembler stopped and finishes as cancelled.
  void Cancel();
  // Gives up a waiting or running compile: Finished does not follow.
  void Stop();

  bool Busy() const { return mState != cs_idle; }
  bool Waiting() const { return mState == cs_waiting; }

  // What kept the work files from being written (with co_not_begun); null
  // when the bridge only said no.
  std::exception_ptr BeginError() const { return mBeginError; }

 signals:
  // On this object's thread. With co_ran the handler calls the bridge's
  // EndCompile(ParaRun); the next compile begins only after it returns.
  void Finished(halvorn::TBackgroundCompile::TOutcome ParaOutcome, const halvorn::TScriptRun& ParaRun);

 private:
  enum TState { cs_idle, cs_waiting, cs_running };
  friend struct TCompileTurns;

  // Called when the turn comes: writes the work files and starts the thread.
  void Begin();
  void Deliver(unsigned ParaGeneration, const TScriptRun& ParaRun);
  void JoinThread();

  TRedcodeCompiler& mCompiler;
  TState mState = cs_idle;
  std::string mInputText;
  std::thread mThread;
  std::atomic<bool> mCancel{false};
  unsigned mGeneration = 0;  // of the run whose result is awaited
  std::exception_ptr mBeginError;
};

}  // namespace halvorn
