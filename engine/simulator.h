// The battle thread: waits for a start, runs one battle of its roster (every
// pairing of a duel battle, or all warriors at once), paced by five speed
// throttles, keeping the core record and the sound sink up to date, and then
// signals that it is done.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/auto_reset_event.h"
#include "engine/battle_loop.h"
#include "engine/breakpoints.h"
#include "engine/core_mark_record.h"
#include "engine/core_sound_sink.h"
#include "engine/executor.h"
#include "engine/process_samples.h"
#include "engine/round_history.h"
#include "engine/simulator_settings.h"
#include "engine/simulator_warrior.h"
#include "engine/speed_throttle.h"

namespace halvorn {

class TBreakpointWatch;

// The warrior step the simulator thread is in, or did last, as far as it has
// come: for the window's status while a battle is stepped action by action.
struct TSimulatorStepStatus {
  std::int32_t mWarrior = -1;  // index in the battle; its step, not another's
  TStepStage mStage = sts_none;
  std::int16_t mInstructionPointer = -1;
  Tinstruction mInstruction = EmptyCell;
  std::int16_t mPointerA = -1;  // from sts_addressed_a on
  std::int16_t mPointerB = -1;  // from sts_addressed_b on
};

// What a full-speed step of the simulator thread writes besides the core and the
// queue: the marks of the current warrior (into the core record, or a scratch copy
// when there is none, so that no step asks), the executed instruction for the sound
// batch (which has room for it), and the finished step's state. The thread takes
// the state, the last instruction of the batch and the current warrior over into
// its status whenever it lets the lock go.
struct TSimulatorFullSpeedFrame {
  struct TMarks {
    TCellMark* mCellMarks;
    unsigned mOwner;
    // The cell as wide as the loop's addresses, which then index the marks as they are.
    void Mark(TWideAddress ParaCell, TSimulatorCoreVisualizerCellOperationType ParaOperation) const {
      StoreCellMark(mCellMarks[ParaCell], mOwner, ParaOperation);
    }
  };
  TMarks FullSpeedMarks() const { return {mCellMarks, mOwner}; }
  void FullSpeedFetched(const Tinstruction& ParaInstruction) { *mSoundNext++ = ParaInstruction; }
  // The instruction is the last one in the sound batch, and the stage is done
  // once the current warrior steps (FullSpeedMover); the thread takes both from there.
  void StepCompleted(std::int16_t ParaPC, const Tinstruction&, std::int16_t ParaPointerA,
                     std::int16_t ParaPointerB) {
    mInstructionPointer = ParaPC;
    mPointerA = ParaPointerA;
    mPointerB = ParaPointerB;
  }

