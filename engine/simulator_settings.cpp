/*
 * Holds a battle's configuration, keeps the values derived from the core and warrior sizes in
 * step, and moves the plain fields to and from a byte stream. The setters for those two sizes
 * recompute what depends on them, so a P-space size of the caller's own must be set after the core
 * size. The instruction set is shared with other settings until someone asks to change it, and it
 * is not part of the stream record. Loading takes the stored values as they are and recomputes
 * nothing.
 */
#include "engine/simulator_settings.h"

namespace halvorn {

TsimulatorSettings::TsimulatorSettings()
    : mPSpaceEnabled(true),
      mCoreSize(8000),
      mPSpaceSize(8000 / 16),
      mMaxWarriorSize(100),
      mMaxProcesses(8000),
      mMaxCycles(80000),
      mMaxRounds(100),
      mMinDistance(100),
      mScoringType(sst_wins_plus_ties) {
  // Comes after the initializers because it reads both sizes: 8000 / (2 * 100 - 1) gives 40
  // warriors.
  UpdateMaxWarriorCount();
}

// Written out because a unique_ptr cannot be copied. An own instruction set is cloned, so a change
// in one object does not reach the other; a null one stays null and the copy goes on sharing the
// standard set.
TsimulatorSettings::TsimulatorSettings(const TsimulatorSettings& other)
    : mPSpaceEnabled(other.mPSpaceEnabled),
      mCoreSize(other.mCoreSize),
      mPSpaceSize(other.mPSpaceSize),
      mMaxWarriorSize(other.mMaxWarriorSize),
      mMaxWarriorCount(other.mMaxWarriorCount),
      mMaxProcesses(other.mMaxProcesses),
      mMaxCycles(other.mMaxCycles),
      mMaxRounds(other.mMaxRounds),
      mMinDistance(other.mMinDistance),
      mBattleType(other.mBattleType),
      mScoringType(other.mScoringType),
      mInstructionSet(other.mInstructionSet ? std::make_unique<TredcodeInstructionSet>(*other.mInstructionSet)
                                            : nullptr) {}

TsimulatorSettings& TsimulatorSettings::operator=(const TsimulatorSettings& other) {
  // Past this point the two objects are distinct, so the set below is never assigned to itself.
  if (this == &other) return *this;
  mPSpaceEnabled = other.mPSpaceEnabled;
  mCoreSize = other.mCoreSize;
  mPSpaceSize = other.mPSpaceSize;
  mMaxWarriorSize = other.mMaxWarriorSize;
  mMaxWarriorCount = other.mMaxWarriorCount;
  mMaxProcesses = other.mMaxProcesses;
  mMaxCycles = other.mMaxCycles;
  mMaxRounds = other.mMaxRounds;
  mMinDistance = other.mMinDistance;
  mBattleType = other.mBattleType;
  mScoringType = other.mScoringType;
  // A set of our own stays the same object, so that references to it stay good.
  if (mInstructionSet) *mInstructionSet = other.InstructionSet();
  else if (other.mInstructionSet) mInstructionSet = std::make_unique<TredcodeInstructionSet>(*other.mInstructionSet);
  return *this;
}

const TredcodeInstructionSet& TsimulatorSettings::StandardInstructionSet() {
  // A function-local static is built once, on first use, even when threads race for it. It is
  // handed out as const because all settings without a set of their own read this one object.
  static const TredcodeInstructionSet standard = [] {
    TredcodeInstructionSet set;
    set.SetInstructionSetType(rist_standard_88);
    return set;
  }();
  return standard;
}

TredcodeInstructionSet& TsimulatorSettings::InstructionSet() {
  // The copy is made even if the caller only reads. A reference taken earlier through the const
  // accessor still points at the standard set and will not show later changes.
  if (!mInstructionSet) mInstructionSet = std::make_unique<TredcodeInstructionSet>(StandardInstructionSet());
  return *mInstructionSet;
}

void TsimulatorSettings::SetCoreSize(int ParaValue) {
  mCoreSize = ParaValue;
  // Replaces any P-space size set before. The division truncates: 8000 gives 500, and a core below
  // 16 cells gives 0.
  mPSpaceSize = ParaValue / 16;
  UpdateMaxWarriorCount();
}

void TsimulatorSettings::SetMaxWarriorSize(int ParaValue) {
  mMaxWarriorSize = ParaValue;
  UpdateMaxWarriorCount();
}

void TsimulatorSettings::UpdateMaxWarriorCount() {
  // A size of 0 would make the divisor -1 and the count negative, so sizes below 1 leave the last
  // count standing.
  if (mMaxWarriorSize > 0) mMaxWarriorCount = mCoreSize / (2 * mMaxWarriorSize - 1);
}

namespace {

bool WriteBytes(std::ostream& s, const unsigned char* bytes, std::streamsize n) {
  s.write(reinterpret_cast<const char*>(bytes), n);
  // The stream's state also reflects an earlier failure, so a stream that had already failed
  // reports false here.
  return static_cast<bool>(s);
}

bool WriteInt32(std::ostream& s, std::int32_t v) {
  // Shifting the unsigned form puts the low byte first on every host: -2 is written as FE FF FF
  // FF.
  const auto u = static_cast<std::uint32_t>(v);
  const unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                              static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
  return WriteBytes(s, b, 4);
}

bool WriteByte(std::ostream& s, std::uint8_t v) { return WriteBytes(s, &v, 1); }

bool ReadInt32(std::istream& s, std::int32_t& v) {
  unsigned char b[4];
  s.read(reinterpret_cast<char*>(b), 4);
  // Only a full four bytes count; on a short read v keeps its old value.
  if (s.gcount() != 4) return false;
  v = static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                (static_cast<std::uint32_t>(b[2]) << 16) |
                                (static_cast<std::uint32_t>(b[3]) << 24));
  return true;
}

bool ReadByte(std::istream& s, std::uint8_t& v) {
  char c;
  s.read(&c, 1);
  if (s.gcount() != 1) return false;
  // A plain char may be signed; the cast brings the byte FF back as 255, not -1.
  v = static_cast<std::uint8_t>(c);
  return true;
}

}  // namespace

