// The text and JSON forms of a battle's result.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "cli/battle_runner.h"
#include "cli/options.h"

namespace halvorn::cli {

void PrintTable(std::ostream& ParaOut, const std::vector<TBattleWarrior>& ParaWarriors,
                const TBattleResult& ParaResult);

void PrintJson(std::ostream& ParaOut, const BattleOptions& ParaOptions, std::uint64_t ParaSeed,
               const std::vector<TBattleWarrior>& ParaWarriors, const TBattleResult& ParaResult);

}  // namespace halvorn::cli