  TCellMark* mCellMarks = nullptr;
  Tinstruction* mSoundNext = nullptr;
  std::uint8_t mOwner = 0;
  // As in TSimulatorStepStatus, for the current warrior.
  TStepStage mStage = sts_none;
  std::int16_t mInstructionPointer = -1;
  std::int16_t mPointerA = -1;
  std::int16_t mPointerB = -1;
};

// The full-speed steps of the simulator thread (see FillFullSpeedWordSteps). The word
// steps of the forms before SimulatorWordStepsSplits[0] compile in one file, those up
// to SimulatorWordStepsSplits[1] in a second and the rest in a third, so that none
// takes long.
const executor_detail::TFullSpeedSteps<TSimulatorFullSpeedFrame>& SimulatorFullSpeedSteps();
inline constexpr std::size_t SimulatorWordStepsSplits[2] = {1, 6};

// Cycles FirstCycle .. LastCycle of a duel's rings at full speed, as RunDuelCycles runs
// them, with the full-speed steps' marks, sound batch and report through Frame:
// warrior W's steps mark for Owners[W], the battle's two warriors, so that Owners[1]
// is Owners[0] ^ 1. The batch needs room for two instructions a cycle. Frame comes
// back as the last step left it, with its warrior as the current.
TDuelCyclesEnd RunSimulatorDuelCycles(TSimulatorFullSpeedFrame& Frame, const std::uint8_t (&Owners)[2],
                                      TDuelRings& Rings, const executor_detail::TOperationContext (&Contexts)[2],
                                      bool OtherWords, std::uint32_t FirstCycle, std::uint32_t LastCycle);

// The same with every step checked by Watch (the round's, armed; warriors by battle
// index) for breakpoints: the run ends right after a step that hits one
// (TDuelCyclesEnd::mHeld). The battle's cycle is the rings' plus CycleOffset. With
// SecondFirst the run begins with warrior 1's step of FirstCycle, the rest of a cycle
// a hit interrupted.
TDuelCyclesEnd RunWatchedSimulatorDuelCycles(TSimulatorFullSpeedFrame& Frame, const std::uint8_t (&Owners)[2],
                                             TDuelRings& Rings,
                                             const executor_detail::TOperationContext (&Contexts)[2],
                                             bool OtherWords, std::uint32_t FirstCycle, std::uint32_t LastCycle,
                                             bool SecondFirst, TBreakpointWatch& Watch, int Round, int CycleOffset);

// Where a held battle is asked to go within its round (TSimulator::Seek).
enum TRoundSeekKind : std::uint8_t {
  rsk_to,          // the moment mMoment, earlier or later
  rsk_back,        // the last gate of kind mGateKind before now (-1: of any kind)
  rsk_forward,     // the next gate of kind mGateKind (-1: of any kind)
  rsk_last_write   // the first action of the last step before now that wrote cell mCell
};
struct TRoundSeek {
  TRoundSeekKind mKind = rsk_to;
  TRoundMoment mMoment = NoRoundMoment;
  int mGateKind = -1;
  int mCell = -1;
};

class TSimulator {
 public:
  // Starts the thread at once; it waits for Start. The settings stay the caller's.
  explicit TSimulator(TsimulatorSettings& ParaSettings);
  // Stops a running battle and joins the thread.
  ~TSimulator();
  TSimulator(const TSimulator&) = delete;
  TSimulator& operator=(const TSimulator&) = delete;

  TsimulatorSettings& Settings() { return mSettings; }
  // Changed by the caller only while no battle runs.
  TSimulatorBattle& Battle() { return mBattle; }
  TSpeedThrottle& ActionThrottle() { return mActionThrottle; }
  TSpeedThrottle& WarriorThrottle() { return mWarriorThrottle; }
  TSpeedThrottle& ProcessThrottle() { return mProcessThrottle; }
  TSpeedThrottle& CycleThrottle() { return mCycleThrottle; }
  TSpeedThrottle& RoundThrottle() { return mRoundThrottle; }

  // Not owned; taken up at the start of each battle.
  TCoreMarkRecord* CoreVisualizer() const { return mCoreVisualizer.load(); }
  void SetCoreVisualizer(TCoreMarkRecord* ParaValue) { mCoreVisualizer.store(ParaValue); }
  TCoreSoundSink* CoreSoundalizer() const { return mCoreSoundalizer.load(); }
  void SetCoreSoundalizer(TCoreSoundSink* ParaValue) { mCoreSoundalizer.store(ParaValue); }
  bool ParallelExecution() const { return mParallelExecution.load(std::memory_order_relaxed); }
  void SetParallelExecution(bool ParaValue) { mParallelExecution.store(ParaValue, std::memory_order_relaxed); }

  // Restarts the placement draws from a known seed (while no battle runs), so
  // that a battle can be replayed.
  void SetRandomSeed(std::uint32_t ParaSeed);
  // Empty when the roster can run under the settings; otherwise why not. A
  // battle that fails it is refused: Start then runs nothing and signals done.
  std::string CheckBattle() const;

  void Start();
  void Stop();
  void WaitForDone();
  bool WaitForDone(int ParaMilliseconds);
  void Pause();
  void UnPause();
  // A manual grant of the rest of a level: the throttle of that level lets
  // everything through until the level ends, and then holds (its bucket is
  // emptied). The action throttle holds at the end of the step in progress,
  // the warrior and process throttles at the end of the cycle, the cycle
  // throttle at the end of the round. The caller fills the bucket.
  enum THoldAt : int { ha_step_end = 0, ha_cycle_end, ha_round_end };
  void HoldAtEnd(TSpeedThrottle& ParaThrottle, THoldAt ParaLevel);
  void WaitForPause() {}
  void Terminate();

  // The window's hold on the core, the queues, the scores and the core record.
  void Lock();
  void UnLock();

