// Chooses random, non-overlapping load addresses for the warriors of a round:
// the still-free stretches of the core are kept as chunks, and every warrior
// reserves a block of MaxWarriorSize cells inside one chunk.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace halvorn {

struct TRandomWarriorPositionGeneratorChunk {
  std::int32_t mPosition;
  std::int32_t mSize;
};

class TRandomWarriorPositionGenerator {
 public:
  // Seeded from the clock, so that placements differ from run to run.
  TRandomWarriorPositionGenerator();
  virtual ~TRandomWarriorPositionGenerator() = default;

  // Restarts the draws from a known seed, so that a battle can be replayed.
  void Seed(std::uint32_t ParaSeed) { mRandom.seed(ParaSeed); }

  std::int32_t CoreSize() const { return mCoreSize; }
  void SetCoreSize(std::int32_t ParaValue);
  std::int32_t MaxWarriorSize() const { return mMaxWarriorSize; }
  void SetMaxWarriorSize(std::int32_t ParaValue);
  std::int32_t MaxWarriorCount() const { return mMaxWarriorCount; }
  std::int32_t MaxChunkCount() const { return mMaxChunkCount; }
  std::int32_t ChunkCount() const { return mChunkCount; }
  const TRandomWarriorPositionGeneratorChunk& Chunk(int ParaIndex) const {
    return mChunk[static_cast<std::size_t>(ParaIndex)];
  }

  void Initialize();
  bool RandomWarriorPosition(std::int32_t& ParaPosition);

 protected:
  // A uniform draw from 0 .. ParaRange - 1 (ParaRange >= 1).
  virtual std::int32_t DrawRandom(std::int32_t ParaRange);

 private:
  void UpdateChunkCapacity();
  void AppendChunk(std::int32_t ParaPosition, std::int32_t ParaSize);

  std::int32_t mCoreSize = 8000;
  std::int32_t mMaxWarriorSize = 100;
  std::int32_t mMaxWarriorCount = 0;
  std::int32_t mChunkCount = 0;
  std::int32_t mMaxChunkCount = 0;
  std::vector<TRandomWarriorPositionGeneratorChunk> mChunk;
  std::mt19937 mRandom;
};

}  // namespace halvorn
