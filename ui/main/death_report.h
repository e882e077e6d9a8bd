// Who killed whom in the main window: a death the engine explained, as the status
// and the battle log say it, and what the window keeps to explain one.
#pragma once

// The engine's headers come before any Qt header: Qt defines "slots" as a macro.
#include "engine/cell_writers.h"
#include "engine/random_position_generator.h"
#include "engine/simulator_settings.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace halvorn {

// "Round 1, cycle 3002: Duck died at cell 101 executing DAT.F #0, #7; Stone wrote
// that cell in cycle 3001 from cell 1 with MOV.I $2, $100." Warriors are named by
// their index in the round.
QString DeathReportText(int ParaRound, const TDeathReport& ParaDeath, const std::function<QString(int)>& ParaName);
// "Round 2: the cycles ran out (80000) with 2 warriors left."
QString OutOfCyclesText(int ParaRound, int ParaCycles, int ParaAlive);

// What a battle in the window is replayed from, and which deaths the log has.
struct TDeathReportState {
  bool mKnown = false;  // a battle this window started with its own seed
  std::int64_t mBattleBefore = 0;  // the simulator's battle count before it
  std::uint32_t mSeed = 0;
  TsimulatorSettings mSettings;
  // The round whose deaths are in the log (pairing, round), and how many.
  int mPairing = 0;
  int mRound = 0;
  std::size_t mReported = 0;
  bool mOutOfCyclesReported = false;
};

}  // namespace halvorn