  // Read under Lock, or after the done signal.
  const TinstructionArray& Core() const { return mArena.mCore; }
  int WarriorCount() const { return mArena.mWarriorCount; }
  const TSimulatorWarrior* Warrior(int ParaIndex) const {
    return mArena.mWarrior[static_cast<std::size_t>(ParaIndex)];
  }
  int CurrentWarriorIndex() const { return mCurrentWarriorIndex; }
  int WarriorsAlive() const { return mArena.mWarriorsAlive.load(std::memory_order_relaxed); }
  std::int64_t ExecutedSteps() const { return mArena.mExecutedSteps.load(std::memory_order_relaxed); }
  // Battles the thread has begun; whether one is running on it now.
  std::int64_t BattleNumber() const { return mBattleNumber; }
  bool BattleActive() const { return mBattleActive; }
  const TSimulatorStepStatus& StepStatus() const { return mStepStatus; }
  // The round of the battle or pairing in progress and its cycle, from 1; 0
  // before the first. Read at any time.
  std::int32_t Round() const { return mRound.load(std::memory_order_relaxed); }
  std::int32_t Cycle() const { return mCycle.load(std::memory_order_relaxed); }
  // Rounds begun over the simulator's life: the round the process samples and the
  // queues read under Lock belong to. Read at any time.
  std::int64_t RoundSerial() const { return mRoundSerial.load(std::memory_order_relaxed); }
  // The process counts of rounds run at full speed, every few hundred cycles and
  // at the start and end of every run of full-speed cycles. Read at any time.
  const TProcessSampleRing& ProcessSamples() const { return mProcessSamples; }

  // The round's history (round_history.h), kept while it is enabled and the round is
  // not run at full speed. Enabled or not while no battle runs; read under Lock.
  void SetHistoryEnabled(bool ParaValue) { mHistoryEnabled = ParaValue; }
  bool HistoryEnabled() const { return mHistoryEnabled; }
  const TRoundHistory& History() const { return mHistory; }
  // While no battle runs: the history's memory budget and first spacing in cycles.
  void SetHistoryLimits(std::size_t ParaBudget, std::int32_t ParaInterval) {
    mHistory = TRoundHistory(ParaBudget, ParaInterval);
  }
  // The moment of the gate inside a round at which the thread waits; NoRoundMoment
  // while it runs or waits elsewhere.
  TRoundMoment HeldMoment() const { return mHeldMoment.load(std::memory_order_acquire); }
  // How often the thread has begun to wait at a gate; waits until that is more than
  // ParaAfter (false after the time).
  std::int64_t Holds();
  bool WaitForHold(std::int64_t ParaAfter, int ParaMilliseconds);
  // Moves a battle held inside a round to another moment of the round and waits (at
  // most the time) until it holds there, sound silent and nothing paced on the way:
  // the state is then exactly as when the battle first passed that moment. It holds
  // there until ReleaseHold, a stop, or another seek. False, the battle where it was,
  // when there is no such moment (or no history of it) or the time ran out; Reached
  // is where the battle then holds.
  bool Seek(const TRoundSeek& ParaSeek, int ParaMilliseconds, TRoundMoment* ParaReached = nullptr);
  // Lets a battle held by a seek go on as the throttles say.
  void ReleaseHold();

  // Breakpoints, their warriors named by roster position (an executed or written
  // breakpoint's cell may be one of a warrior's code, see BreakpointInWarriorCode).
  // Set at any time: a battle under way takes them up at its next look, some
  // cycles on at most. A hit holds the battle right after the step, or the end of
  // the round, that hit it, until ContinueFromBreakpoint or a stop.
  void SetBreakpoints(std::vector<TBreakpoint> ParaBreakpoints);
  std::vector<TBreakpoint> Breakpoints() const;
  bool BreakpointHeld() const { return mBreakHeld.load(std::memory_order_acquire); }
  // Hits so far, over every battle: a new one tells a watcher to look.
  std::int64_t BreakpointHits() const { return mBreakpointHits.load(std::memory_order_acquire); }
  // The last hit (its breakpoint indexes the list as it was then); read under Lock.
  const TBreakpointHit& LastBreakpointHit() const { return mLastBreakpointHit; }
  const TBreakpoint& LastBreakpoint() const { return mLastBreakpoint; }
  void ContinueFromBreakpoint();

 private:
  class TFrame;

