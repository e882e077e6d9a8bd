#include "sound/core_soundalizer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace halvorn {

namespace {

// Intermediate arithmetic runs in extended precision where the platform has it;
// results are stored as 64-bit floats.
using TExtended = long double;
constexpr TExtended Pi = std::numbers::pi_v<long double>;

TExtended StepFactor(std::int32_t ParaFrequency) {
  return static_cast<TExtended>(ParaFrequency) / static_cast<TExtended>(1000000);
}

// value / (N / (mode + 1)) * pi * (opcode + 1) * (modifier + 1), in this order.
double Incrementation(std::int16_t ParaValue, unsigned ParaMode, std::int32_t ParaCoreSize,
                      unsigned ParaCode, unsigned ParaModifier) {
  const TExtended q = static_cast<TExtended>(ParaCoreSize) / static_cast<TExtended>(ParaMode + 1);
  TExtended r = static_cast<TExtended>(ParaValue) / q;
  r = r * Pi;
  r = r * static_cast<TExtended>(ParaCode + 1);
  r = r * static_cast<TExtended>(ParaModifier + 1);
  return static_cast<double>(r);
}

// The cell's six bytes, read as they lie in two loads: 48 bits, which no empty
// cache entry's key is.
std::uint64_t InstructionSoundKey(const Tinstruction& ParaInstruction) {
  static_assert(sizeof ParaInstruction == 6);
  std::uint32_t values = 0;
  std::uint16_t word = 0;
  std::memcpy(&values, &ParaInstruction, sizeof values);
  std::memcpy(&word, reinterpret_cast<const unsigned char*>(&ParaInstruction) + sizeof values, sizeof word);
  return values | std::uint64_t{word} << 32;
}

// The same key for an instruction that another follows in memory, in one load.
std::uint64_t FollowedInstructionSoundKey(const Tinstruction& ParaInstruction) {
  if constexpr (std::endian::native != std::endian::little) return InstructionSoundKey(ParaInstruction);
  std::uint64_t bytes = 0;
  std::memcpy(&bytes, &ParaInstruction, sizeof bytes);
  return bytes & 0xFFFF'FFFF'FFFFu;
}

// The phase after one step: step factor times incrementation, plus the phase.
double Advance(TExtended ParaStepTimesIncrementation, double ParaInput) {
  return static_cast<double>(ParaStepTimesIncrementation + static_cast<TExtended>(ParaInput));
}

// An extended value as a double and the rest, which takes at most the eleven bits
// of its significand that a double lacks: their sum in extended precision is the
// value again, exactly.
void Split(TExtended ParaValue, double& ParaHigh, double& ParaLow) {
  ParaHigh = static_cast<double>(ParaValue);
  ParaLow = static_cast<double>(ParaValue - static_cast<TExtended>(ParaHigh));
}

double Advance(double ParaHigh, double ParaLow, double ParaInput) {
  return Advance(static_cast<TExtended>(ParaHigh) + static_cast<TExtended>(ParaLow), ParaInput);
}

double Advance(TExtended ParaStep, double ParaIncrementation, double ParaInput) {
  return Advance(ParaStep * static_cast<TExtended>(ParaIncrementation), ParaInput);
}

}  // namespace

TSimulatorCoreSoundalizer::TSimulatorCoreSoundalizer()
    : mInstructionSound(static_cast<std::size_t>(DefaultMaxSoundCount)) {}

void TSimulatorCoreSoundalizer::AddInstruction(const Tinstruction& ParaInstruction) {
  AddInstructions(&ParaInstruction, 1);
}

