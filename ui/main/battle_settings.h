// The battle settings a player chooses: the values, the presets of the common
// hills, the limits a battle must respect, and their section "Battle" of the
// settings file. The engine's TsimulatorSettings and the assembler's options
// are made from them.
#pragma once

#include <QString>
#include <array>

#include "assembler/battle_settings.h"
#include "engine/simulator_settings.h"

namespace halvorn {

class TIniFile;

// Upper limits beyond the engine's own: a process queue is allocated for every
// warrior, and the round and cycle counters must not overflow.
constexpr int MaxProcessesLimit = 1000000;
constexpr int MaxCyclesLimit = 1000000000;
constexpr int MaxRoundsLimit = 1000000;

struct TBattleSettings {
  int mCoreSize = 8000;
  int mMaxCycles = 80000;
  int mMaxProcesses = 8000;
  int mMaxWarriorSize = 100;  // the maximum length of a warrior
  int mMinDistance = 100;
  int mMaxRounds = 100;
  int mPSpaceSize = 500;
  TSimulatorBattleType mBattleType = sbt_multi;
  TSimulatorScoringType mScoringType = sst_wins_plus_ties;

  // The engine's defaults with a multi battle: what the main window has always used.
  static TBattleSettings Defaults();
  static TBattleSettings FromSimulatorSettings(const TsimulatorSettings& ParaSettings);
  void ApplyTo(TsimulatorSettings& ParaSettings) const;
  // What the assembler sees for a battle of ParaWarriors warriors.
  AssemblerSettings ForAssembler(int ParaWarriors) const;

  friend bool operator==(const TBattleSettings&, const TBattleSettings&) = default;
};

// The hills' parameters; rounds, battle type and scoring stay the player's.
enum TBattlePreset : int { bp_standard_94 = 0, bp_tiny, bp_lp };
constexpr int BattlePresetCount = 3;

struct TBattlePresetValues {
  const char* mCaption;
  int mCoreSize;
  int mMaxCycles;
  int mMaxProcesses;
  int mMaxWarriorSize;  // also the minimum distance
};

constexpr std::array<TBattlePresetValues, BattlePresetCount> BattlePresets = {{
    {"Standard '94", 8000, 80000, 8000, 100},
    {"Tiny", 800, 8000, 800, 20},
    {"LP", 8000, 80000, 8, 200},
}};

// ParaSettings with the preset's core size, cycles, processes, maximum length and
// minimum distance, and a P-space of core size / 16.
TBattleSettings WithPreset(const TBattleSettings& ParaSettings, TBattlePreset ParaPreset);

// Why a battle of ParaWarriorCount listed warriors cannot run under these
// settings (a duel needs room for two, however many are listed); empty when it can.
QString CheckBattleSettings(const TBattleSettings& ParaSettings, int ParaWarriorCount);

// The section "Battle" of the settings file. Reading starts from the defaults;
// values that are missing or do not parse keep them, and settings that could not
// run a duel give the defaults as a whole.
inline constexpr const char* BattleSettingsSection = "Battle";
TBattleSettings ReadBattleSettings(const TIniFile& ParaIni);
void WriteBattleSettings(TIniFile& ParaIni, const TBattleSettings& ParaSettings);

// The same on a file, leaving its other sections as they are. Reading a missing
// or unreadable file gives the defaults; writing reports why it failed.
TBattleSettings LoadBattleSettingsFile(const QString& ParaPath);
bool SaveBattleSettingsFile(const QString& ParaPath, const TBattleSettings& ParaSettings,
                            QString& ParaError);

}  // namespace halvorn
