// A trace replayed by a small checker: starting from the core the round loaded, each
// step's instruction must be the one its cell holds, each written cell must hold the
// old contents the trace names before it takes the new ones, and the replay must end
// with the core the round left.
#include "cli/trace.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace halvorn::cli {
namespace {

// The braces fill A, B and the packed opcode, modifier and mode word in that order. A missing key
// makes at() throw, so a malformed trace line fails the test instead of reading as zero.
Tinstruction FromJson(const nlohmann::json& ParaInstruction) {
  return {ParaInstruction.at("a").get<std::int16_t>(), ParaInstruction.at("b").get<std::int16_t>(),
          ParaInstruction.at("word").get<std::uint16_t>()};
}

// Replays the trace; the core it ends with.
TinstructionArray Replay(const std::string& ParaTrace, int& ParaSteps) {
  std::istringstream in(ParaTrace);
  std::string line;
  EXPECT_TRUE(std::getline(in, line));
  const nlohmann::json header = nlohmann::json::parse(line);
  // Cells the header doesn't list stay EmptyCell. If it left out a loaded cell, the first step
  // that runs or overwrites that cell, or the final core comparison, would show it.
  TinstructionArray core(header.at("core_size").get<std::size_t>(), EmptyCell);
  for (const auto& cell : header.at("cells")) core.at(cell.at("cell").get<std::size_t>()) = FromJson(cell.at("instruction"));
  ParaSteps = 0;
  while (std::getline(in, line)) {
    const nlohmann::json step = nlohmann::json::parse(line);
    const auto pc = step.at("pc").get<std::size_t>();
    // Compared before the writes are applied, because a step may overwrite the very cell it
    // executes.
    EXPECT_EQ(core.at(pc), FromJson(step.at("instruction"))) << "step " << ParaSteps << ": " << line;
    for (const auto& write : step.at("writes")) {
      // A reference into the core, so writes take effect one by one: when a step writes a cell
      // twice, the second "old" must equal the first "new". A mismatch is reported, but the replay
      // still goes on with the new value.
      Tinstruction& cell = core.at(write.at("cell").get<std::size_t>());
      EXPECT_EQ(cell, FromJson(write.at("old"))) << "step " << ParaSteps << ": " << line;
      cell = FromJson(write.at("new"));
    }
    ++ParaSteps;
  }
  return core;
}

// Operands pass through WarpAround with the core size, so callers can write backward offsets such
// as -2.
Tinstruction Cell(unsigned Code, unsigned Modifier, unsigned ModeA, int A, unsigned ModeB, int B, int CoreSize) {
  Tinstruction cell{};
  cell.xSet(Code, Modifier, ModeA, WarpAround(A, CoreSize), ModeB, WarpAround(B, CoreSize));
  return cell;
}

TEST(TraceTest, ReplayingATraceReproducesTheFinalCore) {
  const int coreSize = 800;
  TBattlePlan plan;
  plan.mSettings.SetCoreSize(coreSize);
  plan.mSettings.SetMaxCycles(2000);
  plan.mSettings.SetMaxProcesses(64);
  plan.mSettings.SetMaxWarriorSize(20);
  plan.mSettings.SetMinDistance(20);
  plan.mSettings.SetPSpaceSize(50);
  plan.mSettings.SetMaxRounds(3);
  plan.mSettings.SetBattleType(sbt_multi);
  plan.mSeed = 11;

  // A dwarf, and an imp that a split also sends on; then random warriors, whose
  // operands change their intermediate cells in every way.
  TBattleWarrior dwarf;
  // ADD raises the DAT's B field by 4, MOV copies the DAT to where that field points, and JMP goes
  // back to the ADD. The DAT is cell 3, so the first copy lands on 3 + 4 = 7, the next on 11.
  dwarf.mCode = {Cell(op_add, mod_ab, am_immediate, 4, am_direct, 3, coreSize),
                 Cell(op_mov, mod_i, am_direct, 2, am_b_indirect, 2, coreSize),
                 Cell(op_jmp, mod_b, am_direct, -2, am_direct, 0, coreSize),
                 Cell(op_dat, mod_f, am_immediate, 0, am_immediate, 0, coreSize)};
  TBattleWarrior imp;
  // SPL leaves one process on the DJN and starts another on the MOV two cells on. The DJN jumps to
  // itself, and its predecrement operand also changes an intermediate cell on each pass.
  imp.mCode = {Cell(op_spl, mod_b, am_direct, 2, am_direct, 0, coreSize),
               Cell(op_djn, mod_b, am_direct, 0, am_b_predecrement, 5, coreSize),
               Cell(op_mov, mod_i, am_direct, 0, am_direct, 1, coreSize)};
  std::vector<std::vector<TBattleWarrior>> battles = {{dwarf, imp}};
  std::mt19937 random(20261218);
  for (int b = 0; b < 6; ++b) {
    std::vector<TBattleWarrior> warriors(2);
    // Twelve cells stay under the maximum size of 20. Operands run from -20 to 19, so the warriors
    // often read and change their own code and its surroundings.
    for (TBattleWarrior& warrior : warriors)
      for (int i = 0; i < 12; ++i)
        warrior.mCode.push_back(Cell(static_cast<unsigned>(random() % InstructionCodeCountDefined),
                                     static_cast<unsigned>(random() % (mod_i + 1)), static_cast<unsigned>(random() % 8),
                                     static_cast<int>(random() % 40) - 20, static_cast<unsigned>(random() % 8),
                                     static_cast<int>(random() % 40) - 20, coreSize));
    battles.push_back(warriors);
  }
  for (std::size_t b = 0; b < battles.size(); ++b) {
    for (int round = 1; round <= 3; ++round) {
      SCOPED_TRACE("battle " + std::to_string(b) + ", round " + std::to_string(round));
      std::ostringstream out;
      // Fresh for each round, since a trace starts from the core that its own round loaded.
      TinstructionArray finalCore;
      TTraceRange range;
      range.mRound = round;
      ASSERT_TRUE(WriteTrace(plan, battles[b], range, out, &finalCore));
      int steps = 0;
      EXPECT_EQ(Replay(out.str(), steps), finalCore);
      // Without steps, the header's core could equal the final core and the comparison above would
      // prove nothing.
      EXPECT_GT(steps, 0);
    }
  }
}

TEST(TraceTest, CyclesOutsideTheRangeAreLeftOut) {
  TBattlePlan plan;
  plan.mSettings.SetCoreSize(800);
  plan.mSettings.SetMaxCycles(100);
  plan.mSettings.SetMaxRounds(1);
  plan.mSettings.SetMaxWarriorSize(20);
  plan.mSettings.SetMinDistance(20);
  plan.mSettings.SetBattleType(sbt_multi);
  TBattleWarrior loop;
  // A jump to itself never dies, so both warriors still step in each cycle of the range.
  loop.mCode = {Cell(op_jmp, mod_b, am_direct, 0, am_direct, 0, 800)};
  std::ostringstream out;
  TTraceRange range;
  ASSERT_TRUE(ParseCycleRange("3..5", range));
  ASSERT_TRUE(WriteTrace(plan, {loop, loop}, range, out));
  std::istringstream in(out.str());
  std::string line;
  // Skips the header line, which is not a step.
  std::getline(in, line);
  std::vector<int> cycles;
  while (std::getline(in, line)) cycles.push_back(nlohmann::json::parse(line).at("cycle").get<int>());
  // Two warriors, one step each in cycles 3, 4 and 5.
  EXPECT_EQ(cycles, (std::vector<int>{3, 3, 4, 4, 5, 5}));
  // In turn: reversed bounds, a start below cycle 1, no dots, no numbers, no end, no start.
  for (const char* wrong : {"5..3", "0..2", "3", "a..b", "3..", "..5"}) EXPECT_FALSE(ParseCycleRange(wrong, range)) << wrong;
}

}  // namespace
}  // namespace halvorn::cli
