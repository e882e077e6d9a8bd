// Feeds arbitrary bytes to the assembler. Besides not crashing, hanging or leaking,
// whatever assembles must give a load file that assembles again to the same binary.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "assembler/assembler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halvorn;
  AssemblerSettings settings;
  // The first byte picks a core size and length limit, so small and odd settings get exercised too.
  std::size_t skip = 0;
  if (size > 0 && data[0] < 8) {
    static const int coreSizes[8] = {1, 2, 7, 32, 55, 800, 8000, 16384};
    settings.mCoreSize = coreSizes[data[0]];
    settings.mMaxLength = data[0] == 0 ? 0 : 1 + data[0] * 30;
    skip = 1;
  }
  const std::string source(reinterpret_cast<const char*>(data) + skip, size - skip);
  const AssembleResult result = Assemble(source, "fuzz.red", settings);
  if (result.HasErrors()) {
    if (!result.mInstructions.empty()) std::abort();
    return 0;
  }
  const AssembleResult again = Assemble(LoadFileText(result), "load.red", settings);
  if (again.HasErrors() || BinaryImage(again) != BinaryImage(result)) std::abort();
  return 0;
}
