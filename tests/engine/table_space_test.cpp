#include "engine/table_space.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

namespace halvorn {
namespace {

using TPiece = std::pair<std::uintptr_t, std::size_t>;  // address, bytes

// Every piece must be zero, aligned as asked, writable, and apart from every other:
// tables are filled in place and never freed.
void ExpectDisjoint(std::vector<TPiece> Pieces) {
  std::sort(Pieces.begin(), Pieces.end());
  for (std::size_t i = 1; i < Pieces.size(); ++i)
    EXPECT_LE(Pieces[i - 1].first + Pieces[i - 1].second, Pieces[i].first) << "pieces " << i - 1 << " and " << i;
}

TPiece Take(std::size_t Bytes, std::size_t Alignment) {
  auto* piece = static_cast<unsigned char*>(TableSpace(Bytes, Alignment));
  const auto address = reinterpret_cast<std::uintptr_t>(piece);
  EXPECT_EQ(address % Alignment, 0u) << Bytes << " bytes";
  // The first and last bytes of each page: zero, then written.
  for (std::size_t at = 0; at < Bytes; at += 4096) {
    const std::size_t last = std::min(at + 4095, Bytes - 1);
    EXPECT_EQ(piece[at], 0) << Bytes << " bytes, at " << at;
    EXPECT_EQ(piece[last], 0) << Bytes << " bytes, at " << last;
    piece[at] = piece[last] = 0xA5;
  }
  return {address, Bytes};
}

TEST(TableSpace, PiecesAreZeroAlignedAndApart) {
  // Small and odd sizes, tables of the real sizes, and more than the shared block
  // holds, which must still be whole.
  const struct {
    std::size_t mBytes, mAlignment;
  } requests[] = {{1, 1},          {100, 8},        {4096, 4096},          {3, 64},
                  {1u << 19, 4096}, {1u << 20, 8},  {(1u << 21) + 5, 4096}, {1u << 20, 4096},
                  {24, 8}};
  std::vector<TPiece> pieces;
  for (const auto& r : requests) pieces.push_back(Take(r.mBytes, r.mAlignment));
  ExpectDisjoint(pieces);
}

TEST(TableSpace, ThreadsGetPiecesOfTheirOwn) {
  constexpr int Threads = 4, PerThread = 64;
  std::vector<std::vector<TPiece>> taken(Threads);
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t)
    threads.emplace_back([&taken, t] {
      for (int i = 0; i < PerThread; ++i) taken[static_cast<std::size_t>(t)].push_back(Take(40 + 8 * i, 8));
    });
  for (std::thread& thread : threads) thread.join();
  std::vector<TPiece> all;
  for (const auto& pieces : taken) all.insert(all.end(), pieces.begin(), pieces.end());
  ExpectDisjoint(all);
}

}  // namespace
}  // namespace halvorn
