#include "sound/core_soundalizer.h"

#include <algorithm>
#include <cmath>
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

// A warrior executes few distinct instructions over and over: the incrementations
// of recent (value, mode, opcode, modifier) keys are remembered, computed once each.
std::uint32_t IncrementationKey(std::int16_t ParaValue, unsigned ParaMode, unsigned ParaCode,
                                unsigned ParaModifier) {
  return static_cast<std::uint16_t>(ParaValue) | (ParaMode & 7u) << 16 | (ParaCode & 31u) << 19 |
         (ParaModifier & 31u) << 24 | 1u << 31;
}

double Advance(TExtended ParaStep, double ParaIncrementation, double ParaInput) {
  return static_cast<double>(ParaStep * static_cast<TExtended>(ParaIncrementation) +
                             static_cast<TExtended>(ParaInput));
}

}  // namespace

TSimulatorCoreSoundalizer::TSimulatorCoreSoundalizer()
    : mInstructionSound(static_cast<std::size_t>(DefaultMaxSoundCount)) {}

void TSimulatorCoreSoundalizer::AddInstruction(const Tinstruction& ParaInstruction) {
  std::lock_guard lock(mCriticalSection);
  AddInstructionLocked(ParaInstruction);
}

void TSimulatorCoreSoundalizer::AddInstructions(const Tinstruction* ParaInstructions, std::int32_t ParaCount) {
  std::lock_guard lock(mCriticalSection);
  for (std::int32_t i = 0; i < ParaCount; ++i) AddInstructionLocked(ParaInstructions[i]);
}

void TSimulatorCoreSoundalizer::AddInstructionLocked(const Tinstruction& ParaInstruction) {
  // A ring without slots has nowhere to write; the controls never allow it.
  if (mInstructionSound.empty()) return;
  TSimulatorInstructionSound& s = mInstructionSound[static_cast<std::size_t>(mInstructionSoundIndex)];
  s.mInstruction = ParaInstruction;
  const unsigned o = ParaInstruction.InstructionCode();
  const unsigned m = ParaInstruction.Modifier();
  s.mCosIncrementation = CachedIncrementation(ParaInstruction.mValueA, ParaInstruction.AddressingModeA(), o, m);
  s.mSinIncrementation = CachedIncrementation(ParaInstruction.mValueB, ParaInstruction.AddressingModeB(), o, m);
  // The phases carry on from the sound that last occupied the slot.
  const TExtended d = StepFactor(mFrequency);
  s.mCosInput = Advance(d, s.mCosIncrementation, s.mCosInput);
  s.mSinInput = Advance(d, s.mSinIncrementation, s.mSinInput);
  const std::int32_t count = mInstructionSoundCount.load(std::memory_order_relaxed);
  if (count < mInstructionSoundMaxCount) {
    mInstructionSoundCount.store(count + 1, std::memory_order_relaxed);
  }
  if (mInstructionSoundIndex == mInstructionSoundMaxCount - 1) {
    mInstructionSoundIndex = 0;
  } else {
    ++mInstructionSoundIndex;
  }
}

double TSimulatorCoreSoundalizer::CachedIncrementation(std::int16_t ParaValue, unsigned ParaMode, unsigned ParaCode,
                                                       unsigned ParaModifier) {
  const std::uint32_t key = IncrementationKey(ParaValue, ParaMode, ParaCode, ParaModifier);
  TIncrementationCacheEntry& entry = mIncrementationCache[(key * 0x9E3779B1u) >> (32 - IncrementationCacheBits)];
  if (entry.mKey != key) {
    entry.mKey = key;
    entry.mIncrementation = Incrementation(ParaValue, ParaMode, mCoreSize, ParaCode, ParaModifier);
  }
  return entry.mIncrementation;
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
  mIncrementationCache.fill({});
}

std::int32_t TSimulatorCoreSoundalizer::Frequency() const {
  std::lock_guard lock(mCriticalSection);
  return mFrequency;
}

void TSimulatorCoreSoundalizer::SetFrequency(std::int32_t ParaFrequency) {
  std::lock_guard lock(mCriticalSection);
  mFrequency = ParaFrequency;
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