// Each phase goes straight from the floating-point unit into its slot: paired with
// its neighbour into one wide store, it would first make a round trip through memory.
#if defined(__GNUC__) && !defined(__clang__)
[[gnu::optimize("no-tree-slp-vectorize")]]
#endif
void TSimulatorCoreSoundalizer::AddInstructions(const Tinstruction* ParaInstructions, std::int32_t ParaCount) {
  std::lock_guard lock(mCriticalSection);
  // A ring without slots has nowhere to write; the controls never allow it.
  if (mInstructionSound.empty() || ParaCount <= 0) return;
  TSimulatorInstructionSound* const ring = mInstructionSound.data();
  const std::int32_t slots = mInstructionSoundMaxCount;
  std::int32_t index = mInstructionSoundIndex;
  // Nobody hears the ring before the batch is in: of the sounds a slot takes in one
  // batch only the last stays, and the earlier ones leave just their phase advance.
  const std::int32_t overwritten = ParaCount - std::min(ParaCount, slots);
  // Runs of slots up to the ring's end.
  for (std::int32_t i = 0; i < ParaCount;) {
    const std::int32_t last = i < overwritten ? overwritten : ParaCount;
    const std::int32_t run = std::min(last - i, slots - index);
    TSimulatorInstructionSound* s = ring + index;
    const Tinstruction* instruction = ParaInstructions + i;
    if (i < overwritten) {
      // Another instruction follows each of these in the batch, so that a key is the
      // first six of eight bytes read at once. The phases carry on from the sound that
      // last occupied the slot.
      const auto advance = [this](TSimulatorInstructionSound& ParaSound, const Tinstruction& ParaInstruction) {
        const TInstructionSoundCacheEntry& sound =
            CachedInstructionSound(FollowedInstructionSoundKey(ParaInstruction), ParaInstruction);
        ParaSound.mCosInput = Advance(sound.mCosStep.mHigh, sound.mCosStep.mLow, ParaSound.mCosInput);
        ParaSound.mSinInput = Advance(sound.mSinStep.mHigh, sound.mSinStep.mLow, ParaSound.mSinInput);
      };
      // Four at a time, each at a fixed offset from the two pointers.
      std::int32_t k = 0;
      for (; k + 4 <= run; k += 4, s += 4, instruction += 4) {
        advance(s[0], instruction[0]);
        advance(s[1], instruction[1]);
        advance(s[2], instruction[2]);
        advance(s[3], instruction[3]);
      }
      for (; k < run; ++k, ++s, ++instruction) advance(*s, *instruction);
    } else {
      for (std::int32_t k = 0; k < run; ++k, ++s, ++instruction) {
        const TInstructionSoundCacheEntry& sound =
            CachedInstructionSound(InstructionSoundKey(*instruction), *instruction);
        s->mInstruction = *instruction;
        s->mCosIncrementation = sound.mCosIncrementation;
        s->mSinIncrementation = sound.mSinIncrementation;
        s->mCosInput = Advance(sound.mCosStep.mHigh, sound.mCosStep.mLow, s->mCosInput);
        s->mSinInput = Advance(sound.mSinStep.mHigh, sound.mSinStep.mLow, s->mSinInput);
      }
    }
    i += run;
    index += run;
    if (index == slots) index = 0;
  }
  mInstructionSoundIndex = index;
  const std::int32_t count = mInstructionSoundCount.load(std::memory_order_relaxed);
  if (count < mInstructionSoundMaxCount)
    mInstructionSoundCount.store(
        static_cast<std::int32_t>(std::min<std::int64_t>(mInstructionSoundMaxCount, std::int64_t{count} + ParaCount)),
        std::memory_order_relaxed);
}

const TSimulatorCoreSoundalizer::TInstructionSoundCacheEntry& TSimulatorCoreSoundalizer::CachedInstructionSound(
    std::uint64_t ParaKey, const Tinstruction& ParaInstruction) {
  TInstructionSoundCacheEntry& entry =
      mInstructionSoundCache[(ParaKey * 0x9E3779B97F4A7C15u) >> (64 - InstructionSoundCacheBits)];
  if (entry.mKey != ParaKey) [[unlikely]]
    FillInstructionSound(entry, ParaKey, ParaInstruction);
  return entry;
}

void TSimulatorCoreSoundalizer::FillInstructionSound(TInstructionSoundCacheEntry& ParaEntry, std::uint64_t ParaKey,
                                                     const Tinstruction& ParaInstruction) {
  const unsigned o = ParaInstruction.InstructionCode();
  const unsigned m = ParaInstruction.Modifier();
  const TExtended d = StepFactor(mFrequency);
  ParaEntry.mKey = ParaKey;
  ParaEntry.mCosIncrementation =
      Incrementation(ParaInstruction.mValueA, ParaInstruction.AddressingModeA(), mCoreSize, o, m);
  ParaEntry.mSinIncrementation =
      Incrementation(ParaInstruction.mValueB, ParaInstruction.AddressingModeB(), mCoreSize, o, m);
  Split(d * static_cast<TExtended>(ParaEntry.mCosIncrementation), ParaEntry.mCosStep.mHigh, ParaEntry.mCosStep.mLow);
  Split(d * static_cast<TExtended>(ParaEntry.mSinIncrementation), ParaEntry.mSinStep.mHigh, ParaEntry.mSinStep.mLow);
}

