/*
 * Turns core cells to and from their packed, printed and stored forms. The name tables are indexed
 * by the unpacked fields, and WarpAround keeps values inside the core. xSet and LoadFromStream
 * take what they are given, so data from outside needs Secure before its fields index tables of 18
 * or 27 entries.
 */
#include "engine/instruction.h"

#include <cstdlib>

namespace halvorn {

const char* const InstructionCodeName[18] = {"DAT", "MOV", "ADD", "SUB", "MUL", "DIV",
                                             "MOD", "JMP", "JMZ", "JMN", "DJN", "SPL",
                                             "SLT", "SEQ", "SNE", "NOP", "LDP", "STP"};

// Padded to three characters so that listings line up; the order must follow the mod_ numbers.
const char* const ModifierName[27] = {".A ", ".B ", ".AB", ".BA", ".F ", ".X ", ".I ",
                                      ".C ", ".CA", ".CB", ".AC", ".BC", ".M ", ".MA",
                                      ".MB", ".AM", ".BM", ".Y ", ".YA", ".YB", ".AY",
                                      ".BY", ".Z ", ".ZA", ".ZB", ".AZ", ".BZ"};

const char* const AddressingModeName[8] = {"#", "$", "@", "<", ">", "*", "{", "}"};

// With modulus 8000, -3 leaves remainder -3 and becomes 7997, while 16001 becomes 1.
std::int16_t WarpAround(int ParaValue, int ParaModulus) {
  auto r = static_cast<std::int16_t>(ParaValue % ParaModulus);
  if (r < 0) r = static_cast<std::int16_t>(r + ParaModulus);
  return r;
}

void Tinstruction::xSet(unsigned ParaInstructionCode, unsigned ParaModifier,
                        unsigned ParaAddressingModeA, std::int16_t ParaValueA,
                        unsigned ParaAddressingModeB, std::int16_t ParaValueB) {
  mCompressed = PackInstructionWord(ParaInstructionCode, ParaModifier, ParaAddressingModeA,
                                    ParaAddressingModeB);
  mValueA = ParaValueA;
  mValueB = ParaValueB;
}

// Five bits can hold 0 to 31, so opcode 20 folds to 2 (ADD) and modifier 27 to 0 (.A). Modes fill
// their three bits exactly and stay as they are.
void Tinstruction::Secure(int ParaCoreSize) {
  const unsigned code = InstructionCode() % 18;
  const unsigned modifier = Modifier() % 27;
  const unsigned modeA = AddressingModeA() % 8;
  mValueA = WarpAround(mValueA, ParaCoreSize);
  const unsigned modeB = AddressingModeB() % 8;
  mValueB = WarpAround(mValueB, ParaCoreSize);
  mCompressed = PackInstructionWord(code, modifier, modeA, modeB);
}

bool WriteLE16(std::ostream& ParaStream, std::uint16_t ParaValue) {
  // Splitting by shifts keeps the byte order the same on every host: 265 goes out as 09 01.
  const char bytes[2] = {static_cast<char>(ParaValue & 0xFF), static_cast<char>(ParaValue >> 8)};
  const auto before = ParaStream.tellp();
  ParaStream.write(bytes, 2);
  if (!ParaStream) return false;
  // Streams that cannot tell their position report success through their state alone.
  return before == std::ostream::pos_type(-1) || ParaStream.tellp() - before == 2;
}

bool ReadLE16(std::istream& ParaStream, std::uint16_t& ParaValue) {
  unsigned char bytes[2];
  ParaStream.read(reinterpret_cast<char*>(bytes), 2);
  // A short read leaves ParaValue untouched.
  if (ParaStream.gcount() != 2) return false;
  ParaValue = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
  return true;
}

bool Tinstruction::SaveToStream(std::ostream& ParaStream) const {
  return WriteLE16(ParaStream, mCompressed) &&
         WriteLE16(ParaStream, static_cast<std::uint16_t>(mValueA)) &&
         WriteLE16(ParaStream, static_cast<std::uint16_t>(mValueB));
}

// Fields are stored as they arrive, so a failure partway leaves the earlier ones already replaced.
bool Tinstruction::LoadFromStream(std::istream& ParaStream) {
  std::uint16_t word = 0;
  if (!ReadLE16(ParaStream, word)) return false;
  mCompressed = word;
  if (!ReadLE16(ParaStream, word)) return false;
  mValueA = static_cast<std::int16_t>(word);
  if (!ReadLE16(ParaStream, word)) return false;
  mValueB = static_cast<std::int16_t>(word);
  return true;
}

// Averages six equally weighted parts, each scaled by its largest possible difference. DAT against
// MOV with all else equal gives (94.12 + 500) / 6, about 99.02. Values count straight, not around
// the core, so 0 and 7999 are farthest apart at size 8000.
double Tinstruction::SimilarityPercentage(const Tinstruction& ParaInstruction,
                                          int ParaCoreSize) const {
  const auto diff = [](int a, int b) { return static_cast<double>(std::abs(a - b)); };
  // The divisor needs a core size above 1, and values already wrapped into the core keep each part
  // within 0 to 100.
  const double coreSpan = ParaCoreSize - 1;
  double sum = 0.0;
  sum += 100.0 - diff(ParaInstruction.InstructionCode(), InstructionCode()) / 17.0 * 100.0;
  sum += 100.0 - diff(ParaInstruction.Modifier(), Modifier()) / 26.0 * 100.0;
  sum += 100.0 - diff(ParaInstruction.AddressingModeA(), AddressingModeA()) / 7.0 * 100.0;
  sum += 100.0 - diff(ParaInstruction.AddressingModeB(), AddressingModeB()) / 7.0 * 100.0;
  sum += 100.0 - diff(ParaInstruction.mValueA, mValueA) / coreSpan * 100.0;
  sum += 100.0 - diff(ParaInstruction.mValueB, mValueB) / coreSpan * 100.0;
  return sum / 6.0;
}

}  // namespace halvorn
