/*
 * Tests a ring of sounds, each made from one simulator instruction. Value and mode of a give the
 * cosine increment, those of b the sine increment; adding a sound moves its slot's phases on by
 * frequency / 1000000 times the increment, and GetSample moves them again and averages cosine plus
 * sine over the counted slots. Increments and first steps are worked out on adding, so the tests
 * set core size and frequency beforehand. Expected values come from hand-worked numbers, from the
 * rule restated in long double, or from a second soundalizer fed differently.
 */
#include "sound/core_soundalizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace halvorn {
namespace {

Tinstruction Make(unsigned ParaCode, unsigned ParaModifier, unsigned ParaModeA, std::int16_t ParaA,
                  unsigned ParaModeB, std::int16_t ParaB) {
  Tinstruction instruction{};
  instruction.xSet(ParaCode, ParaModifier, ParaModeA, ParaA, ParaModeB, ParaB);
  return instruction;
}

// A distinct instruction per number, so slots can be told apart.
Tinstruction Numbered(int ParaNumber) {
  // Value a is the number and b its double, so Numbered(3) holds 3 and 6 and the two phases
  // advance differently. Numbers up to 16383 keep the doubled value within 16 bits.
  return Make(op_add, mod_ab, am_direct, static_cast<std::int16_t>(ParaNumber), am_immediate,
              static_cast<std::int16_t>(2 * ParaNumber));
}

TEST(CoreSoundalizer, StartsSilentWithItsDefaults) {
  TSimulatorCoreSoundalizer soundalizer;
  EXPECT_EQ(soundalizer.Frequency(), 1);
  EXPECT_EQ(soundalizer.MaxSoundCount(), 100);
  EXPECT_EQ(soundalizer.CoreSize(), 0);
  EXPECT_EQ(soundalizer.InstructionSoundCount(), 0);
  EXPECT_EQ(soundalizer.InstructionSoundIndex(), 0);
  // With no sounds counted the mix is exactly 0, not a division by zero.
  EXPECT_EQ(soundalizer.GetSample(), 0.0);
  // Slot 99 is the last of the default 100 and can be read before anything was added.
  EXPECT_EQ(soundalizer.InstructionSound(99).mCosInput, 0.0);
}

TEST(CoreSoundalizer, WorkedExample) {
  TSimulatorCoreSoundalizer soundalizer;
  soundalizer.SetCoreSize(8000);
  soundalizer.SetFrequency(800);
  // 4000 / 8000 is one half, and the factors for mode, opcode and modifier multiply to 28, which
  // gives 14 pi for the cosine. The zero in b keeps the sine increment and its phase at exactly 0.
  const Tinstruction mov = Make(op_mov, mod_i, am_direct, 4000, am_immediate, 0);
  soundalizer.AddInstruction(mov);

  const TSimulatorInstructionSound sound = soundalizer.InstructionSound(0);
  EXPECT_EQ(sound.mInstruction, mov);
  EXPECT_DOUBLE_EQ(sound.mCosIncrementation, 14 * std::numbers::pi);
  EXPECT_NEAR(sound.mCosIncrementation, 43.9823, 5e-5);
  EXPECT_EQ(sound.mSinIncrementation, 0.0);
  // The step factor is 800 / 1000000 = 0.0008, and 0.0008 * 43.9823 = 0.0351858. Adding alone has
  // already moved the phase one step from 0.
  EXPECT_NEAR(sound.mCosInput, 0.0351858, 5e-8);
  EXPECT_EQ(sound.mSinInput, 0.0);
  EXPECT_EQ(soundalizer.InstructionSoundCount(), 1);
  EXPECT_EQ(soundalizer.InstructionSoundIndex(), 1);

  const double sample = soundalizer.GetSample();
  // The slot is read again because the earlier result is a copy. GetSample has moved the phase a
  // second step, to 0.0703717, before taking the cosine; the sine part is sin(0) = 0 and the count
  // is 1, so the sample is that cosine alone.
  EXPECT_NEAR(soundalizer.InstructionSound(0).mCosInput, 0.0703717, 5e-8);
  EXPECT_NEAR(sample, 0.9975249, 5e-8);
  // 14 pi * 0.0008 radians per sample at 44100 samples per second: about 247 Hz.
  EXPECT_NEAR(sound.mCosIncrementation * 800 / 1e6 * 44100 / (2 * std::numbers::pi), 247, 0.5);
}

// A sound's step follows the frequency in force when it is added, also for an
// instruction heard before at another frequency: 0.0016 x 14 pi after the change.
TEST(CoreSoundalizer, ChangingTheFrequencyChangesTheStepOfASoundHeardBefore) {
  TSimulatorCoreSoundalizer soundalizer;
  soundalizer.SetMaxSoundCount(2);
  soundalizer.SetCoreSize(8000);
  soundalizer.SetFrequency(800);
  const Tinstruction mov = Make(op_mov, mod_i, am_direct, 4000, am_immediate, 0);
  soundalizer.AddInstruction(mov);
  EXPECT_NEAR(soundalizer.InstructionSound(0).mCosInput, 0.0351858, 5e-8);
  // The same instruction comes again, so a step remembered from its first use would give 0.0351858
  // once more instead of twice that.
  soundalizer.SetFrequency(1600);
  soundalizer.AddInstruction(mov);  // a fresh slot, from phase 0
  EXPECT_NEAR(soundalizer.InstructionSound(1).mCosInput, 0.0703717, 5e-8);
}

TEST(CoreSoundalizer, ZeroValuesInAFreshSlotGiveOneOnEverySample) {
  TSimulatorCoreSoundalizer soundalizer;
  soundalizer.SetCoreSize(8000);
  soundalizer.SetFrequency(800);
  // Zero values make both increments 0 whatever the opcode and modifier factors are. The phases
  // never leave 0, and each sample is cos(0) + sin(0) = 1 over one sound.
  soundalizer.AddInstruction(Make(op_dat, mod_f, am_direct, 0, am_direct, 0));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(soundalizer.GetSample(), 1.0);
}

TEST(CoreSoundalizer, ModesOpcodeAndModifierScaleTheIncrement) {
  // b / (N / (y + 1)) * pi * (o + 1) * (m + 1), with opcodes and modifiers beyond the tables.
  TSimulatorCoreSoundalizer soundalizer;
  soundalizer.SetCoreSize(1000);
  Tinstruction odd{};
  odd.mValueA = -250;
  odd.mValueB = 100;
  // The fields are filled directly to reach opcode and modifier 31. Mode 7 belongs to a and
  // divides the core size by 8, mode 3 belongs to b and divides it by 4: -250 / 125 = -2 and 100 /
  // 250 = 0.4, each then times pi * 32 * 32.
  odd.mCompressed = PackInstructionWord(31, 31, 7, 3);
  soundalizer.AddInstruction(odd);
  const TSimulatorInstructionSound sound = soundalizer.InstructionSound(0);
  EXPECT_DOUBLE_EQ(sound.mCosIncrementation, -250.0 / (1000.0 / 8) * std::numbers::pi * 32 * 32);
  EXPECT_DOUBLE_EQ(sound.mSinIncrementation, 100.0 / (1000.0 / 4) * std::numbers::pi * 32 * 32);
}

// Bit for bit the rule's extended-precision arithmetic, rounded after every operation
// in its order, for every mode, values across the core and beyond it, in cores of
// several sizes one after the other.
TEST(CoreSoundalizer, IncrementsAreTheRulesExtendedArithmeticExactly) {
  const auto rule = [](int ParaValue, unsigned ParaMode, int ParaCoreSize, unsigned ParaCode,
                       unsigned ParaModifier) {
    // Volatile makes the compiler store each intermediate result, so every operation rounds on its
    // own. The order counts as well: the core size is divided by the mode factor first and the
    // value by that quotient, since regrouping could change the last bits.
    volatile long double q = static_cast<long double>(ParaCoreSize) / static_cast<long double>(ParaMode + 1);
    volatile long double r = static_cast<long double>(ParaValue) / q;
    r = r * std::numbers::pi_v<long double>;
    r = r * static_cast<long double>(ParaCode + 1);
    r = r * static_cast<long double>(ParaModifier + 1);
    // The one rounding to double happens here, after all the factors.
    return static_cast<double>(r);
  };
  TSimulatorCoreSoundalizer soundalizer;
  soundalizer.SetMaxSoundCount(1);
  // 8000 returns at the end, so anything still kept from another core size would show as a wrong
  // increment.
  for (int coreSize : {8000, 55, 16384, 8000}) {
    soundalizer.SetCoreSize(coreSize);
    for (unsigned mode = 0; mode < 8; ++mode) {
      // The core size itself and the negative values lie outside the core's addresses; the rule
      // uses them as they are, without folding them into range.
      for (int value : {0, 1, 7, coreSize / 3, coreSize - 1, coreSize, -1, -250}) {
        // The mask keeps the index from going negative: -1 & 15 is 15 and -250 & 15 is 6. Opcode
        // and modifier change along with the mode, so their factors are covered without further
        // loops.
        const unsigned code = (mode * 5 + static_cast<unsigned>(value & 15)) % 18;
        const unsigned modifier = (mode * 3 + 1) % 27;
        const std::int16_t other = static_cast<std::int16_t>(coreSize - 2);
        // b takes mode 7 - mode, so both operands pass through all eight modes, in opposite order.
        soundalizer.AddInstruction(Make(code, modifier, mode, static_cast<std::int16_t>(value), 7 - mode, other));
        const TSimulatorInstructionSound sound = soundalizer.InstructionSound(0);
        SCOPED_TRACE(testing::Message() << "core " << coreSize << " mode " << mode << " value " << value);
        EXPECT_EQ(sound.mCosIncrementation, rule(value, mode, coreSize, code, modifier));
        EXPECT_EQ(sound.mSinIncrementation, rule(other, 7 - mode, coreSize, code, modifier));
      }
    }
  }
}

// A new sound's phases: the slot's phase plus the step factor times the increment,
// taken in extended precision and then stored as a double, after every sound in
// turn, one at a time and in a batch alike. The phases grow, so the sums need the
// extended precision's bits.
TEST(CoreSoundalizer, PhasesAdvanceByTheRulesExtendedArithmeticExactly) {
  // Gives the phase after one more sound. The step and the sum are held in long double, and only
  // the result is rounded to double; that double is what goes in as ParaInput for the next sound,
  // so rounding builds up just as it does in the slot.
  const auto advance = [](std::int32_t ParaFrequency, double ParaIncrementation, double ParaInput) {
    volatile long double step = static_cast<long double>(ParaFrequency) / static_cast<long double>(1000000);
    step = step * static_cast<long double>(ParaIncrementation);
    volatile long double sum = step + static_cast<long double>(ParaInput);
    return static_cast<double>(sum);
  };
  for (const std::int32_t frequency : {1, 7, 1000, 999999, 1000000}) {
    for (const bool batches : {false, true}) {
      TSimulatorCoreSoundalizer soundalizer;
      soundalizer.SetCoreSize(7919);
      soundalizer.SetFrequency(frequency);
      // With one slot every sound continues the same two phases, so a single wrong rounding
      // carries on into the later comparisons.
      soundalizer.SetMaxSoundCount(1);
      std::vector<Tinstruction> sounds;
      for (int i = 0; i < 300; ++i)
        sounds.push_back(Make(static_cast<unsigned>(i % 18), static_cast<unsigned>(i % 7),
                              static_cast<unsigned>(i % 8), static_cast<std::int16_t>((i * 37) % 7919 - 3000),
                              static_cast<unsigned>((i / 8) % 8), static_cast<std::int16_t>((i * 101) % 7919)));
      double cosInput = 0.0;
      double sinInput = 0.0;
      int checked = 0;
      for (std::size_t i = 0; i < sounds.size(); i += 3) {
        // The minimum would shorten a last, incomplete group; 300 sounds split evenly into threes,
        // so each group here has 3.
        const std::size_t count = std::min<std::size_t>(3, sounds.size() - i);
        if (batches) {
          soundalizer.AddInstructions(&sounds[i], static_cast<std::int32_t>(count));
        } else {
          for (std::size_t k = 0; k < count; ++k) soundalizer.AddInstruction(sounds[i + k]);
        }
        // Every sound of the batch went through the one slot; the increments are
        // those of each sound, read back after it alone.
        TSimulatorCoreSoundalizer single;
        // The frequency stays at its default here: only increments are read from this object, and
        // they do not depend on it.
        single.SetCoreSize(7919);
        single.SetMaxSoundCount(1);
        for (std::size_t k = 0; k < count; ++k) {
          single.AddInstruction(sounds[i + k]);
          const TSimulatorInstructionSound alone = single.InstructionSound(0);
          cosInput = advance(frequency, alone.mCosIncrementation, cosInput);
          sinInput = advance(frequency, alone.mSinIncrementation, sinInput);
        }
        const TSimulatorInstructionSound slot = soundalizer.InstructionSound(0);
        SCOPED_TRACE(testing::Message() << "frequency " << frequency << " sound " << i);
        // Exact equality is intended. The test stops at the first difference, because the phases
        // after it would all differ too.
        ASSERT_EQ(slot.mCosInput, cosInput);
        ASSERT_EQ(slot.mSinInput, sinInput);
        ++checked;
      }
      // 300 sounds in groups of 3 make 100 comparisons, which proves that the loop really ran.
      EXPECT_EQ(checked, 100);
    }
  }
}

TEST(CoreSoundalizer, MixIsTheAverageOfEverySlotAdvancedOneStep) {
  TSimulatorCoreSoundalizer soundalizer;
  soundalizer.SetCoreSize(8000);
  soundalizer.SetFrequency(1000);
  soundalizer.AddInstruction(Numbered(1000));
  soundalizer.AddInstruction(Numbered(3000));
  double expected = 0.0;
  for (int i = 0; i < 2; ++i) {
    // The slots are read before GetSample is called, since that call moves their phases; the 0.001
    // below is the step it will add, 1000 / 1000000.
    const TSimulatorInstructionSound s = soundalizer.InstructionSound(i);
    expected = (std::cos(0.001 * s.mCosIncrementation + s.mCosInput) + expected) +
               std::sin(0.001 * s.mSinIncrementation + s.mSinInput);
  }
  // The divisor is the 2 sounds counted, not the 100 slots of the ring.
  EXPECT_NEAR(soundalizer.GetSample(), expected / 2, 1e-15);
}

TEST(CoreSoundalizer, FullRingOverwritesTheOldestSound) {
  TSimulatorCoreSoundalizer soundalizer;
  soundalizer.SetCoreSize(8000);
  soundalizer.SetMaxSoundCount(3);
  // Five sounds in three slots go to 0, 1, 2, 0, 1. Sounds 4 and 5 replace 1 and 2, the next write
  // falls on slot 2, and the count stays at 3.
  for (int i = 1; i <= 5; ++i) soundalizer.AddInstruction(Numbered(i));
  EXPECT_EQ(soundalizer.InstructionSoundCount(), 3);
  EXPECT_EQ(soundalizer.InstructionSoundIndex(), 2);
  EXPECT_EQ(soundalizer.InstructionSound(0).mInstruction, Numbered(4));
  EXPECT_EQ(soundalizer.InstructionSound(1).mInstruction, Numbered(5));
  EXPECT_EQ(soundalizer.InstructionSound(2).mInstruction, Numbered(3));
}

// A batch leaves the ring as its instructions added one at a time do: from any
// write position, across the ring's end, and longer than the ring, whose sounds
// then overwrite each other within the batch.
TEST(CoreSoundalizer, ABatchLeavesTheRingAsItsInstructionsOneAtATime) {
  for (const std::int32_t slots : {1, 3, 7}) {
    // Running to slots + 1 covers every write position and also rings that have already wrapped:
    // with 3 slots the batch starts at 0, 1, 2, 0 and 1.
    for (int before = 0; before < slots + 2; ++before) {
      // The longest batch, 22 sounds, goes round a ring of 7 three times and one slot further.
      for (const int count : {1, 2, 3, 5, 7, 8, 15, 22}) {
        SCOPED_TRACE(testing::Message() << "slots " << slots << " before " << before << " count " << count);
        TSimulatorCoreSoundalizer batched;
        TSimulatorCoreSoundalizer single;
        // Both objects get the same setup and history, so any difference later comes from the
        // batch call.
        for (TSimulatorCoreSoundalizer* soundalizer : {&batched, &single}) {
          soundalizer->SetCoreSize(8000);
          soundalizer->SetFrequency(44100);
          soundalizer->SetMaxSoundCount(slots);
          for (int i = 0; i < before; ++i) soundalizer->AddInstruction(Numbered(1000 + i));
        }
        std::vector<Tinstruction> batch;
        // Every fourth sound repeats Numbered(1) while the rest are distinct: a batch of 8 is 2,
        // 3, 4, 1, 6, 7, 8, 1. Repeats must advance their slots like any other sound.
        for (int i = 0; i < count; ++i) batch.push_back(Numbered(i % 4 == 3 ? 1 : 2 + i));
        batched.AddInstructions(batch.data(), count);
        for (const Tinstruction& instruction : batch) single.AddInstruction(instruction);
        ASSERT_EQ(batched.InstructionSoundIndex(), single.InstructionSoundIndex());
        ASSERT_EQ(batched.InstructionSoundCount(), single.InstructionSoundCount());
        // All slots are compared, filled or not, so a write outside the expected ones is noticed
        // too.
        for (std::int32_t slot = 0; slot < slots; ++slot) {
          const TSimulatorInstructionSound a = batched.InstructionSound(slot);
          const TSimulatorInstructionSound b = single.InstructionSound(slot);
          EXPECT_EQ(a.mInstruction, b.mInstruction) << slot;
          EXPECT_EQ(a.mCosIncrementation, b.mCosIncrementation) << slot;
          EXPECT_EQ(a.mSinIncrementation, b.mSinIncrementation) << slot;
          EXPECT_EQ(a.mCosInput, b.mCosInput) << slot;
          EXPECT_EQ(a.mSinInput, b.mSinInput) << slot;
        }
      }
    }
  }
}

TEST(CoreSoundalizer, NewSoundContinuesFromThePhaseOfTheSlotsLastSound) {
  TSimulatorCoreSoundalizer soundalizer;
  soundalizer.SetCoreSize(8000);
  soundalizer.SetFrequency(500);
  soundalizer.SetMaxSoundCount(1);
  soundalizer.AddInstruction(Numbered(100));
  // The sample moves the phase on, so the value read next is where the old sound really stands and
  // not where it began.
  soundalizer.GetSample();
  const double before = soundalizer.InstructionSound(0).mCosInput;
  soundalizer.AddInstruction(Numbered(700));
  const TSimulatorInstructionSound after = soundalizer.InstructionSound(0);
  // The old phase is kept and only the step, 0.0005 = 500 / 1000000 times the increment, comes
  // from the new sound. Restarting at 0 would make the wave jump.
  EXPECT_DOUBLE_EQ(after.mCosInput, 0.0005 * after.mCosIncrementation + before);
}

TEST(CoreSoundalizer, ResetMixesFromSlotZeroWhileWritingGoesOnAtTheOldPosition) {
  TSimulatorCoreSoundalizer soundalizer;
  soundalizer.SetCoreSize(8000);
  soundalizer.SetFrequency(800);
  for (int i = 0; i < 37; ++i) soundalizer.AddInstruction(Numbered(i + 1));
  // Reset clears the count but neither the write position nor the slots: the next sample is 0, and
  // the index stays at 37.
  soundalizer.Reset();
  EXPECT_EQ(soundalizer.GetSample(), 0.0);
  EXPECT_EQ(soundalizer.InstructionSoundIndex(), 37);

  soundalizer.AddInstruction(Numbered(999));
  EXPECT_EQ(soundalizer.InstructionSound(37).mInstruction, Numbered(999));
  EXPECT_EQ(soundalizer.InstructionSoundCount(), 1);
  EXPECT_EQ(soundalizer.InstructionSoundIndex(), 38);

  // The count is now 1, so the mix covers slot 0 alone. That slot still holds Numbered(1) from
  // before the reset, while the new sound sits in slot 37, outside the mix.
  const TSimulatorInstructionSound first = soundalizer.InstructionSound(0);
  EXPECT_EQ(first.mInstruction, Numbered(1));
  const double expected = std::cos(0.0008 * first.mCosIncrementation + first.mCosInput) +
                          std::sin(0.0008 * first.mSinIncrementation + first.mSinInput);
  EXPECT_NEAR(soundalizer.GetSample(), expected, 1e-15);
}

TEST(CoreSoundalizer, ShrinkingTheRingPullsCountAndIndexIn) {
  TSimulatorCoreSoundalizer soundalizer;
  soundalizer.SetCoreSize(8000);
  for (int i = 0; i < 40; ++i) soundalizer.AddInstruction(Numbered(i + 1));
  ASSERT_EQ(soundalizer.InstructionSoundCount(), 40);
  ASSERT_EQ(soundalizer.InstructionSoundIndex(), 40);
  soundalizer.SetMaxSoundCount(10);
  EXPECT_EQ(soundalizer.MaxSoundCount(), 10);
  EXPECT_EQ(soundalizer.InstructionSoundCount(), 10);
  // The old position 40 no longer exists, so the index moves to the last slot, 9, and not to 0.
  // The next sound therefore replaces slot 9 before the ring wraps.
  EXPECT_EQ(soundalizer.InstructionSoundIndex(), 9);
  EXPECT_EQ(soundalizer.InstructionSound(9).mInstruction, Numbered(10));
  // Setting the same size again must change nothing.
  soundalizer.SetMaxSoundCount(10);
  EXPECT_EQ(soundalizer.InstructionSoundCount(), 10);
  EXPECT_EQ(soundalizer.InstructionSoundIndex(), 9);
  // The ring goes on cyclically within its new size.
  soundalizer.AddInstruction(Numbered(77));
  EXPECT_EQ(soundalizer.InstructionSound(9).mInstruction, Numbered(77));
  EXPECT_EQ(soundalizer.InstructionSoundIndex(), 0);
}

TEST(CoreSoundalizer, GrowingTheRingKeepsCountIndexAndAddsEmptySlots) {
  TSimulatorCoreSoundalizer soundalizer;
  soundalizer.SetCoreSize(8000);
  soundalizer.SetMaxSoundCount(5);
  for (int i = 0; i < 3; ++i) soundalizer.AddInstruction(Numbered(i + 1));
  soundalizer.SetMaxSoundCount(8);
  EXPECT_EQ(soundalizer.InstructionSoundCount(), 3);
  EXPECT_EQ(soundalizer.InstructionSoundIndex(), 3);
  EXPECT_EQ(soundalizer.InstructionSound(2).mInstruction, Numbered(3));
  // Slots 5 to 7 are the added ones; zero phases let a first sound there start from phase 0.
  for (int i = 5; i < 8; ++i) {
    const TSimulatorInstructionSound added = soundalizer.InstructionSound(i);
    EXPECT_EQ(added.mCosIncrementation, 0.0);
    EXPECT_EQ(added.mCosInput, 0.0);
    EXPECT_EQ(added.mSinIncrementation, 0.0);
    EXPECT_EQ(added.mSinInput, 0.0);
  }
  // The next sound takes the first new slot; the newest old sound stays.
  soundalizer.AddInstruction(Numbered(4));
  EXPECT_EQ(soundalizer.InstructionSound(2).mInstruction, Numbered(3));
  EXPECT_EQ(soundalizer.InstructionSound(3).mInstruction, Numbered(4));
  EXPECT_EQ(soundalizer.InstructionSoundCount(), 4);
}

TEST(CoreSoundalizer, ShrinkingAfterResetKeepsTheWritePositionInsideTheRing) {
  TSimulatorCoreSoundalizer soundalizer;
  soundalizer.SetCoreSize(8000);
  for (int i = 0; i < 37; ++i) soundalizer.AddInstruction(Numbered(i + 1));
  soundalizer.Reset();
  soundalizer.SetMaxSoundCount(20);
  EXPECT_EQ(soundalizer.InstructionSoundCount(), 0);
  // The index 37 is past the new end, and with a count of 0 it goes to 0; in the shrinking test
  // without a reset, the count of 10 took it to 9.
  EXPECT_EQ(soundalizer.InstructionSoundIndex(), 0);
  soundalizer.AddInstruction(Numbered(50));
  EXPECT_EQ(soundalizer.InstructionSound(0).mInstruction, Numbered(50));
}

TEST(CoreSoundalizer, IsASoundSinkForTheSimulator) {
  TSimulatorCoreSoundalizer soundalizer;
  soundalizer.SetCoreSize(8000);
  // The calls go through the base reference, as a caller that knows only the sink would make them,
  // and must reach the same ring.
  TCoreSoundSink& sink = soundalizer;
  sink.AddInstruction(Numbered(5));
  EXPECT_EQ(soundalizer.InstructionSoundCount(), 1);
  sink.Reset();
  EXPECT_EQ(soundalizer.InstructionSoundCount(), 0);
}

}  // namespace
}  // namespace halvorn
