// Who killed whom in the runner's results: a warrior's losses by cause and a round's
// deaths, as JSON and as text.
#pragma once

#include <ostream>
#include <string>

#include "cli/battle_runner.h"

namespace halvorn::cli {

// {"opponent_written": N, "self_written": N, "unwritten": N, "division_by_zero": N}
void PrintLossCausesJson(std::ostream& ParaOut, const TLossCauses& ParaLost);
// {"warrior": W, "cycle": C, "cell": X, "instruction": "DAT.F #0, #3825", "cause": ...,
//  "cell_origin": "written"|"loaded"|"empty", "writer": {...} | "loaded_by": W}
void PrintDeathJson(std::ostream& ParaOut, const TDeathReport& ParaDeath);
// {"out_of_cycles": B, "deaths": [...]}
void PrintRoundDeathsJson(std::ostream& ParaOut, const TRoundDeaths& ParaRound);
// "3 to cells the opponent wrote, 1 to its own, 0 to unwritten cells, 0 to division by zero"
std::string LossCausesText(const TLossCauses& ParaLost);

}  // namespace halvorn::cli
