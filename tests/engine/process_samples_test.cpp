// The process counts the simulator thread publishes at full speed: the ring a
// reader on another thread takes them from, and what a battle puts in it.
#include "engine/process_samples.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "battle_test_support.h"
#include "engine/simulator.h"

namespace halvorn {
namespace {

using namespace halvorn::test;

TEST(ProcessSampleRing, AReaderGetsWholeSamplesOnlyWhileTheRingHoldsThem) {
  TProcessSampleRing ring;
  EXPECT_EQ(ring.Published(), 0u);
  std::vector<std::int32_t> counts(MaxBattleWarriorCount, -1);
  TProcessSample sample;
  EXPECT_FALSE(ring.Read(0, sample, counts.data())) << "nothing published yet";
  const std::uint64_t total = TProcessSampleRing::Capacity + 5;
  for (std::uint64_t n = 0; n < total; ++n)
    ring.Publish(static_cast<std::int64_t>(n / 10), static_cast<std::int32_t>(n), 3,
                 [n](int ParaWarrior) { return static_cast<std::int32_t>(n) * 3 + ParaWarrior; });
  EXPECT_EQ(ring.Published(), total);
  // The oldest five were written over.
  EXPECT_FALSE(ring.Read(4, sample, counts.data()));
  EXPECT_FALSE(ring.Read(total, sample, counts.data()));
  for (const std::uint64_t n : {std::uint64_t{5}, total - 1}) {
    ASSERT_TRUE(ring.Read(n, sample, counts.data())) << n;
    EXPECT_EQ(sample.mRound, static_cast<std::int64_t>(n / 10));
    EXPECT_EQ(sample.mCycle, static_cast<std::int32_t>(n));
    ASSERT_EQ(sample.mWarriorCount, 3);
    for (int w = 0; w < 3; ++w) EXPECT_EQ(counts[static_cast<std::size_t>(w)], static_cast<std::int32_t>(n) * 3 + w);
  }
  // A roster beyond the picture's warriors is cut to them.
  ring.Publish(1, 1, MaxBattleWarriorCount + 10, [](int) { return 1; });
  ASSERT_TRUE(ring.Read(total, sample, counts.data()));
  EXPECT_EQ(sample.mWarriorCount, MaxBattleWarriorCount);
}

// A reader racing the writer never takes a sample half written over: every field
// of a sample it accepts belongs to the same one.
TEST(ProcessSampleRing, AReaderRacingTheWriterGetsNoTornSample) {
  TProcessSampleRing ring;
  constexpr int Samples = 200000;
  constexpr int Warriors = 8;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int n = 0; n < Samples; ++n) ring.Publish(n, n, Warriors, [n](int ParaWarrior) { return n + ParaWarrior; });
    done.store(true);
  });
  std::vector<std::int32_t> counts(MaxBattleWarriorCount);
  std::int64_t accepted = 0;
  std::int64_t torn = 0;
  std::uint64_t read = 0;
  for (bool last = false; !last;) {
    last = done.load();
    const std::uint64_t published = ring.Published();
    if (published - read > TProcessSampleRing::Capacity) read = published - TProcessSampleRing::Capacity;
    TProcessSample sample;
    for (; read < published; ++read) {
      if (!ring.Read(read, sample, counts.data())) continue;
      ++accepted;
      bool whole = sample.mRound == static_cast<std::int64_t>(read) && sample.mCycle == static_cast<std::int32_t>(read) &&
                   sample.mWarriorCount == Warriors;
      for (int w = 0; w < Warriors; ++w) whole = whole && counts[static_cast<std::size_t>(w)] == sample.mCycle + w;
      torn += whole ? 0 : 1;
    }
  }
  writer.join();
  EXPECT_EQ(torn, 0);
  // The last sample stays readable once the writer is done.
  EXPECT_GT(accepted, 0);
}

// What a battle at full speed publishes: each round from the state before its
// first cycle to the end of its last, with the processes the rules leave.
TEST(ProcessSampleRing, AFullSpeedBattlePublishesEachRoundFromItsStartToItsEnd) {
  const TWarriorCode loop{{Loop(1)}};
  const TWarriorCode dies{{Die(2)}};
  struct TCase {
    const char* mName;
    TSimulatorBattleType mType;
    std::vector<TWarriorCode> mWarriors;
    int mCycles;
    std::int32_t mLastCycle;
    std::vector<std::int32_t> mLast;  // by battle index
  };
  const TCase cases[] = {
      // Two loops tie: the round runs every cycle, one process each throughout.
      {"duel of two loops", sbt_duel, {loop, loop}, 3000, 3000, {1, 1}},
      // The second warrior's DAT ends it in the first cycle.
      {"duel against a DAT", sbt_duel, {loop, dies}, 3000, 1, {1, 0}},
      // Three at once, by the multi loop; the DAT dies, the two loops tie.
      {"multi of three", sbt_multi, {loop, loop, dies}, 3000, 3000, {1, 1, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    TsimulatorSettings settings;
    settings.SetBattleType(c.mType);
    settings.SetMaxRounds(2);
    settings.SetMaxCycles(c.mCycles);
    TSimulator simulator(settings);
    simulator.CycleThrottle().SetEnabled(false);
    FillRoster(simulator.Battle(), settings, c.mWarriors);
    const std::uint64_t before = simulator.ProcessSamples().Published();
    simulator.Start();
    simulator.WaitForDone();
    const std::uint64_t after = simulator.ProcessSamples().Published();
    ASSERT_LE(after - before, TProcessSampleRing::Capacity);
    const auto warriors = static_cast<int>(c.mLast.size());
    // By round: the samples in the order published.
    std::vector<std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>>> rounds;
    std::int64_t round = -1;
    std::vector<std::int32_t> counts(MaxBattleWarriorCount);
    for (std::uint64_t n = before; n < after; ++n) {
      TProcessSample sample;
      ASSERT_TRUE(simulator.ProcessSamples().Read(n, sample, counts.data()));
      ASSERT_EQ(sample.mWarriorCount, warriors);
      if (sample.mRound != round) {
        EXPECT_GT(sample.mRound, round);
        round = sample.mRound;
        rounds.emplace_back();
      }
      rounds.back().emplace_back(sample.mCycle, std::vector<std::int32_t>(counts.begin(), counts.begin() + warriors));
    }
    EXPECT_EQ(round, simulator.RoundSerial());
    ASSERT_EQ(rounds.size(), 2u);
    for (const auto& samples : rounds) {
      ASSERT_GE(samples.size(), 2u);
      EXPECT_EQ(samples.front().first, 0);
      EXPECT_EQ(samples.front().second, std::vector<std::int32_t>(c.mLast.size(), 1));
      EXPECT_EQ(samples.back().first, c.mLastCycle);
      EXPECT_EQ(samples.back().second, c.mLast);
      for (std::size_t s = 1; s < samples.size(); ++s) EXPECT_GE(samples[s].first, samples[s - 1].first);
    }
  }
}

}  // namespace
}  // namespace halvorn
