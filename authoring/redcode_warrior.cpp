#include "authoring/redcode_warrior.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <type_traits>

#include "authoring/latin1.h"

namespace halvorn {

namespace {

// Reads up to ParaCount bytes; true only when all of them arrived.
bool ReadBytes(std::istream& ParaStream, void* ParaTarget, std::streamsize ParaCount) {
  ParaStream.read(static_cast<char*>(ParaTarget), ParaCount);
  return ParaStream.gcount() == ParaCount;
}

// Little-endian field of ParaWidth bytes. A short read still stores the bytes
// that did arrive, as a partial read into the field would.
template <typename T>
bool ReadLittleEndian(std::istream& ParaStream, T& ParaField) {
  unsigned char bytes[sizeof(T)] = {};
  ParaStream.read(reinterpret_cast<char*>(bytes), sizeof(T));
  const auto delivered = static_cast<std::size_t>(ParaStream.gcount());
  using U = std::make_unsigned_t<T>;
  auto value = static_cast<U>(ParaField);
  for (std::size_t i = 0; i < delivered; ++i) {
    value = static_cast<U>(value & ~(static_cast<U>(0xFF) << (8 * i)));
    value = static_cast<U>(value | (static_cast<U>(bytes[i]) << (8 * i)));
  }
  ParaField = static_cast<T>(value);
  return delivered == sizeof(T);
}

bool ReadText(std::istream& ParaStream, std::string& ParaText) {
  std::int16_t length = 0;
  if (!ReadLittleEndian(ParaStream, length)) return false;
  // An empty text is this warrior's, not a gap to be filled by the last one's.
  if (length <= 0) {
    ParaText.clear();
    return true;
  }
  std::string bytes(static_cast<std::size_t>(length), '\0');
  if (!ReadBytes(ParaStream, bytes.data(), length)) return false;
  ParaText = BytesToUtf8(bytes);
  return true;
}

// Bytes between the read position and the end, or -1 when the stream cannot
// tell (a pipe, for example). Leaves the position where it was.
std::streamoff RemainingBytes(std::istream& ParaStream) {
  const std::istream::pos_type here = ParaStream.tellg();
  if (here == std::istream::pos_type(-1)) {
    ParaStream.clear();
    return -1;
  }
  ParaStream.seekg(0, std::ios::end);
  const std::istream::pos_type end = ParaStream.tellg();
  ParaStream.clear();
  ParaStream.seekg(here);
  if (end == std::istream::pos_type(-1) || !ParaStream) {
    ParaStream.clear();
    ParaStream.seekg(here);
    return -1;
  }
  return end - here;
}

constexpr std::streamsize RecordBytes = sizeof(TRedcodeInstruction);

}  // namespace

bool TRedcodeInstruction::LoadFromStream(std::istream& ParaStream) {
  return ReadLittleEndian(ParaStream, mCode) && ReadLittleEndian(ParaStream, mModifier) &&
         ReadLittleEndian(ParaStream, mAddressingModeA) &&
         ReadLittleEndian(ParaStream, mAddressingModeB) &&
         ReadLittleEndian(ParaStream, mValueA) && ReadLittleEndian(ParaStream, mValueB);
}

TRedcodeWarrior::TRedcodeWarrior() : mName("unknown"), mAuthor("unknown") {}

void TRedcodeWarrior::SetSize(std::int32_t ParaSize) {
  const std::int32_t size = std::max<std::int32_t>(ParaSize, 0);
  mInstruction.resize(static_cast<std::size_t>(size), TRedcodeInstruction{});
  mSize = size;
}

PRedcodeInstruction TRedcodeWarrior::GetInstructionPointer(int ParaIndex) {
  if (ParaIndex < 0 || ParaIndex >= mSize) return nullptr;
  return &mInstruction[static_cast<std::size_t>(ParaIndex)];
}

const TRedcodeInstruction* TRedcodeWarrior::GetInstructionPointer(int ParaIndex) const {
  if (ParaIndex < 0 || ParaIndex >= mSize) return nullptr;
  return &mInstruction[static_cast<std::size_t>(ParaIndex)];
}

bool TRedcodeWarrior::LoadFromStream(std::istream& ParaStream) {
  if (!ReadText(ParaStream, mName)) return false;
  if (!ReadText(ParaStream, mAuthor)) return false;

  std::uint32_t start = static_cast<std::uint16_t>(mInstructionStart);
  const bool startComplete = ReadLittleEndian(ParaStream, start);
  mInstructionStart = static_cast<std::int16_t>(start & 0xFFFF);
  if (!startComplete) return false;

  // The count is checked before it is stored, so that Size and the array always
  // agree and no count can make us allocate more than the file could fill.
  std::int32_t count = 0;
  if (!ReadLittleEndian(ParaStream, count)) return false;
  if (count < 0) return false;
  return LoadInstructions(ParaStream, count);
}

bool TRedcodeWarrior::LoadInstructions(std::istream& ParaStream, std::int32_t ParaCount) {
  const std::streamoff remaining = RemainingBytes(ParaStream);
  if (remaining >= 0) {
    // Whole records only: a count the stream cannot fill stores nothing.
    if (ParaCount > remaining / RecordBytes) return false;
    SetSize(ParaCount);
    for (std::int32_t index = 0; index < ParaCount; ++index)
      if (!mInstruction[static_cast<std::size_t>(index)].LoadFromStream(ParaStream)) return false;
    return true;
  }

  // A stream without positions: gather what it still holds (at most the whole
  // array's bytes) before the array is sized, so that memory follows the input.
  std::string buffer;
  const auto wanted = static_cast<std::size_t>(ParaCount) * RecordBytes;
  char chunk[65536];
  while (buffer.size() < wanted) {
    const auto ask = static_cast<std::streamsize>(std::min(sizeof chunk, wanted - buffer.size()));
    ParaStream.read(chunk, ask);
    const std::streamsize got = ParaStream.gcount();
    buffer.append(chunk, static_cast<std::size_t>(got));
    if (got < ask) break;
  }
  if (static_cast<std::size_t>(ParaCount) > buffer.size() / RecordBytes) return false;
  std::istringstream gathered(std::move(buffer));
  return LoadInstructions(gathered, ParaCount);
}

}  // namespace halvorn
