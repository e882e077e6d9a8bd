// The soundalizer: turns every executed instruction into a pair of oscillators
// and mixes the most recent ones, one step per requested sample. It knows nothing
// of sample rates or devices; the audio output pulls samples from it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/core_sound_sink.h"
#include "engine/instruction.h"

namespace halvorn {

// One slot of the ring: the instruction and its two oscillators.
struct TSimulatorInstructionSound {
  Tinstruction mInstruction{0, 0, 0};
  double mCosIncrementation = 0.0;  // radians per step at a frequency setting of 1,000,000
  double mCosInput = 0.0;           // phase in radians, never reduced
  double mSinIncrementation = 0.0;
  double mSinInput = 0.0;
};

// Used by three threads: the simulator (AddInstruction, AddInstructions, Reset), the audio
// callback (GetSample) and the GUI (properties, Reset). Everything but Reset
// holds mCriticalSection for its whole body.
class TSimulatorCoreSoundalizer final : public TCoreSoundSink {
 public:
  static constexpr std::int32_t DefaultMaxSoundCount = 100;

  TSimulatorCoreSoundalizer();
  TSimulatorCoreSoundalizer(const TSimulatorCoreSoundalizer&) = delete;
  TSimulatorCoreSoundalizer& operator=(const TSimulatorCoreSoundalizer&) = delete;

  // Writes one new sound into the ring, overwriting the oldest once it is full.
  // CoreSize must be positive and MaxSoundCount at least 1.
  void AddInstruction(const Tinstruction& ParaInstruction) override;
  // The same for each instruction in turn, under one hold of the lock.
  bool TakesBatches() const override { return true; }
  void AddInstructions(const Tinstruction* ParaInstructions, std::int32_t ParaCount) override;
  // Advances every mixed oscillator one step and returns their average, -2 .. 2.
  double GetSample();
  // Stops mixing the present sounds; write position, increments and phases stay.
  void Reset() override;

  std::int32_t CoreSize() const;
  void SetCoreSize(std::int32_t ParaCoreSize);
  std::int32_t Frequency() const;
  void SetFrequency(std::int32_t ParaFrequency);
  std::int32_t MaxSoundCount() const;
  void SetMaxSoundCount(std::int32_t ParaMaxSoundCount);

  // Views of the ring's state, for diagnosis and tests.
  std::int32_t InstructionSoundCount() const;
  std::int32_t InstructionSoundIndex() const;
  TSimulatorInstructionSound InstructionSound(std::int32_t ParaIndex) const;

 private:
  // What a sound of one instruction needs: its two incrementations and each one
  // times the step factor of the current frequency, in extended precision as the
  // phase advance computes it. An extended value is kept as the sum of two doubles,
  // which holds it exactly: two loads of a double cost far less than one of an
  // extended value.
  struct TExtendedSum {
    double mHigh = 0.0;
    double mLow = 0.0;
  };
  struct alignas(64) TInstructionSoundCacheEntry {
    std::uint64_t mKey = ~std::uint64_t{0};  // empty; a valid key fits in 48 bits
    double mCosIncrementation = 0.0;
    double mSinIncrementation = 0.0;
    TExtendedSum mCosStep;
    TExtendedSum mSinStep;
  };
  static constexpr int InstructionSoundCacheBits = 9;

  // The sound of the instruction with the key ParaKey, from the cache or computed into it.
  const TInstructionSoundCacheEntry& CachedInstructionSound(std::uint64_t ParaKey, const Tinstruction& ParaInstruction);
  [[gnu::noinline]] void FillInstructionSound(TInstructionSoundCacheEntry& ParaEntry, std::uint64_t ParaKey,
                                              const Tinstruction& ParaInstruction);

  mutable std::mutex mCriticalSection;
  std::int32_t mCoreSize = 0;
  std::int32_t mFrequency = 1;
  std::vector<TSimulatorInstructionSound> mInstructionSound;
  std::int32_t mInstructionSoundMaxCount = DefaultMaxSoundCount;
  // Atomic because Reset stores it without the lock; every other access holds the lock.
  std::atomic<std::int32_t> mInstructionSoundCount{0};
  std::int32_t mInstructionSoundIndex = 0;
  // A warrior executes few distinct instructions over and over: those recently
  // seen, for the current core size and frequency.
  std::array<TInstructionSoundCacheEntry, std::size_t{1} << InstructionSoundCacheBits> mInstructionSoundCache{};
};

}  // namespace halvorn
