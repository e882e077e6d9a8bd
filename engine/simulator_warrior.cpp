/*
 * Resizes a warrior's code and P-space, clears its tallies, and keeps the roster. In the roster
 * the first mWarriorCount slots are in use and those behind them are spare: a reset only sets the
 * count to zero, and AddWarrior then hands the same objects out again.
 */
#include "engine/simulator_warrior.h"

#include <algorithm>

namespace halvorn {

void TSimulatorWarrior::SetSize(int ParaValue) {
  // A negative size would turn into a huge unsigned one in the cast.
  if (ParaValue < 0) ParaValue = 0;
  if (ParaValue != Size()) mInstruction.resize(static_cast<std::size_t>(ParaValue), Tinstruction{0, 0, 0});
}

void TSimulatorWarrior::SetPSpaceSize(int ParaValue) {
  if (ParaValue < 0) ParaValue = 0;
  if (ParaValue != PSpaceSize()) mPSpace.resize(static_cast<std::size_t>(ParaValue), 0);
}

void TSimulatorWarrior::ClearScores() {
  SetScore(0);
  // Relaxed stores leave the counters independent: a concurrent reader may see some cleared and
  // others not yet.
  mWins.store(0, std::memory_order_relaxed);
  mTies.store(0, std::memory_order_relaxed);
  mLosses.store(0, std::memory_order_relaxed);
}

void TSimulatorWarrior::ClearPSpace() { std::fill(mPSpace.begin(), mPSpace.end(), std::int16_t(0)); }

// Spare slots are returned too; the roster keeps ownership.
TSimulatorWarrior* TSimulatorBattle::GetWarrior(int ParaIndex) const {
  if (ParaIndex < 0 || ParaIndex >= SlotCount()) return nullptr;
  return mWarrior[static_cast<std::size_t>(ParaIndex)].get();
}

void TSimulatorBattle::SetWarrior(int ParaIndex, std::unique_ptr<TSimulatorWarrior> ParaWarrior) {
  if (ParaIndex < 0 || ParaIndex >= SlotCount() || !ParaWarrior) return;
  // Destroys the slot's previous warrior, so pointers to it end here; the count stays as it was.
  mWarrior[static_cast<std::size_t>(ParaIndex)] = std::move(ParaWarrior);
}

TSimulatorWarrior& TSimulatorBattle::AddWarrior(const TsimulatorSettings& ParaSettings) {
  // Only a roster without a spare slot grows. A reused warrior comes back as it was left.
  if (SlotCount() < mWarriorCount + 1) {
    auto warrior = std::make_unique<TSimulatorWarrior>();
    warrior->ProcessQueue().SetMaxProcesses(ParaSettings.MaxProcesses());
    warrior->SetPSpaceSize(ParaSettings.PSpaceSize());
    mWarrior.push_back(std::move(warrior));
  }
  return *mWarrior[static_cast<std::size_t>(mWarriorCount++)];
}

void TSimulatorBattle::DeleteWarrior(int ParaIndex) {
  if (ParaIndex < 0 || ParaIndex >= mWarriorCount) return;
  mWarrior.erase(mWarrior.begin() + ParaIndex);
  --mWarriorCount;
  // Drops the spares as well: with 3 of 5 slots in use, the erase leaves 4 and this leaves 2.
  mWarrior.resize(static_cast<std::size_t>(mWarriorCount));
}

void TSimulatorBattle::ClearScores() {
  for (int i = 0; i < mWarriorCount; ++i) mWarrior[static_cast<std::size_t>(i)]->ClearScores();
}

}  // namespace halvorn
