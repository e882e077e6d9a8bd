#include "engine/random_position_generator.h"

#include <chrono>

namespace halvorn {

TRandomWarriorPositionGenerator::TRandomWarriorPositionGenerator()
    : mRandom(static_cast<std::uint32_t>(
          std::chrono::high_resolution_clock::now().time_since_epoch().count())) {
  UpdateChunkCapacity();
}

void TRandomWarriorPositionGenerator::SetCoreSize(std::int32_t ParaValue) {
  if (ParaValue == mCoreSize) return;
  mCoreSize = ParaValue;
  UpdateChunkCapacity();
}

void TRandomWarriorPositionGenerator::SetMaxWarriorSize(std::int32_t ParaValue) {
  if (ParaValue == mMaxWarriorSize) return;
  mMaxWarriorSize = ParaValue;
  UpdateChunkCapacity();
}

void TRandomWarriorPositionGenerator::UpdateChunkCapacity() {
  if (mMaxWarriorSize <= 0) return;
  mMaxWarriorCount = mCoreSize / (2 * mMaxWarriorSize - 1);
  mMaxChunkCount = mMaxWarriorCount + 2;
  mChunk.resize(static_cast<std::size_t>(mMaxChunkCount < 0 ? 0 : mMaxChunkCount));
  if (mChunkCount > mMaxChunkCount) mChunkCount = 0;
}

void TRandomWarriorPositionGenerator::Initialize() {
  mChunkCount = 0;
  // A core that cannot take one block offers no chunk at all, rather than one
  // that no draw could ever fit.
  if (mMaxWarriorSize > 0 && mCoreSize >= mMaxWarriorSize) AppendChunk(0, mCoreSize);
}

void TRandomWarriorPositionGenerator::AppendChunk(std::int32_t ParaPosition, std::int32_t ParaSize) {
  // The array has room for every chunk the core can hold; should that ever
  // fall short, the piece is dropped like a piece too small for a block.
  if (mChunkCount >= static_cast<std::int32_t>(mChunk.size())) return;
  mChunk[static_cast<std::size_t>(mChunkCount++)] = {ParaPosition, ParaSize};
}

std::int32_t TRandomWarriorPositionGenerator::DrawRandom(std::int32_t ParaRange) {
  // Plain rejection keeps the draw uniform and the same for the same seed on every library.
  const std::uint64_t range = static_cast<std::uint64_t>(ParaRange);
  const std::uint64_t span = std::uint64_t(1) << 32;
  const std::uint64_t limit = span - span % range;
  std::uint64_t value;
  do value = mRandom(); while (value >= limit);
  return static_cast<std::int32_t>(value % range);
}

bool TRandomWarriorPositionGenerator::RandomWarriorPosition(std::int32_t& ParaPosition) {
  if (mChunkCount <= 0 || mMaxWarriorSize <= 0 || mCoreSize <= 0) return false;
  for (;;) {
    const std::int32_t r = DrawRandom(mCoreSize);
    for (std::int32_t i = 0; i < mChunkCount; ++i) {
      const TRandomWarriorPositionGeneratorChunk chunk = mChunk[static_cast<std::size_t>(i)];
      if (chunk.mPosition > r || r + mMaxWarriorSize > chunk.mPosition + chunk.mSize) continue;
      const std::int32_t left = r - chunk.mPosition;
      const std::int32_t right = chunk.mSize - left - mMaxWarriorSize;
      if (left >= mMaxWarriorSize) AppendChunk(chunk.mPosition, left);
      if (right >= mMaxWarriorSize) AppendChunk(chunk.mPosition + left + mMaxWarriorSize, right);
      ParaPosition = r;
      for (std::int32_t k = i + 1; k < mChunkCount; ++k)
        mChunk[static_cast<std::size_t>(k - 1)] = mChunk[static_cast<std::size_t>(k)];
      --mChunkCount;
      return true;
    }
  }
}

}  // namespace halvorn
