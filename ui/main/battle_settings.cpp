/*
 * Converts the player's battle settings between the engine's settings object, the presets and the
 * INI section, and decides whether a battle can run under them. CheckBattleSettings() is the
 * single judge: ReadBattleSettings() uses it to reject a section as a whole, and it returns the
 * text to show as the reason. The two file functions wrap the section functions, loading the INI
 * file first so that a save changes only its own section. Writing does not check the values;
 * reading does.
 */
#include "ui/main/battle_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <string>

#include "engine/battle_loop.h"
#include "sound/ini_file.h"

namespace halvorn {

namespace {

// Keys of the section "Battle", spelled as written.
const char* const KeyCoreSize = "Core Size";
const char* const KeyCycles = "Cycles";
const char* const KeyProcesses = "Processes";
const char* const KeyMaxLength = "Max Length";
const char* const KeyMinDistance = "Min Distance";
const char* const KeyRounds = "Rounds";
const char* const KeyPSpaceSize = "P-Space Size";
const char* const KeyBattleType = "Battle Type";
const char* const KeyScoring = "Scoring";

// ReadBattleSettings() casts a position in these two tables straight to the enumeration, so the
// order of the words must follow the enumerators' values.
const char* const BattleTypeWord[] = {"duel", "multi"};
const char* const ScoringWord[] = {"wins only", "wins plus ties", "survivors"};

std::string LocalPath(const QString& ParaPath) { return QFile::encodeName(ParaPath).toStdString(); }

// Gives the bare sentence; where a bound is itself another setting, the caller appends which one
// it is.
QString OutsideRange(const char* ParaWhat, int ParaValue, int ParaMinimum, int ParaMaximum) {
  return QStringLiteral("The %1 %2 must lie between %3 and %4.")
      .arg(QString::fromLatin1(ParaWhat))
      .arg(ParaValue)
      .arg(ParaMinimum)
      .arg(ParaMaximum);
}

// N is deduced from the table, so a word added there is searched without further change. Blanks
// around the text and its case are ignored: " Wins Only " gives 0. An unknown word gives -1, which
// must be tested before the cast to an enumeration.
template <std::size_t N>
int WordIndex(const std::string& ParaText, const char* const (&ParaWords)[N]) {
  const QString text = QString::fromStdString(ParaText).trimmed();
  for (std::size_t i = 0; i < N; ++i)
    if (text.compare(QLatin1String(ParaWords[i]), Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  return -1;
}

}  // namespace

TBattleSettings TBattleSettings::Defaults() {
  // The numbers come from a freshly made engine object, not from the member initialisers of
  // TBattleSettings; only the battle type is overridden.
  TsimulatorSettings engine;
  engine.SetBattleType(sbt_multi);
  return FromSimulatorSettings(engine);
}

TBattleSettings TBattleSettings::FromSimulatorSettings(const TsimulatorSettings& ParaSettings) {
  TBattleSettings settings;
  settings.mCoreSize = ParaSettings.CoreSize();
  settings.mMaxCycles = ParaSettings.MaxCycles();
  settings.mMaxProcesses = ParaSettings.MaxProcesses();
  settings.mMaxWarriorSize = ParaSettings.MaxWarriorSize();
  settings.mMinDistance = ParaSettings.MinDistance();
  settings.mMaxRounds = ParaSettings.MaxRounds();
  settings.mPSpaceSize = ParaSettings.PSpaceSize();
  settings.mBattleType = ParaSettings.BattleType();
  settings.mScoringType = ParaSettings.ScoringType();
  return settings;
}

void TBattleSettings::ApplyTo(TsimulatorSettings& ParaSettings) const {
  // The core size sets the P-space size as well, so the P-space comes after it.
  ParaSettings.SetCoreSize(mCoreSize);
  ParaSettings.SetPSpaceSize(mPSpaceSize);
  ParaSettings.SetMaxWarriorSize(mMaxWarriorSize);
  ParaSettings.SetMaxProcesses(mMaxProcesses);
  ParaSettings.SetMaxCycles(mMaxCycles);
  ParaSettings.SetMaxRounds(mMaxRounds);
  ParaSettings.SetMinDistance(mMinDistance);
  ParaSettings.SetBattleType(mBattleType);
  ParaSettings.SetScoringType(mScoringType);
}

// Goes through a temporary engine object, so the assembler's options are derived from the values
// as the engine holds them after its setters have run.
AssemblerSettings TBattleSettings::ForAssembler(int ParaWarriors) const {
  TsimulatorSettings engine;
  ApplyTo(engine);
  return AssemblerSettingsFor(engine, ParaWarriors);
}

// ParaPreset indexes the table directly, so it must be one of the enumerators. Starting from a
// copy is what keeps rounds, battle type and scoring. Tiny, for example, gives a core of 800,
// length and distance of 20 and a P-space of 800 / 16 = 50.
TBattleSettings WithPreset(const TBattleSettings& ParaSettings, TBattlePreset ParaPreset) {
  const TBattlePresetValues& preset = BattlePresets[static_cast<std::size_t>(ParaPreset)];
  TBattleSettings settings = ParaSettings;
  settings.mCoreSize = preset.mCoreSize;
  settings.mMaxCycles = preset.mMaxCycles;
  settings.mMaxProcesses = preset.mMaxProcesses;
  settings.mMaxWarriorSize = preset.mMaxWarriorSize;
  settings.mMinDistance = preset.mMaxWarriorSize;
  settings.mPSpaceSize = preset.mCoreSize / 16;
  return settings;
}

// The first problem found is the one returned, and the order matters: the core size is checked
// first because it bounds the length, distance and P-space size, and the length before the
// distance, whose lower bound it is.
QString CheckBattleSettings(const TBattleSettings& ParaSettings, int ParaWarriorCount) {
  const TBattleSettings& s = ParaSettings;
  if (s.mCoreSize < MinCoreSize || s.mCoreSize > MaxCoreSize)
    return OutsideRange("core size", s.mCoreSize, MinCoreSize, MaxCoreSize);
  // The lower bound of 1 also keeps the divisor 2 * length - 1 further down from reaching zero or
  // below.
  if (s.mMaxWarriorSize < 1 || s.mMaxWarriorSize > s.mCoreSize)
    return OutsideRange("maximum length", s.mMaxWarriorSize, 1, s.mCoreSize) +
           QStringLiteral(" (the core size)");
  // Warriors closer than their length could overlap.
  if (s.mMinDistance < s.mMaxWarriorSize || s.mMinDistance > s.mCoreSize)
    return OutsideRange("minimum distance", s.mMinDistance, s.mMaxWarriorSize, s.mCoreSize) +
           QStringLiteral(" (the maximum length and the core size)");
  if (s.mPSpaceSize < 1 || s.mPSpaceSize > s.mCoreSize)
    return OutsideRange("P-space size", s.mPSpaceSize, 1, s.mCoreSize) + QStringLiteral(" (the core size)");
  if (s.mMaxProcesses < 1 || s.mMaxProcesses > MaxProcessesLimit)
    return OutsideRange("number of processes", s.mMaxProcesses, 1, MaxProcessesLimit);
  if (s.mMaxCycles < 1 || s.mMaxCycles > MaxCyclesLimit)
    return OutsideRange("number of cycles", s.mMaxCycles, 1, MaxCyclesLimit);
  if (s.mMaxRounds < 1 || s.mMaxRounds > MaxRoundsLimit)
    return OutsideRange("number of rounds", s.mMaxRounds, 1, MaxRoundsLimit);
  if (s.mBattleType != sbt_duel && s.mBattleType != sbt_multi)
    return QStringLiteral("The battle type is unknown.");
  if (s.mScoringType != sst_wins_only && s.mScoringType != sst_wins_plus_ties &&
      s.mScoringType != sst_survivors)
    return QStringLiteral("The scoring rule is unknown.");

  // Every warrior of a round needs its own stretch of the core (see placement).
  const int perRound = s.mBattleType == sbt_duel ? 2 : std::max(2, ParaWarriorCount);
  if (perRound > MaxBattleWarriorCount)
    return QStringLiteral("A battle of %1 warriors cannot run: at most %2 can take part at once.")
        .arg(perRound)
        .arg(MaxBattleWarriorCount);
  // A placed warrior of length L rules out 2L - 1 start cells for another of that length, hence
  // the divisor. A core of 8000 with length 100 gives 8000 / 199 = 40 warriors; with length 200 it
  // gives 8000 / 399 = 20.
  const int fitting = s.mCoreSize / (2 * s.mMaxWarriorSize - 1);
  if (perRound > fitting)
    return QStringLiteral("%1 warriors do not fit: a core of %2 cells holds at most %3 warriors of up to %4 "
                          "instructions.")
        .arg(perRound)
        .arg(s.mCoreSize)
        .arg(fitting)
        .arg(s.mMaxWarriorSize);
  // A separate limit, since the distance may be far larger than the length: in a core of 8000, 16
  // warriors 500 apart need exactly 8000 and pass, while 17 need 8500 and do not. The product is
  // widened first so that it cannot overflow an int.
  if (static_cast<long long>(perRound) * s.mMinDistance > s.mCoreSize)
    return QStringLiteral("%1 warriors at least %2 cells apart do not fit in a core of %3 cells.")
        .arg(perRound)
        .arg(s.mMinDistance)
        .arg(s.mCoreSize);
  return {};
}

TBattleSettings ReadBattleSettings(const TIniFile& ParaIni) {
  const TBattleSettings defaults = TBattleSettings::Defaults();
  TBattleSettings s = defaults;
  const std::string section = BattleSettingsSection;
  // Must be read before the P-space size, whose fallback is computed from it: a core size of 800
  // without a P-space entry gives 50.
  s.mCoreSize = ParaIni.ReadInteger(section, KeyCoreSize, s.mCoreSize);
  // A file without a P-space size keeps it tied to the core size.
  s.mPSpaceSize = ParaIni.ReadInteger(section, KeyPSpaceSize, s.mCoreSize / 16);
  s.mMaxCycles = ParaIni.ReadInteger(section, KeyCycles, s.mMaxCycles);
  s.mMaxProcesses = ParaIni.ReadInteger(section, KeyProcesses, s.mMaxProcesses);
  s.mMaxWarriorSize = ParaIni.ReadInteger(section, KeyMaxLength, s.mMaxWarriorSize);
  s.mMinDistance = ParaIni.ReadInteger(section, KeyMinDistance, s.mMinDistance);
  s.mMaxRounds = ParaIni.ReadInteger(section, KeyRounds, s.mMaxRounds);
  if (const auto type = ParaIni.ReadString(section, KeyBattleType)) {
    const int index = WordIndex(*type, BattleTypeWord);
    // An unknown word leaves the default type in place instead of rejecting the section.
    if (index >= 0) s.mBattleType = static_cast<TSimulatorBattleType>(index);
  }
  if (const auto scoring = ParaIni.ReadString(section, KeyScoring)) {
    const int index = WordIndex(*scoring, ScoringWord);
    if (index >= 0) s.mScoringType = static_cast<TSimulatorScoringType>(index);
  }
  // A file edited by hand must not start the program with settings it cannot run.
  return CheckBattleSettings(s, 0).isEmpty() ? s : defaults;
}

void WriteBattleSettings(TIniFile& ParaIni, const TBattleSettings& ParaSettings) {
  const std::string section = BattleSettingsSection;
  ParaIni.WriteInteger(section, KeyCoreSize, ParaSettings.mCoreSize);
  ParaIni.WriteInteger(section, KeyCycles, ParaSettings.mMaxCycles);
  ParaIni.WriteInteger(section, KeyProcesses, ParaSettings.mMaxProcesses);
  ParaIni.WriteInteger(section, KeyMaxLength, ParaSettings.mMaxWarriorSize);
  ParaIni.WriteInteger(section, KeyMinDistance, ParaSettings.mMinDistance);
  ParaIni.WriteInteger(section, KeyRounds, ParaSettings.mMaxRounds);
  ParaIni.WriteInteger(section, KeyPSpaceSize, ParaSettings.mPSpaceSize);
  ParaIni.WriteString(section, KeyBattleType, BattleTypeWord[ParaSettings.mBattleType == sbt_duel ? 0 : 1]);
  // Keeps the index inside the three words; a value beyond them is written as the nearest one, 5
  // as "survivors".
  const int scoring = std::clamp(static_cast<int>(ParaSettings.mScoringType), 0, 2);
  ParaIni.WriteString(section, KeyScoring, ScoringWord[scoring]);
}

TBattleSettings LoadBattleSettingsFile(const QString& ParaPath) {
  TIniFile ini;
  ini.Load(LocalPath(ParaPath));  // missing or unreadable: the defaults
  return ReadBattleSettings(ini);
}

bool SaveBattleSettingsFile(const QString& ParaPath, const TBattleSettings& ParaSettings,
                            QString& ParaError) {
  TIniFile ini;
  ini.Load(LocalPath(ParaPath));  // the other sections stay
  WriteBattleSettings(ini, ParaSettings);
  const QString directory = QFileInfo(ParaPath).absolutePath();
  // mkpath() also succeeds when the folder already exists, so this fails only if it cannot be
  // made.
  if (!QDir().mkpath(directory)) {
    ParaError = QStringLiteral("Cannot create the folder \"%1\"").arg(directory);
    return false;
  }
  std::string error;
  if (!ini.Save(LocalPath(ParaPath), error)) {
    ParaError = QString::fromStdString(error);
    return false;
  }
  ParaError.clear();
  return true;
}

}  // namespace halvorn