bool TsimulatorSettings::SaveToStream(std::ostream& ParaStream) const {
  // The order of this chain is the record's layout: 1 + 8 * 4 + 1 + 1 = 35 bytes. It stops at the
  // first failed write, which can leave part of a record in the stream.
  return WriteByte(ParaStream, mPSpaceEnabled ? 1 : 0) && WriteInt32(ParaStream, mCoreSize) &&
         WriteInt32(ParaStream, mPSpaceSize) && WriteInt32(ParaStream, mMaxWarriorSize) &&
         WriteInt32(ParaStream, mMaxWarriorCount) && WriteInt32(ParaStream, mMaxProcesses) &&
         WriteInt32(ParaStream, mMaxCycles) && WriteInt32(ParaStream, mMaxRounds) &&
         WriteInt32(ParaStream, mMinDistance) && WriteByte(ParaStream, mBattleType) &&
         WriteByte(ParaStream, mScoringType);
}

// Writes straight into the members, so after a false return the fields read before the failure
// hold new values and the rest their old ones.
bool TsimulatorSettings::LoadFromStream(std::istream& ParaStream) {
  std::uint8_t byte = 0;
  if (!ReadByte(ParaStream, byte)) return false;
  mPSpaceEnabled = byte != 0;
  // This list must keep the order in which SaveToStream writes the same eight fields.
  for (std::int32_t* field : {&mCoreSize, &mPSpaceSize, &mMaxWarriorSize, &mMaxWarriorCount,
                              &mMaxProcesses, &mMaxCycles, &mMaxRounds, &mMinDistance})
    if (!ReadInt32(ParaStream, *field)) return false;
  if (!ReadByte(ParaStream, byte)) return false;
  mBattleType = static_cast<TSimulatorBattleType>(byte);
  if (!ReadByte(ParaStream, byte)) return false;
  mScoringType = static_cast<TSimulatorScoringType>(byte);
  return true;
}

}  // namespace halvorn
