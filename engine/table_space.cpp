#include "engine/table_space.h"

#include <sys/mman.h>

#include <mutex>
#include <new>

namespace halvorn {

namespace {

constexpr std::size_t HugePageBytes = std::size_t{1} << 21;

// Zero until written, like any static storage: untouched pages cost nothing.
alignas(HugePageBytes) unsigned char gBlock[HugePageBytes];

}  // namespace

void* TableSpace(std::size_t Bytes, std::size_t Alignment) {
  static std::mutex mutex;
  static std::size_t used = 0;
  static const bool advised = [] {
    // Before the block's first touch: a huge page is only put where none is yet.
#ifdef MADV_HUGEPAGE
    madvise(gBlock, HugePageBytes, MADV_HUGEPAGE);
#endif
    return true;
  }();
  (void)advised;
  {
    const std::lock_guard lock(mutex);
    const std::size_t at = (used + Alignment - 1) / Alignment * Alignment;
    if (at + Bytes <= HugePageBytes) {
      used = at + Bytes;
      return gBlock + at;
    }
  }
  // Whole pages, zero and untouched until used.
  void* pages = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) throw std::bad_alloc();
  return pages;
}

}  // namespace halvorn
