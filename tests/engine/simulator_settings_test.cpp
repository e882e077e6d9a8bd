/*
 * Checks the battle settings' defaults, derived fields, copying, and binary record. Setting the
 * core size rederives the P-space size, so the order of setter calls matters, while loading keeps
 * stored values without deriving them. The record tests pass bytes from SaveToStream through
 * string streams into LoadFromStream on a second object.
 */
#include "engine/simulator_settings.h"

#include <gtest/gtest.h>

#include <sstream>

namespace halvorn {
namespace {

TEST(SimulatorSettings, Defaults) {
  TsimulatorSettings s;
  EXPECT_EQ(s.CoreSize(), 8000);
  EXPECT_EQ(s.PSpaceSize(), 500);
  EXPECT_EQ(s.MaxWarriorSize(), 100);
  EXPECT_EQ(s.MaxWarriorCount(), 40);
  EXPECT_EQ(s.MaxProcesses(), 8000);
  EXPECT_EQ(s.MaxCycles(), 80000);
  EXPECT_EQ(s.MaxRounds(), 100);
  EXPECT_EQ(s.MinDistance(), 100);
  EXPECT_TRUE(s.PSpaceEnabled());
  EXPECT_EQ(s.BattleType(), sbt_duel);
  EXPECT_EQ(s.ScoringType(), sst_wins_plus_ties);
  EXPECT_EQ(s.InstructionSet().InstructionSetType(), rist_standard_88);
  EXPECT_EQ(s.InstructionSet().InstructionCodeCount(), 11);
}

// Settings start on one shared standard set: a change must reach only the settings it
// was made through, and copies must carry it, both ways of copying.
TEST(SimulatorSettings, InstructionSetChangesStayWithTheirSettings) {
  TsimulatorSettings original;
  TsimulatorSettings changed;
  changed.InstructionSet().SetInstructionSetType(rist_standard_94);
  const TsimulatorSettings constructed(changed);
  TsimulatorSettings assigned;
  // Held across the assignment: the copy must go into the set the object already owns, so that
  // references taken earlier stay valid.
  TredcodeInstructionSet& own = assigned.InstructionSet();
  assigned = changed;
  EXPECT_EQ(&assigned.InstructionSet(), &own);
  for (const TsimulatorSettings* s : std::initializer_list<const TsimulatorSettings*>{&changed, &constructed, &assigned})
    EXPECT_EQ(s->InstructionSet().InstructionCodeCount(), 18);
  assigned.InstructionSet().SetInstructionSetType(rist_standard_88);
  EXPECT_EQ(assigned.InstructionSet().InstructionCodeCount(), 11);
  EXPECT_EQ(changed.InstructionSet().InstructionCodeCount(), 18);
  // The untouched original brings back 11 codes; constructed, copied from changed earlier, must
  // keep the 94 set.
  changed = original;
  EXPECT_EQ(changed.InstructionSet().InstructionCodeCount(), 11);
  EXPECT_EQ(TsimulatorSettings().InstructionSet().InstructionSetType(), rist_standard_88);
  EXPECT_EQ(constructed.InstructionSet().InstructionSetType(), rist_standard_94);
}

TEST(SimulatorSettings, DerivedValues) {
  struct Row { int coreSize, maxWarriorSize, pspace, maxCount; };
  // The P-space size is a sixteenth of the core size, rounded down: 55 gives 3. The counts fit
  // coreSize / (2 * maxWarriorSize - 1), also rounded down: 800 / 39 gives 20 and 55 / 199 gives
  // 0.
  for (const Row& r : {Row{8001, 100, 500, 40}, Row{55, 100, 3, 0}, Row{800, 20, 50, 20},
                       Row{8000, 1, 500, 8000}}) {
    TsimulatorSettings s;
    s.SetCoreSize(r.coreSize);
    s.SetMaxWarriorSize(r.maxWarriorSize);
    EXPECT_EQ(s.PSpaceSize(), r.pspace) << r.coreSize;
    EXPECT_EQ(s.MaxWarriorCount(), r.maxCount) << r.coreSize << "/" << r.maxWarriorSize;
  }
  TsimulatorSettings s;
  s.SetMaxWarriorSize(0);
  EXPECT_EQ(s.MaxWarriorCount(), 40);
  s.SetPSpaceSize(7);
  EXPECT_EQ(s.CoreSize(), 8000);
  // Setting the core size to the value it already has still rederives the P-space size, replacing
  // the 7.
  s.SetCoreSize(8000);
  EXPECT_EQ(s.PSpaceSize(), 500);
}

TEST(SimulatorSettings, RecordOfTheDefaults) {
  TsimulatorSettings s;
  std::ostringstream out;
  ASSERT_TRUE(s.SaveToStream(out));
  const std::string bytes = out.str();
  ASSERT_EQ(bytes.size(), 35u);
  // After the first byte come four-byte little-endian integers: 40 1F 00 00 is 0x1F40, or 8000,
  // then 500, 100 and 40.
  const unsigned char head[] = {0x01, 0x40, 0x1F, 0x00, 0x00, 0xF4, 0x01, 0x00, 0x00,
                                0x64, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00};
  for (std::size_t i = 0; i < sizeof head; ++i)
    EXPECT_EQ(static_cast<unsigned char>(bytes[i]), head[i]) << "byte " << i;
  EXPECT_EQ(bytes[33], 0);
  EXPECT_EQ(bytes[34], 1);

  TsimulatorSettings back;
  back.SetCoreSize(800);
  back.SetScoringType(sst_survivors);
  std::istringstream in(bytes);
  ASSERT_TRUE(back.LoadFromStream(in));
  EXPECT_EQ(back.CoreSize(), 8000);
  EXPECT_EQ(back.ScoringType(), sst_wins_plus_ties);
}

TEST(SimulatorSettings, LoadTakesFieldsAsTheyStand) {
  TsimulatorSettings source;
  // Must precede SetPSpaceSize, since setting the core size would replace 33 with 800 / 16 = 50.
  source.SetCoreSize(800);
  source.SetPSpaceSize(33);  // not the derived value: the record keeps it
  std::ostringstream out;
  ASSERT_TRUE(source.SaveToStream(out));
  TsimulatorSettings s;
  std::istringstream in(out.str());
  ASSERT_TRUE(s.LoadFromStream(in));
  EXPECT_EQ(s.PSpaceSize(), 33);
}

TEST(SimulatorSettings, ShortRecordLoadsAPrefix) {
  TsimulatorSettings source;
  source.SetCoreSize(800);
  source.SetMaxWarriorSize(20);
  source.SetMaxCycles(8000);
  std::ostringstream out;
  ASSERT_TRUE(source.SaveToStream(out));

  TsimulatorSettings s;
  // The cut keeps the first byte and four four-byte fields. Loading reports failure yet keeps the
  // fields it read, while the cycle limit stays at its default 80000 instead of the source's 8000.
  std::istringstream in(out.str().substr(0, 17));
  EXPECT_FALSE(s.LoadFromStream(in));
  EXPECT_EQ(s.CoreSize(), 800);
  EXPECT_EQ(s.PSpaceSize(), 50);
  EXPECT_EQ(s.MaxWarriorSize(), 20);
  EXPECT_EQ(s.MaxWarriorCount(), 20);
  EXPECT_EQ(s.MaxProcesses(), 8000);
  EXPECT_EQ(s.MaxCycles(), 80000);
}

}  // namespace
}  // namespace halvorn
