/*
 * Checks the state one warrior holds and the battle that hands warriors out. A battle returns
 * references to objects it keeps, so the tests compare addresses to tell a reused warrior from a
 * new one. What a reused warrior held before, such as its P-space, is still there after a reset.
 */
#include "engine/simulator_warrior.h"

#include <gtest/gtest.h>

namespace halvorn {
namespace {

TEST(SimulatorWarrior, SizeKeepsCellsAndZeroFillsNewOnes) {
  TSimulatorWarrior warrior;
  EXPECT_FALSE(warrior.IsAlive());
  warrior.SetSize(2);
  warrior.Instruction()[0] = {1, 2, 3};
  warrior.Instruction()[1] = {4, 5, 6};
  // Setting the size it already has must not wipe the cells; only growth adds zeroed ones.
  warrior.SetSize(2);
  EXPECT_EQ(warrior.Instruction()[1], (Tinstruction{4, 5, 6}));
  warrior.SetSize(4);
  EXPECT_EQ(warrior.Instruction()[0], (Tinstruction{1, 2, 3}));
  EXPECT_EQ(warrior.Instruction()[3], (Tinstruction{0, 0, 0}));
}

TEST(SimulatorWarrior, ClearScoresAlsoClearsTheRoundTallies) {
  TSimulatorWarrior warrior;
  warrior.AddScore(7);
  warrior.AddWin();
  warrior.AddTie();
  warrior.AddLoss();
  warrior.ClearScores();
  // One sum covers the four counters, because none of them is driven below zero here.
  EXPECT_EQ(warrior.Score() + warrior.Wins() + warrior.Ties() + warrior.Losses(), 0);
}

TEST(SimulatorBattle, NewWarriorsAreSizedFromTheSettings) {
  TsimulatorSettings settings;
  TSimulatorBattle battle;
  TSimulatorWarrior& warrior = battle.AddWarrior(settings);
  EXPECT_EQ(warrior.ProcessQueue().MaxProcesses(), 8000);
  ASSERT_EQ(warrior.PSpaceSize(), 500);
  for (std::int16_t cell : warrior.PSpace()) EXPECT_EQ(cell, 0);
  EXPECT_FALSE(warrior.IsAlive());
}

TEST(SimulatorBattle, ResetKeepsTheWarriorObjectsForReuse) {
  TsimulatorSettings settings;
  TSimulatorBattle battle;
  TSimulatorWarrior* first[3];
  for (auto& w : first) w = &battle.AddWarrior(settings);
  first[0]->PSpace()[3] = 9;
  battle.Reset();
  EXPECT_EQ(&battle.AddWarrior(settings), first[0]);
  EXPECT_EQ(&battle.AddWarrior(settings), first[1]);
  // Two warriors are in the battle again, while the third object still waits in its slot.
  EXPECT_EQ(battle.WarriorCount(), 2);
  EXPECT_EQ(battle.SlotCount(), 3);
  EXPECT_EQ(first[0]->PSpace()[3], 9);
}

TEST(SimulatorBattle, DeleteWarriorMovesTheRestDown) {
  TsimulatorSettings settings;
  TSimulatorBattle battle;
  TSimulatorWarrior* w[3];
  for (auto& x : w) x = &battle.AddWarrior(settings);
  // An index outside 0 to 2 is ignored, so the count stays 3.
  battle.DeleteWarrior(-1);
  battle.DeleteWarrior(3);
  EXPECT_EQ(battle.WarriorCount(), 3);
  battle.DeleteWarrior(0);
  EXPECT_EQ(battle.WarriorCount(), 2);
  EXPECT_EQ(battle.GetWarrior(0), w[1]);
  EXPECT_EQ(battle.GetWarrior(1), w[2]);
  EXPECT_EQ(battle.GetWarrior(2), nullptr);
}

TEST(SimulatorBattle, ClearScoresTouchesOnlyTheRoster) {
  TsimulatorSettings settings;
  TSimulatorBattle battle;
  TSimulatorWarrior& a = battle.AddWarrior(settings);
  TSimulatorWarrior& spare = battle.AddWarrior(settings);
  a.SetScore(4);
  spare.SetScore(5);
  // After the reset one warrior is added again: the first object returns to the roster and the
  // second stays a spare slot.
  battle.Reset();
  battle.AddWarrior(settings);
  battle.ClearScores();
  EXPECT_EQ(a.Score(), 0);
  EXPECT_EQ(spare.Score(), 5);
}

}  // namespace
}  // namespace halvorn
