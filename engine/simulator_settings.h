// The configuration of a battle: core and P-space size, limits on warriors,
// processes, cycles and rounds, the battle type and the scoring rule.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>

#include "engine/instruction_set.h"

namespace halvorn {

enum TSimulatorBattleType : std::uint8_t { sbt_duel = 0, sbt_multi = 1 };
enum TSimulatorScoringType : std::uint8_t {
  sst_wins_only = 0,
  sst_wins_plus_ties = 1,
  sst_survivors = 2
};

// The range of core sizes the executor supports: the sum of two addresses must
// fit in 16 bits, and LDP/STP need a P-space and loaded values that are addresses.
constexpr int MinCoreSize = 32;
constexpr int MaxCoreSize = 16384;

class TsimulatorSettings {
 public:
  TsimulatorSettings();
  virtual ~TsimulatorSettings() = default;
  TsimulatorSettings(const TsimulatorSettings& other);
  TsimulatorSettings& operator=(const TsimulatorSettings& other);

  bool PSpaceEnabled() const { return mPSpaceEnabled; }
  void SetPSpaceEnabled(bool v) { mPSpaceEnabled = v; }
  int CoreSize() const { return mCoreSize; }
  void SetCoreSize(int ParaValue);
  int PSpaceSize() const { return mPSpaceSize; }
  void SetPSpaceSize(int v) { mPSpaceSize = v; }
  int MaxWarriorSize() const { return mMaxWarriorSize; }
  void SetMaxWarriorSize(int ParaValue);
  int MaxWarriorCount() const { return mMaxWarriorCount; }
  int MaxProcesses() const { return mMaxProcesses; }
  void SetMaxProcesses(int v) { mMaxProcesses = v; }
  int MaxCycles() const { return mMaxCycles; }
  void SetMaxCycles(int v) { mMaxCycles = v; }
  int MaxRounds() const { return mMaxRounds; }
  void SetMaxRounds(int v) { mMaxRounds = v; }
  int MinDistance() const { return mMinDistance; }
  void SetMinDistance(int v) { mMinDistance = v; }
  TSimulatorBattleType BattleType() const { return mBattleType; }
  void SetBattleType(TSimulatorBattleType v) { mBattleType = v; }
  TSimulatorScoringType ScoringType() const { return mScoringType; }
  void SetScoringType(TSimulatorScoringType v) { mScoringType = v; }
  // Settings share the standard set until the non-const accessor gives them a copy of
  // their own to change: a run that never changes the set neither builds nor copies
  // its 40 KB for each settings object.
  TredcodeInstructionSet& InstructionSet();
  const TredcodeInstructionSet& InstructionSet() const {
    return mInstructionSet ? *mInstructionSet : StandardInstructionSet();
  }

  // The 35-byte settings record; true only when every field moved whole.
  virtual bool SaveToStream(std::ostream& ParaStream) const;
  virtual bool LoadFromStream(std::istream& ParaStream);

 private:
  void UpdateMaxWarriorCount();
  static const TredcodeInstructionSet& StandardInstructionSet();

  bool mPSpaceEnabled;
  std::int32_t mCoreSize;
  std::int32_t mPSpaceSize;
  std::int32_t mMaxWarriorSize;
  std::int32_t mMaxWarriorCount = 0;
  std::int32_t mMaxProcesses;
  std::int32_t mMaxCycles;
  std::int32_t mMaxRounds;
  std::int32_t mMinDistance;
  TSimulatorBattleType mBattleType = sbt_duel;
  TSimulatorScoringType mScoringType;
  std::unique_ptr<TredcodeInstructionSet> mInstructionSet;  // null: the standard set
};

}  // namespace halvorn
