// A warrior as the simulator holds it (code cells, start offset, processes,
// P-space, score and round tallies), and the roster of warriors that the next
// battle uses.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/instruction.h"
#include "engine/process_queue.h"
#include "engine/simulator_settings.h"

namespace halvorn {

class TSimulatorWarrior {
 public:
  TSimulatorWarrior() = default;
  virtual ~TSimulatorWarrior() = default;
  TSimulatorWarrior(const TSimulatorWarrior&) = delete;
  TSimulatorWarrior& operator=(const TSimulatorWarrior&) = delete;

  int Size() const { return static_cast<int>(mInstruction.size()); }
  // Keeps the existing cells; new cells are zero.
  void SetSize(int ParaValue);
  int PSpaceSize() const { return static_cast<int>(mPSpace.size()); }
  void SetPSpaceSize(int ParaValue);

  TinstructionArray& Instruction() { return mInstruction; }
  const TinstructionArray& Instruction() const { return mInstruction; }
  TPSpaceArray& PSpace() { return mPSpace; }
  const TPSpaceArray& PSpace() const { return mPSpace; }
  TSimulatorProcessQueue& ProcessQueue() { return mProcessQueue; }
  const TSimulatorProcessQueue& ProcessQueue() const { return mProcessQueue; }

  std::int32_t InstructionStart() const { return mInstructionStart; }
  void SetInstructionStart(std::int32_t ParaValue) { mInstructionStart = ParaValue; }
  // The window reads scores while the simulator thread writes them.
  std::int32_t Score() const { return mScore.load(std::memory_order_relaxed); }
  void SetScore(std::int32_t ParaValue) { mScore.store(ParaValue, std::memory_order_relaxed); }
  void AddScore(std::int32_t ParaValue) { SetScore(Score() + ParaValue); }
  // Rounds ended as sole survivor, as one of several survivors, and without processes.
  std::int32_t Wins() const { return mWins.load(std::memory_order_relaxed); }
  std::int32_t Ties() const { return mTies.load(std::memory_order_relaxed); }
  std::int32_t Losses() const { return mLosses.load(std::memory_order_relaxed); }
  void AddWin() { mWins.store(Wins() + 1, std::memory_order_relaxed); }
  void AddTie() { mTies.store(Ties() + 1, std::memory_order_relaxed); }
  void AddLoss() { mLosses.store(Losses() + 1, std::memory_order_relaxed); }
  const std::string& Name() const { return mName; }
  void SetName(const std::string& ParaValue) { mName = ParaValue; }
  void* Association() const { return mAssociation; }
  void SetAssociation(void* ParaValue) { mAssociation = ParaValue; }
  std::int32_t ParallelExecutionCount() const { return mParallelExecutionCount; }
  void SetParallelExecutionCount(std::int32_t ParaValue) { mParallelExecutionCount = ParaValue; }

  // Clears the score and the round tallies.
  void ClearScores();
  void ClearPSpace();
  bool IsAlive() const { return mProcessQueue.Processes() > 0; }

 private:
  TinstructionArray mInstruction;
  std::int32_t mInstructionStart = 0;
  TSimulatorProcessQueue mProcessQueue;
  TPSpaceArray mPSpace;
  std::atomic<std::int32_t> mScore{0};
  std::string mName;
  void* mAssociation = nullptr;  // not owned; stored for the caller
  std::int32_t mParallelExecutionCount = 0;
  std::atomic<std::int32_t> mWins{0};
  std::atomic<std::int32_t> mTies{0};
  std::atomic<std::int32_t> mLosses{0};
};

// The warriors of the running battle: references into the roster.
using TsimulatorWarriorArray = std::vector<TSimulatorWarrior*>;

class TSimulatorBattle {
 public:
  TSimulatorBattleType BattleType() const { return mBattleType; }
  void SetBattleType(TSimulatorBattleType ParaValue) { mBattleType = ParaValue; }
  std::int32_t WarriorCount() const { return mWarriorCount; }
  // Slots beyond the array read as null; writes there are ignored.
  TSimulatorWarrior* GetWarrior(int ParaIndex) const;
  void SetWarrior(int ParaIndex, std::unique_ptr<TSimulatorWarrior> ParaWarrior);
  // Slots, in use or spare.
  int SlotCount() const { return static_cast<int>(mWarrior.size()); }

  void Reset() { mWarriorCount = 0; }
  TSimulatorWarrior& AddWarrior(const TsimulatorSettings& ParaSettings);
  void DeleteWarrior(int ParaIndex);
  void ClearScores();

 private:
  TSimulatorBattleType mBattleType = sbt_duel;
  std::vector<std::unique_ptr<TSimulatorWarrior>> mWarrior;
  std::int32_t mWarriorCount = 0;
};

}  // namespace halvorn
