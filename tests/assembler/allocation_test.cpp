// Running out of memory anywhere in the assembler gives an error result (and
// pmarsw95 exit status 2), never an exception or an abort. This program replaces the
// global allocation functions so that one chosen allocation fails, and tries every
// allocation of an assembly in turn.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "assembler/assembler.h"
#include "assembler/command_line.h"

namespace {
long gCountdown = -1;  // the allocation that fails: 0 is the next one; below 0, none

// Out of line, so that the compiler cannot pair a replaced new with a free it
// inlines into the caller and warn about a mismatch that is none.
[[gnu::noinline]] void* Allocate(std::size_t size) {
  if (gCountdown >= 0 && gCountdown-- == 0) throw std::bad_alloc();
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}

[[gnu::noinline]] void Release(void* p) noexcept { std::free(p); }
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// The library asks for some buffers without exceptions (std::stable_sort does).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace halvorn {
namespace {

// Labels, a loop with its counter, EQUs of one and several lines, an assertion, a
// register, a start: every part of the assembler allocates on the way.
const char* const Source =
    ";redcode-94\n;name Failing\n;author Someone\n;assert CORESIZE > 0\n"
    "step equ 3*2\npair equ mov 0, 1\n     equ jmp -1\n"
    "start pair\nn for 3\nx&n dat #-1n, step+n\n rof\n mov a=2, x01\n end start\n";

TEST(AssemblerAllocation, EveryFailedAllocationIsAnError) {
  const std::string source = Source;
  const std::string file = "t.red";
  const AssemblerSettings settings;
  const AssembleResult reference = Assemble(source, file, settings);
  ASSERT_FALSE(reference.HasErrors()) << reference.DiagnosticsText();
  int failures = 0;
  for (long n = 0;; ++n) {
    gCountdown = n;
    AssembleResult result;
    bool threw = false;
    try {
      result = Assemble(source, file, settings);
    } catch (...) {
      threw = true;
    }
    const bool failed = gCountdown < 0;  // the chosen allocation was reached
    gCountdown = -1;
    ASSERT_FALSE(threw) << "allocation " << n;
    if (!failed) break;  // the whole assembly ran with fewer allocations
    ++failures;
    if (result.mOutOfMemory) {
      EXPECT_TRUE(result.HasErrors());
      EXPECT_TRUE(result.mInstructions.empty());
      EXPECT_NE(result.DiagnosticsText().find(": error: out of memory while assembling"), std::string::npos);
    } else {
      // The failure hit the copy of the result on its way out: nothing else may differ.
      EXPECT_EQ(BinaryImage(result), BinaryImage(reference)) << "allocation " << n;
    }
  }
  EXPECT_GT(failures, 50);
}

TEST(AssemblerAllocation, Pmarsw95ExitsWithStatus2) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "assembler-allocation-test";
  std::filesystem::create_directories(dir);
  const std::string input = (dir / "in.red").string();
  std::ofstream(input, std::ios::binary) << Source;
  const std::string text = (dir / "out.red").string();
  const char* const argv[] = {"pmarsw95", input.c_str(), "-W", text.c_str()};
  for (long n = 0;; ++n) {
    std::ostringstream out, err;
    gCountdown = n;
    int status = -1;
    bool threw = false;
    try {
      status = RunAssemblerProgram(4, argv, out, err);
    } catch (...) {
      threw = true;
    }
    const bool failed = gCountdown < 0;
    gCountdown = -1;
    ASSERT_FALSE(threw) << "allocation " << n;
    if (!failed) {
      EXPECT_EQ(status, ExitSuccess);
      break;
    }
    // Out of memory is status 2; a file that could not be written is status 1.
    EXPECT_TRUE(status == ExitUsageError || status == ExitSuccess ||
                (status == ExitAssemblyError && err.str().find("cannot write") != std::string::npos))
        << "allocation " << n << ": " << status << " " << err.str();
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace halvorn