double TSimulatorCoreSoundalizer::GetSample() {
  std::lock_guard lock(mCriticalSection);
  const std::int32_t count = mInstructionSoundCount.load(std::memory_order_relaxed);
  if (count <= 0) return 0.0;
  const TExtended d = StepFactor(mFrequency);
  double sum = 0.0;
  for (std::int32_t i = 0; i < count; ++i) {
    TSimulatorInstructionSound& s = mInstructionSound[static_cast<std::size_t>(i)];
    s.mCosInput = Advance(d, s.mCosIncrementation, s.mCosInput);
    s.mSinInput = Advance(d, s.mSinIncrementation, s.mSinInput);
    sum = (std::cos(s.mCosInput) + sum) + std::sin(s.mSinInput);
  }
  return sum / count;
}

void TSimulatorCoreSoundalizer::Reset() {
  mInstructionSoundCount.store(0, std::memory_order_relaxed);
}

std::int32_t TSimulatorCoreSoundalizer::CoreSize() const {
  std::lock_guard lock(mCriticalSection);
  return mCoreSize;
}

void TSimulatorCoreSoundalizer::SetCoreSize(std::int32_t ParaCoreSize) {
  std::lock_guard lock(mCriticalSection);
  mCoreSize = ParaCoreSize;
  mInstructionSoundCache.fill({});
}

std::int32_t TSimulatorCoreSoundalizer::Frequency() const {
  std::lock_guard lock(mCriticalSection);
  return mFrequency;
}

void TSimulatorCoreSoundalizer::SetFrequency(std::int32_t ParaFrequency) {
  std::lock_guard lock(mCriticalSection);
  mFrequency = ParaFrequency;
  mInstructionSoundCache.fill({});
}

std::int32_t TSimulatorCoreSoundalizer::MaxSoundCount() const {
  std::lock_guard lock(mCriticalSection);
  return mInstructionSoundMaxCount;
}

void TSimulatorCoreSoundalizer::SetMaxSoundCount(std::int32_t ParaMaxSoundCount) {
  std::lock_guard lock(mCriticalSection);
  if (ParaMaxSoundCount == mInstructionSoundMaxCount) return;
  // Kept slots keep their contents, added ones are all zero.
  mInstructionSound.resize(static_cast<std::size_t>(std::max(ParaMaxSoundCount, 0)));
  mInstructionSoundMaxCount = ParaMaxSoundCount;
  std::int32_t count = mInstructionSoundCount.load(std::memory_order_relaxed);
  if (ParaMaxSoundCount < count) {
    count = ParaMaxSoundCount;
    mInstructionSoundCount.store(count, std::memory_order_relaxed);
  }
  // Only a write position that fell off the ring moves. Pulling a still valid one back
  // to count - 1 would overwrite the newest sound and leave a never written slot in
  // the mix, a constant 1.0.
  if (mInstructionSoundIndex >= ParaMaxSoundCount) mInstructionSoundIndex = std::max(count - 1, 0);
}

std::int32_t TSimulatorCoreSoundalizer::InstructionSoundCount() const {
  std::lock_guard lock(mCriticalSection);
  return mInstructionSoundCount.load(std::memory_order_relaxed);
}

std::int32_t TSimulatorCoreSoundalizer::InstructionSoundIndex() const {
  std::lock_guard lock(mCriticalSection);
  return mInstructionSoundIndex;
}

TSimulatorInstructionSound TSimulatorCoreSoundalizer::InstructionSound(std::int32_t ParaIndex) const {
  std::lock_guard lock(mCriticalSection);
  if (ParaIndex < 0 || ParaIndex >= static_cast<std::int32_t>(mInstructionSound.size())) return {};
  return mInstructionSound[static_cast<std::size_t>(ParaIndex)];
}

}  // namespace halvorn
