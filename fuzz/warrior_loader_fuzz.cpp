// Feeds arbitrary bytes to the binary warrior loader: it must neither crash,
// read out of bounds, allocate without bound nor break Size == array length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <streambuf>

#include "authoring/redcode_warrior.h"

namespace {

// A read-only, seekable stream over the fuzzer's bytes, without copying them.
class TMemoryBuffer : public std::streambuf {
 public:
  TMemoryBuffer(const std::uint8_t* ParaData, std::size_t ParaSize) {
    char* begin = const_cast<char*>(reinterpret_cast<const char*>(ParaData));
    setg(begin, begin, begin + ParaSize);
  }

 protected:
  pos_type seekoff(off_type ParaOffset, std::ios_base::seekdir ParaDirection,
                   std::ios_base::openmode) override {
    char* base = ParaDirection == std::ios_base::beg   ? eback()
                 : ParaDirection == std::ios_base::cur ? gptr()
                                                       : egptr();
    char* target = base + ParaOffset;
    if (target < eback() || target > egptr()) return pos_type(off_type(-1));
    setg(eback(), target, egptr());
    return pos_type(target - eback());
  }
  pos_type seekpos(pos_type ParaPosition, std::ios_base::openmode ParaMode) override {
    return seekoff(off_type(ParaPosition), std::ios_base::beg, ParaMode);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* ParaData, std::size_t ParaSize) {
  TMemoryBuffer buffer(ParaData, ParaSize);
  std::istream stream(&buffer);
  halvorn::TRedcodeWarrior warrior;
  warrior.LoadFromStream(stream);
  // The count never exceeds the input's bytes, so the array stays small.
  if (warrior.Size() < 0 || static_cast<std::size_t>(warrior.Size()) > ParaSize) std::abort();
  if (warrior.Size() > 0 && warrior.Instruction(warrior.Size() - 1) == nullptr) std::abort();
  if (warrior.Instruction(warrior.Size()) != nullptr) std::abort();
  return 0;
}