  void Execute();
  // The simulator thread keeps the lock across its sections while nobody else
  // asks for it, and hands it over at the next section boundary when Lock asks.
  void SectionLock();
  void SectionUnLock();
  void ReleaseSectionLock();
  // A gate that passes without a wait costs no lock hand-over.
  static bool GateOpen(TSpeedThrottle& ParaThrottle) {
    return static_cast<std::int64_t>(ParaThrottle.GetQuantityAvailable()) != 0;
  }
  // Releases the simulator's lock and waits for the gate to open; false when a
  // stop was seen while waiting.
  enum TGateWait : std::uint8_t { gw_passed, gw_stopped, gw_seek };
  TGateWait WaitAtGate(TSpeedThrottle& ParaThrottle, TRoundMoment ParaMoment);
  // A seek's own hold: until ReleaseHold, a stop or a seek.
  TGateWait HoldAt(TRoundMoment ParaMoment);
  void Held(TRoundMoment ParaMoment);
  // The thread takes the seek asked for, and answers it.
  bool TakeSeek(TRoundSeek& ParaSeek);
  void SeekAnswered(bool ParaDone, TRoundMoment ParaMoment);
  void WakeHolds();
  TSpeedThrottle& Throttle(TBattleLevel ParaLevel);
  void WakeThrottles();

  std::mutex mCriticalSection;
  std::atomic<int> mLockRequests{0};
  bool mSectionLockHeld = false;  // simulator thread only
  TsimulatorSettings& mSettings;
  TSimulatorBattle mBattle;
  std::atomic<TCoreMarkRecord*> mCoreVisualizer{nullptr};
  std::atomic<TCoreSoundSink*> mCoreSoundalizer{nullptr};
  TAutoResetEvent mStartSignal;
  TAutoResetEvent mDoneSignal;
  TBattleArena mArena;
  TSimulatorWarrior* mCurrentWarrior = nullptr;
  std::int32_t mCurrentWarriorIndex = 0;
  // Written by the thread's frame: the first three and the step under the lock.
  std::int64_t mBattleNumber = 0;
  bool mBattleActive = false;
  TSimulatorStepStatus mStepStatus;
  std::atomic<std::int32_t> mRound{0};
  std::atomic<std::int32_t> mCycle{0};
  std::atomic<std::int64_t> mRoundSerial{0};
  TProcessSampleRing mProcessSamples;
  TSpeedThrottle mActionThrottle;
  TSpeedThrottle mWarriorThrottle;
  TSpeedThrottle mProcessThrottle;
  TSpeedThrottle mCycleThrottle;
  TSpeedThrottle mRoundThrottle;
  std::atomic<bool> mParallelExecution{false};
  // Throttles to empty at the end of a step, a cycle, a round (HoldAtEnd).
  std::atomic<TSpeedThrottle*> mHoldAtEnd[3] = {nullptr, nullptr, nullptr};
  void EmptyHeldThrottle(THoldAt ParaLevel);
  bool mHistoryEnabled = false;
  TRoundHistory mHistory;  // written by the thread under the lock
  std::mutex mHoldMutex;
  std::condition_variable mHoldChanged;
  std::int64_t mHolds = 0;
  bool mHoldReleased = false;
  std::optional<TRoundSeek> mSeek;
  std::atomic<bool> mSeekPending{false};
  std::int64_t mSeeksAnswered = 0;
  bool mSeekDone = false;
  TRoundMoment mSeekReached = NoRoundMoment;
  std::atomic<TRoundMoment> mHeldMoment{NoRoundMoment};
  std::atomic<bool> mStop{false};
  // Breakpoints: the list and its version, which the thread compares with the one
  // it took up; the hold and the last hit (written under the lock).
  mutable std::mutex mBreakpointMutex;
  std::vector<TBreakpoint> mBreakpoints;
  std::atomic<int> mBreakpointVersion{0};
  std::atomic<bool> mBreakHeld{false};
  std::atomic<std::int64_t> mBreakpointHits{0};
  TBreakpointHit mLastBreakpointHit;
  TBreakpoint mLastBreakpoint;
  // On the simulator thread, under the lock: holds until continued or stopped,
  // with the lock let go meanwhile.
  void HoldAtBreakpoint(const TBreakpointHit& ParaHit, const TBreakpoint& ParaBreakpoint);
  std::atomic<bool> mTerminated{false};
  std::thread mThread;  // last: starts once everything else exists
};

}  // namespace halvorn
