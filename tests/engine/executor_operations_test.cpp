// Every opcode under every modifier, checked against a plain model of the field
// semantics, and the cases that are easy to get wrong checked against literal numbers.
#include "engine/executor.h"
#include "engine/process_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace halvorn {
namespace {

// Opcode and modifier go to xSet as given, undefined numbers included, which
// UndefinedWordsExecuteAsNop relies on. The two values are cast to 16 bits but not reduced, so
// they must already be in range.
Tinstruction Make(unsigned code, unsigned modifier, unsigned modeA, int a, unsigned modeB, int b) {
  Tinstruction i{};
  i.xSet(code, modifier, modeA, static_cast<std::int16_t>(a), modeB, static_cast<std::int16_t>(b));
  return i;
}

// ---------------------------------------------------------------------------------
// The model: an instruction as six numbered fields, each modifier read from its name.

enum { A, B, C, M, Y, Z };

// The array is indexed by the enumerators above: the two values, the opcode, the modifier, the
// A-mode and the B-mode. With all six as plain integers, the model can move any field into any
// other with the same code.
struct TFields {
  // The wider type also holds results before their reduction. The largest product, 16383 * 16383,
  // still fits an int of 32 bits.
  int v[6];
};

// The initialisers must stay in the order of the enumerators, because the model reaches them only
// by index.
TFields Unpack(const Tinstruction& i) {
  return {{i.mValueA, i.mValueB, static_cast<int>(i.InstructionCode()),
           static_cast<int>(i.Modifier()), static_cast<int>(i.AddressingModeA()),
           static_cast<int>(i.AddressingModeB())}};
}

// The inverse of Unpack. Nothing is reduced here, so every field must already be within its
// RangeOf. Make takes each mode before its value, hence the order Y, A, Z, B.
Tinstruction Pack(const TFields& f) {
  return Make(static_cast<unsigned>(f.v[C]), static_cast<unsigned>(f.v[M]),
              static_cast<unsigned>(f.v[Y]), f.v[A], static_cast<unsigned>(f.v[Z]), f.v[B]);
}

// The number of values each field can take: the core size for the two values, 18 opcodes, 27
// modifiers and 8 modes. A result is reduced by the range of the field it is written to, not the
// one it came from. The loops over opcodes and modifiers in the tests use the same 18 and 27.
int RangeOf(int field, int N) {
  const int ranges[6] = {N, N, 18, 27, 8, 8};
  return ranges[field];
}

// The result is in 0 to r - 1 for negative x too, where % alone would keep the sign: 3 - 5 = -2
// becomes 7998 with r = 8000.
int Mod(int x, int r) { return ((x % r) + r) % r; }

int Letter(char c) { return static_cast<int>(std::string("ABCMYZ").find(c)); }

// ".AB" -> "AB", ".F " -> "F".
std::string Letters(unsigned modifier) {
  std::string name = ModifierName[modifier];
  std::string letters;
  for (char c : name)
    if (c != '.' && c != ' ') letters += c;
  return letters;
}

std::vector<std::pair<int, int>> PairsOf(const std::string& letters) {
  if (letters == "F" || letters == "I") return {{A, A}, {B, B}};
  if (letters == "X") return {{A, B}, {B, A}};
  if (letters.size() == 1) return {{Letter(letters[0]), Letter(letters[0])}};
  return {{Letter(letters[0]), Letter(letters[1])}};
}

// What one step must leave behind: the cell at the B-pointer, the whole P-space, and the addresses
// queued once the stepping process has been taken off. The model touches no other core cell, so it
// reports none.
struct TModelResult {
  TFields mTarget;
  std::vector<std::int16_t> mPSpace;
  // In queue order, and empty when the process ends.
  std::vector<int> mQueued;
};

// The registers ar and br are kept apart from the live target t, because an operand can change a
// cell after it was copied. Operations read the registers and write to t; DJN alone also reads t.
// The model assumes a single process and a queue with room for two, so the limit on SPL is left to
// the literal cases.
TModelResult Model(unsigned code, unsigned modifier, TFields ar, TFields br, TFields t,
                   std::vector<std::int16_t> p, int N, int pc, int aPointer) {
  const std::string letters = Letters(modifier);
  const bool wholePair = letters == "F" || letters == "X" || letters == "I";
  const auto pairs = PairsOf(letters);
  // Both successors wrap: from PC 7998 in a core of 8000 the next address is 7999 and a skip lands
  // on 0.
  const int next = (pc + 1) % N;
  const int skip = (pc + 2) % N;
  // The size has to be read here, before p is moved into the result below.
  const int ps = static_cast<int>(p.size());
  std::vector<int> tested;
  // The fields that JMZ, JMN and DJN look at. They have no source, so a modifier of two letters
  // counts only through its second one: AB tests the B value, just as B does.
  if (wholePair) tested = {A, B};
  else tested = {pairs[0].second};

  // The target starts as the live cell, so fields that an operation does not write keep their
  // contents. The queue starts empty, which already is the whole result of DAT.
  TModelResult r{t, std::move(p), {}};
  switch (code) {
    case op_dat:
      break;
    case op_mov:
      // MOV.I takes over all six fields, each already in its own range. Any other MOV can cross
      // into a smaller field and needs the reduction: 13 moved by BZ becomes mode 13 mod 8 = 5.
      if (letters == "I") r.mTarget = ar;
      else
        for (auto [s, d] : pairs) r.mTarget.v[d] = Mod(ar.v[s], RangeOf(d, N));
      r.mQueued = {next};
      break;
    case op_add:
    case op_sub:
    case op_mul:
      for (auto [s, d] : pairs) {
        // Both operands come from the registers, and the source is subtracted from the
        // destination, not the other way round.
        const int x = code == op_add ? br.v[d] + ar.v[s]
                      : code == op_sub ? br.v[d] - ar.v[s]
                                       : br.v[d] * ar.v[s];
        // The range of the destination decides. In a core of 8000 the product 3 * 4000 = 12000 is
        // stored as 4000, while a sum written to the opcode is reduced modulo 18.
        r.mTarget.v[d] = Mod(x, RangeOf(d, N));
      }
      r.mQueued = {next};
      break;
    case op_div:
    case op_mod: {
      // A zero divisor stops only its own pair. The other pair is still computed and written
      // before the process ends, so 10 / 3 = 3 is stored by a DIV.F whose A divisor is 0.
      bool byZero = false;
      for (auto [s, d] : pairs) {
        if (ar.v[s] == 0) byZero = true;
        else r.mTarget.v[d] = code == op_div ? br.v[d] / ar.v[s] : br.v[d] % ar.v[s];
      }
      if (!byZero) r.mQueued = {next};
      break;
    }
    case op_jmp:
      r.mQueued = {aPointer};
      break;
    case op_jmz:
    case op_jmn: {
      // JMN is the exact opposite of JMZ. With F, X or I, JMZ jumps only if both values are 0, and
      // JMN jumps if at least one of them is not.
      bool allZero = true;
      for (int f : tested) allZero = allZero && br.v[f] == 0;
      r.mQueued = {(code == op_jmz) == allZero ? aPointer : next};
      break;
    }
    case op_djn: {
      // The live cell and the register are decremented separately, and the register alone decides.
      // They differ when an operand has changed the cell after the copy: with a postincremented 0
      // the cell goes 0, 1, 0, but the register goes from 0 to 7999 and the jump is taken.
      bool anyNonZero = false;
      for (int f : tested) {
        r.mTarget.v[f] = Mod(r.mTarget.v[f] - 1, RangeOf(f, N));
        br.v[f] = Mod(br.v[f] - 1, RangeOf(f, N));
        anyNonZero = anyNonZero || br.v[f] != 0;
      }
      r.mQueued = {anyNonZero ? aPointer : next};
      break;
    }
    case op_spl:
      // The order matters: the process itself goes on first and the new one is queued behind it.
      r.mQueued = {next, aPointer};
      break;
    case op_slt:
    case op_seq:
    case op_sne: {
      bool holds = true;
      if (letters == "I" && code != op_slt) {
        for (int f = 0; f < 6; ++f) holds = holds && ar.v[f] == br.v[f];
      } else {
        // The fields are compared as they are, without reduction, even when their ranges differ:
        // under CA, opcode 17 is less than the value 18.
        for (auto [s, d] : pairs)
          holds = holds && (code == op_slt ? ar.v[s] < br.v[d] : ar.v[s] == br.v[d]);
      }
      // The negation comes after all pairs are combined, so SNE skips as soon as one pair differs,
      // whereas SEQ and SLT need every pair to hold.
      if (code == op_sne) holds = !holds;
      r.mQueued = {holds ? skip : next};
      break;
    }
    case op_nop:
      r.mQueued = {next};
      break;
    case op_ldp: {
      const auto [s, d] = wholePair ? std::pair<int, int>{B, B} : pairs[0];
      // The source field is an index and wraps at the size of the P-space: with 500 entries, 503
      // reads entry 3.
      const int loaded = r.mPSpace[static_cast<std::size_t>(Mod(ar.v[s], ps))];
      // P-space entries are below the core size in these tests, so a value field takes them
      // unchanged. The smaller fields need the reduction: 7999 loaded into the opcode becomes 7999
      // mod 18 = 7, which is JMP.
      r.mTarget.v[d] = d == A || d == B ? loaded : Mod(loaded, RangeOf(d, N));
      r.mQueued = {next};
      break;
    }
    case op_stp: {
      const auto [s, d] = wholePair ? std::pair<int, int>{B, B} : pairs[0];
      // Here the index comes from the destination field of the B-register and the stored number
      // from the A-register. The core cell itself stays as it was.
      r.mPSpace[static_cast<std::size_t>(Mod(br.v[d], ps))] = static_cast<std::int16_t>(ar.v[s]);
      r.mQueued = {next};
      break;
    }
  }
  return r;
}

// Reads the queue by position without taking anything off it, so order and number of processes can
// be compared in one go.
std::vector<int> QueueContents(const TSimulatorProcessQueue& q) {
  std::vector<int> out;
  for (int i = 0; i < q.Processes(); ++i) out.push_back(q.At(i));
  return out;
}

// A register pair to run every opcode-and-modifier pair against.
struct TDataSet {
  const char* mName;
  int mCoreSize;
  int mPC;
  Tinstruction mA;  // cell the A operand designates
  Tinstruction mB;  // cell the B operand designates (also the live target)
};

// For example, ADD.F on the mixed set gives A 7000 + 1234 = 8234, reduced to 234, and B 3 + 4321 =
// 4324. SUB.F gives B 3 - 4321 = -4318, which becomes 3682.
const TDataSet DataSets[] = {
    // Distinct non-zero fields: sums overflow, differences go negative, small fields reduce.
    {"mixed", 8000, 5, Make(op_div, mod_m, am_b_predecrement, 1234, am_a_indirect, 4321),
     Make(op_ldp, 20, am_a_indirect, 7000, am_b_indirect, 3)},
    // Zeros: divisions by zero, jumps on zero, decrements through zero.
    {"zeros", 8000, 7998, Make(op_dat, mod_f, am_immediate, 0, am_direct, 9),
     Make(op_dat, mod_a, am_immediate, 1, am_immediate, 0)},
    // The smallest core; equal values, different modifiers; a skip from PC N - 2.
    {"small core", 32, 30, Make(op_mov, mod_i, am_direct, 31, am_b_postincrement, 31),
     Make(op_mov, mod_x, am_direct, 31, am_b_postincrement, 31)},
    // The largest core and the largest field numbers.
    {"large core", 16384, 16383, Make(op_stp, mod_bz, am_a_postincrement, 16383, am_a_postincrement, 1),
     Make(op_stp, mod_bz, am_a_postincrement, 16383, am_a_postincrement, 16383)},
};

// Every set runs through all 18 opcodes and 27 modifiers, each step on a fresh core, P-space and
// queue, so no combination can influence the next.
TEST(ExecutorOperations, EveryDefinedPairMatchesTheFieldModel) {
  for (const TDataSet& data : DataSets) {
    const int N = data.mCoreSize;
    const int pc = data.mPC;
    const int a = 7;
    // The same as going back by 5. At every core size used, the executing cell, the A cell and the
    // B cell are then three different addresses: in the core of 32 with PC 30 they are 30, 5 and
    // 25.
    const int b = N - 5;
    const int aPointer = (pc + a) % N;
    const int bPointer = (pc + b) % N;
    const int pSpaceSize = N / 16;

    for (unsigned code = 0; code < 18; ++code) {
      for (unsigned modifier = 0; modifier < 27; ++modifier) {
        SCOPED_TRACE(std::string(data.mName) + ": " + InstructionCodeName[code] +
                     ModifierName[modifier]);
        std::vector<Tinstruction> core(static_cast<std::size_t>(N), EmptyCell);
        // Direct modes change nothing during operand evaluation, so every difference in the core
        // comes from the operation itself.
        core[static_cast<std::size_t>(pc)] = Make(code, modifier, am_direct, a, am_direct, b);
        core[static_cast<std::size_t>(aPointer)] = data.mA;
        core[static_cast<std::size_t>(bPointer)] = data.mB;
        std::vector<std::int16_t> pSpace(static_cast<std::size_t>(pSpaceSize));
        // The entries differ from each other and stay below N, so a load through a wrong index
        // shows up as a wrong number.
        for (int i = 0; i < pSpaceSize; ++i)
          pSpace[static_cast<std::size_t>(i)] = static_cast<std::int16_t>((i * 97 + 13) % N);
        TSimulatorProcessQueue queue;
        queue.SetMaxProcesses(8);
        queue.EnQueue(static_cast<std::int16_t>(pc));

        // The B cell is passed twice, as register and as live target, because with a direct
        // operand the two are still equal when the operation starts.
        const TModelResult expected = Model(code, modifier, Unpack(data.mA), Unpack(data.mB),
                                            Unpack(data.mB), pSpace, N, pc, aPointer);
        std::vector<Tinstruction> expectedCore = core;
        // The only core cell the step may change, and it stays equal to its old contents for
        // operations that write nothing there.
        expectedCore[static_cast<std::size_t>(bPointer)] = Pack(expected.mTarget);

        THeadlessFrame frame;
        ExecuteStep(frame, core.data(), N, queue, pSpace.data(), pSpaceSize);

        // Compared on its own first, so that a wrong result can be told from a stray write, which
        // only the comparison of the whole core finds.
        EXPECT_EQ(core[static_cast<std::size_t>(bPointer)], Pack(expected.mTarget));
        EXPECT_TRUE(core == expectedCore) << "a cell other than the target changed";
        EXPECT_EQ(pSpace, expected.mPSpace);
        EXPECT_EQ(QueueContents(queue), expected.mQueued);
      }
    }
  }
}

// The same pairs with an immediate B operand behind an A operand that changes the
// executing cell itself: the B-pointer is PC, and the B-register and the target are
// the cell as the A operand's increment left it, while the A-register is the cell
// before it.
TEST(ExecutorOperations, EveryDefinedPairWithAnImmediateBMatchesTheFieldModel) {
  const int N = 8000;
  const int pc = 4000;
  const int pSpaceSize = N / 16;
  // One mode goes through the A value and the other through the B value, so the two runs change
  // different fields of the executing cell.
  for (unsigned modeA : {am_a_postincrement, am_b_postincrement}) {
    for (unsigned code = 0; code < 18; ++code) {
      for (unsigned modifier = 0; modifier < 27; ++modifier) {
        SCOPED_TRACE(std::string(AddressingModeName[modeA]) + ": " + InstructionCodeName[code] +
                     ModifierName[modifier]);
        std::vector<Tinstruction> core(static_cast<std::size_t>(N), EmptyCell);
        // The indirection goes through the value the mode increments, which is 0.
        const Tinstruction fetched =
            Make(code, modifier, modeA, 0, am_immediate, modeA == am_a_postincrement ? 3 : 0);
        core[static_cast<std::size_t>(pc)] = fetched;
        std::vector<std::int16_t> pSpace(static_cast<std::size_t>(pSpaceSize));
        for (int i = 0; i < pSpaceSize; ++i)
          pSpace[static_cast<std::size_t>(i)] = static_cast<std::int16_t>((i * 97 + 13) % N);
        TSimulatorProcessQueue queue;
        queue.SetMaxProcesses(8);
        queue.EnQueue(static_cast<std::int16_t>(pc));

        // A value 0 through the executing cell: A-pointer PC, A-register the cell as
        // fetched; the cell's A (}) or B (>) value goes up by one.
        TFields live = Unpack(fetched);
        // The value incremented is 0 in both modes, so it becomes 1 and cannot wrap.
        live.v[modeA == am_a_postincrement ? A : B] += 1;
        // The A-register is the cell as fetched, while the B-register and the target are the
        // incremented one, and a jump leads back to PC. With }, SNE.A therefore compares 0 with 1
        // and skips to 4002.
        const TModelResult expected = Model(code, modifier, Unpack(fetched), live, live, pSpace, N, pc, pc);

        THeadlessFrame frame;
        ExecuteStep(frame, core.data(), N, queue, pSpace.data(), pSpaceSize);

        // The executing cell is the only one in use, so the expected core can be built from empty
        // cells and this one result.
        std::vector<Tinstruction> expectedCore(static_cast<std::size_t>(N), EmptyCell);
        expectedCore[static_cast<std::size_t>(pc)] = Pack(expected.mTarget);
        EXPECT_EQ(core[static_cast<std::size_t>(pc)], Pack(expected.mTarget));
        EXPECT_TRUE(core == expectedCore) << "a cell other than the target changed";
        EXPECT_EQ(pSpace, expected.mPSpace);
        EXPECT_EQ(QueueContents(queue), expected.mQueued);
      }
    }
  }
}

// ---------------------------------------------------------------------------------
// Literal cases: one step from a prepared core, the cells and queue that must follow.

struct TCell {
  int mAddress;
  Tinstruction mCell;
};

// Rows name the fields they set, and designated initialisers must follow the order of declaration.
// The defaults let a row show only what matters to it; an omitted mAfter or mPSpaceAfter means
// that nothing may change there.
struct TStepCase {
  const char* mName;
  int mCoreSize = 8000;
  int mPC = 100;
  // Has to contain the instruction at mPC, since every address not listed holds EmptyCell.
  std::vector<TCell> mBefore = {};
  std::vector<TCell> mAfter = {};  // cells that must differ afterwards, with their contents
  // Everything queued after the step, the other processes included. They come first, as the
  // stepping process is queued again behind them.
  std::vector<int> mQueueAfter = {};
  // The stepping process counts towards this limit until it is taken off, so a row may list at
  // most one fewer other process.
  int mQueueCapacity = 8;
  std::vector<int> mOtherProcesses = {};  // queued behind the stepping process
  // Pairs of index and value; the remaining entries are 0.
  std::vector<std::pair<int, int>> mPSpaceBefore = {};
  std::vector<std::pair<int, int>> mPSpaceAfter = {};
};

void RunStepCase(const TStepCase& c) {
  SCOPED_TRACE(c.mName);
  const int N = c.mCoreSize;
  const int pSpaceSize = N / 16;
  std::vector<Tinstruction> core(static_cast<std::size_t>(N), EmptyCell);
  for (const TCell& cell : c.mBefore) core[static_cast<std::size_t>(cell.mAddress)] = cell.mCell;
  // Both expectations, here and for the P-space below, are copies of the prepared state with the
  // listed changes laid over them, so an unlisted change is a failure.
  std::vector<Tinstruction> expectedCore = core;
  for (const TCell& cell : c.mAfter) expectedCore[static_cast<std::size_t>(cell.mAddress)] = cell.mCell;
  std::vector<std::int16_t> pSpace(static_cast<std::size_t>(pSpaceSize), 0);
  for (auto [i, v] : c.mPSpaceBefore) pSpace[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(v);
  std::vector<std::int16_t> expectedPSpace = pSpace;
  for (auto [i, v] : c.mPSpaceAfter) expectedPSpace[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(v);
  TSimulatorProcessQueue queue;
  queue.SetMaxProcesses(c.mQueueCapacity);
  // Queued before the others, because the step executes the process at the front.
  queue.EnQueue(static_cast<std::int16_t>(c.mPC));
  for (int address : c.mOtherProcesses) queue.EnQueue(static_cast<std::int16_t>(address));

  THeadlessFrame frame;
  ExecuteStep(frame, core.data(), N, queue, pSpace.data(), pSpaceSize);

  // A loop instead of one comparison of the vectors, so that a failure gives the address and
  // contents of each wrong cell.
  for (int i = 0; i < N; ++i) {
    const auto index = static_cast<std::size_t>(i);
    if (core[index] != expectedCore[index]) {
      ADD_FAILURE() << "cell " << i << ": A " << core[index].mValueA << " B "
                    << core[index].mValueB << " word " << core[index].mCompressed
                    << ", expected A " << expectedCore[index].mValueA << " B "
                    << expectedCore[index].mValueB << " word " << expectedCore[index].mCompressed;
    }
  }
  EXPECT_EQ(pSpace, expectedPSpace);
  EXPECT_EQ(QueueContents(queue), c.mQueueAfter);
}

constexpr unsigned I_ = am_immediate;
constexpr unsigned D_ = am_direct;

// The expected numbers are written out and do not pass through Model, so a mistake shared by the
// model and the executor would still be found here.
TEST(ExecutorOperations, LiteralCases) {
  // Two rows traced. DIV.X <0, #0 lowers its own B value from 0 to 7999 and points at cell 99,
  // which holds 6 and 4; the B-register is the changed cell, so B becomes 7999 / 6 = 1333 and A
  // becomes 0 / 4 = 0. SPL with capacity 3 behind 50 and 51: taking the process off frees one
  // slot, the next address 11 fills it, and the A-pointer 20 finds no room.
  const TStepCase cases[] = {
      {.mName = "DAT.F ends the process",
       .mBefore = {{100, Make(op_dat, mod_f, D_, 0, D_, 0)}},
       .mQueueAfter = {}},
      {.mName = "DAT.F leaves the other processes",
       .mBefore = {{100, Make(op_dat, mod_f, D_, 0, D_, 0)}},
       .mQueueAfter = {40},
       .mOtherProcesses = {40}},
      {.mName = "SPL queues the next address, then the A-pointer",
       .mPC = 10,
       .mBefore = {{10, Make(op_spl, mod_b, D_, 10, D_, 0)}},
       .mQueueAfter = {50, 11, 20},
       .mQueueCapacity = 3,
       .mOtherProcesses = {50}},
      {.mName = "SPL with one free slot keeps only the next address",
       .mPC = 10,
       .mBefore = {{10, Make(op_spl, mod_b, D_, 10, D_, 0)}},
       .mQueueAfter = {50, 11},
       .mQueueCapacity = 2,
       .mOtherProcesses = {50}},
      {.mName = "SPL with a full queue: the process continues, nothing new",
       .mPC = 10,
       .mBefore = {{10, Make(op_spl, mod_b, D_, 10, D_, 0)}},
       .mQueueAfter = {50, 51, 11},
       .mQueueCapacity = 3,
       .mOtherProcesses = {50, 51}},
      {.mName = "DIV.F with one zero divisor does the other pair and ends",
       .mBefore = {{100, Make(op_div, mod_f, D_, 1, D_, 2)},
                   {101, Make(op_dat, mod_f, I_, 0, I_, 3)},
                   {102, Make(op_dat, mod_f, I_, 7, I_, 10)}},
       .mAfter = {{102, Make(op_dat, mod_f, I_, 7, I_, 3)}},
       .mQueueAfter = {}},
      {.mName = "MOD.X with one zero divisor does the other pair and ends",
       .mBefore = {{100, Make(op_mod, mod_x, D_, 1, D_, 2)},
                   {101, Make(op_dat, mod_f, I_, 4, I_, 0)},
                   {102, Make(op_dat, mod_f, I_, 9, I_, 10)}},
       .mAfter = {{102, Make(op_dat, mod_f, I_, 9, I_, 2)}},
       .mQueueAfter = {}},
      {.mName = "DIV.X with the other divisor zero",
       .mBefore = {{100, Make(op_div, mod_x, D_, 1, D_, 2)},
                   {101, Make(op_dat, mod_f, I_, 0, I_, 4)},
                   {102, Make(op_dat, mod_f, I_, 9, I_, 10)}},
       .mAfter = {{102, Make(op_dat, mod_f, I_, 2, I_, 10)}},
       .mQueueAfter = {}},
      {.mName = "MOD.F with both divisors zero writes nothing",
       .mBefore = {{100, Make(op_mod, mod_f, D_, 1, D_, 2)},
                   {101, Make(op_dat, mod_f, I_, 0, I_, 0)},
                   {102, Make(op_dat, mod_f, I_, 9, I_, 10)}},
       .mQueueAfter = {}},
      {.mName = "DIV.A by zero ends the process",
       .mBefore = {{100, Make(op_div, mod_a, D_, 1, D_, 2)},
                   {102, Make(op_dat, mod_f, I_, 9, I_, 10)}},
       .mQueueAfter = {}},
      {.mName = "DJN.B from 1 goes on",
       .mBefore = {{100, Make(op_djn, mod_b, D_, 5, D_, 2)},
                   {102, Make(op_dat, mod_f, I_, 0, I_, 1)}},
       .mAfter = {{102, Make(op_dat, mod_f, I_, 0, I_, 0)}},
       .mQueueAfter = {101}},
      {.mName = "DJN.B from 0 wraps and jumps",
       .mBefore = {{100, Make(op_djn, mod_b, D_, 5, D_, 2)},
                   {102, Make(op_dat, mod_f, I_, 0, I_, 0)}},
       .mAfter = {{102, Make(op_dat, mod_f, I_, 0, I_, 7999)}},
       .mQueueAfter = {105}},
      {.mName = "DJN.C on DAT makes STP and jumps",
       .mBefore = {{100, Make(op_djn, mod_c, D_, 5, D_, 2)},
                   {102, Make(op_dat, mod_f, I_, 0, I_, 0)}},
       .mAfter = {{102, Make(op_stp, mod_f, I_, 0, I_, 0)}},
       .mQueueAfter = {105}},
      {.mName = "DJN.B through its own postincrement: live cell and register part",
       .mBefore = {{100, Make(op_djn, mod_b, D_, 5, am_b_postincrement, 1)},
                   {101, Make(op_dat, mod_f, I_, 0, I_, 0)}},
       .mAfter = {{101, Make(op_dat, mod_f, I_, 0, I_, 0)}},
       .mQueueAfter = {105}},
      {.mName = "DJN.F decides on either value of the register",
       .mBefore = {{100, Make(op_djn, mod_f, D_, 5, D_, 2)},
                   {102, Make(op_dat, mod_f, I_, 1, I_, 3)}},
       .mAfter = {{102, Make(op_dat, mod_f, I_, 0, I_, 2)}},
       .mQueueAfter = {105}},
      {.mName = "ADD.AC: LDP plus 5 is SUB",
       .mBefore = {{100, Make(op_add, mod_ac, D_, 1, D_, 2)},
                   {101, Make(op_dat, mod_f, I_, 5, I_, 0)},
                   {102, Make(op_ldp, mod_a, D_, 0, D_, 0)}},
       .mAfter = {{102, Make(op_sub, mod_a, D_, 0, D_, 0)}},
       .mQueueAfter = {101}},
      {.mName = "SUB.AB below zero wraps",
       .mBefore = {{100, Make(op_sub, mod_ab, D_, 1, D_, 2)},
                   {101, Make(op_dat, mod_f, I_, 5, I_, 0)},
                   {102, Make(op_dat, mod_f, I_, 0, I_, 3)}},
       .mAfter = {{102, Make(op_dat, mod_f, I_, 0, I_, 7998)}},
       .mQueueAfter = {101}},
      {.mName = "MUL.A reduces the product",
       .mBefore = {{100, Make(op_mul, mod_a, D_, 1, D_, 2)},
                   {101, Make(op_dat, mod_f, I_, 3, I_, 0)},
                   {102, Make(op_dat, mod_f, I_, 4000, I_, 0)}},
       .mAfter = {{102, Make(op_dat, mod_f, I_, 4000, I_, 0)}},
       .mQueueAfter = {101}},
      {.mName = "ADD.F at core size 32 wraps both values",
       .mCoreSize = 32,
       .mPC = 30,
       .mBefore = {{30, Make(op_add, mod_f, D_, 1, D_, 3)},
                   {31, Make(op_dat, mod_f, I_, 31, I_, 1)},
                   {1, Make(op_dat, mod_f, I_, 31, I_, 31)}},
       .mAfter = {{1, Make(op_dat, mod_f, I_, 30, I_, 0)}},
       .mQueueAfter = {31}},
      {.mName = "SUB.X at core size 16384 wraps both values",
       .mCoreSize = 16384,
       .mPC = 16383,
       .mBefore = {{16383, Make(op_sub, mod_x, D_, 1, D_, 16383)},
                   {0, Make(op_dat, mod_f, I_, 16383, I_, 1)},
                   {16382, Make(op_dat, mod_f, I_, 0, I_, 16382)}},
       .mAfter = {{16382, Make(op_dat, mod_f, I_, 16383, I_, 16383)}},
       .mQueueAfter = {0}},
      {.mName = "MUL.B at core size 16384 keeps the product in range",
       .mCoreSize = 16384,
       .mPC = 16383,
       .mBefore = {{16383, Make(op_mul, mod_b, D_, 1, D_, 16383)},
                   {0, Make(op_dat, mod_f, I_, 0, I_, 16383)},
                   {16382, Make(op_dat, mod_f, I_, 0, I_, 16383)}},
       .mAfter = {{16382, Make(op_dat, mod_f, I_, 0, I_, 1)}},
       .mQueueAfter = {0}},
      {.mName = "MOV.BZ reduces 13 to mode 5",
       .mBefore = {{100, Make(op_mov, mod_bz, D_, 1, D_, 2)},
                   {101, Make(op_dat, mod_f, I_, 0, I_, 13)}},
       .mAfter = {{102, Make(op_dat, mod_f, D_, 0, am_a_indirect, 0)}},
       .mQueueAfter = {101}},
      {.mName = "MOV.ZA copies the B-mode into the A value",
       .mBefore = {{100, Make(op_mov, mod_za, D_, 1, D_, 2)},
                   {101, Make(op_dat, mod_f, I_, 0, am_a_postincrement, 0)}},
       .mAfter = {{102, Make(op_dat, mod_f, D_, 7, D_, 0)}},
       .mQueueAfter = {101}},
      {.mName = "MOV.AM reduces 7999 to modifier 7",
       .mBefore = {{100, Make(op_mov, mod_am, D_, 1, D_, 2)},
                   {101, Make(op_dat, mod_f, I_, 7999, I_, 0)}},
       .mAfter = {{102, Make(op_dat, mod_c, D_, 0, D_, 0)}},
       .mQueueAfter = {101}},
      {.mName = "MOV.I #0 copies the executing instruction",
       .mBefore = {{100, Make(op_mov, mod_i, I_, 0, D_, 1)}},
       .mAfter = {{101, Make(op_mov, mod_i, I_, 0, D_, 1)}},
       .mQueueAfter = {101}},
      {.mName = "SEQ.F skips on equal values whatever the opcodes",
       .mBefore = {{100, Make(op_seq, mod_f, D_, 1, D_, 2)},
                   {101, Make(op_dat, mod_f, I_, 4, I_, 5)},
                   {102, Make(op_mov, mod_f, I_, 4, I_, 5)}},
       .mQueueAfter = {102}},
      {.mName = "SEQ.I does not skip then",
       .mBefore = {{100, Make(op_seq, mod_i, D_, 1, D_, 2)},
                   {101, Make(op_dat, mod_f, I_, 4, I_, 5)},
                   {102, Make(op_mov, mod_f, I_, 4, I_, 5)}},
       .mQueueAfter = {101}},
      {.mName = "SNE.I skips when only the modifiers differ",
       .mBefore = {{100, Make(op_sne, mod_i, D_, 1, D_, 2)},
                   {101, Make(op_mov, mod_a, I_, 4, I_, 5)},
                   {102, Make(op_mov, mod_b, I_, 4, I_, 5)}},
       .mQueueAfter = {102}},
      {.mName = "SLT.A with equal values does not skip",
       .mBefore = {{100, Make(op_slt, mod_a, D_, 1, D_, 2)},
                   {101, Make(op_dat, mod_f, I_, 4, I_, 5)},
                   {102, Make(op_dat, mod_f, I_, 4, I_, 9)}},
       .mQueueAfter = {101}},
      {.mName = "SLT.CA compares an opcode number with a value unreduced",
       .mBefore = {{100, Make(op_slt, mod_ca, D_, 1, D_, 2)},
                   {101, Make(op_stp, mod_f, I_, 0, I_, 0)},
                   {102, Make(op_dat, mod_f, I_, 18, I_, 0)}},
       .mQueueAfter = {102}},
      {.mName = "A skip from 7999 lands on 1",
       .mPC = 7999,
       .mBefore = {{7999, Make(op_seq, mod_b, I_, 0, I_, 0)}},
       .mQueueAfter = {1}},
      {.mName = "A skip from 7998 lands on 0",
       .mPC = 7998,
       .mBefore = {{7998, Make(op_seq, mod_b, I_, 0, I_, 0)}},
       .mQueueAfter = {0}},
      {.mName = "The next address after 7999 is 0",
       .mPC = 7999,
       .mBefore = {{7999, Make(op_nop, mod_b, I_, 0, I_, 0)}},
       .mQueueAfter = {0}},
      {.mName = "STP.AB index beyond the P-space wraps",
       .mBefore = {{100, Make(op_stp, mod_ab, D_, 1, D_, 2)},
                   {101, Make(op_dat, mod_f, I_, 77, I_, 0)},
                   {102, Make(op_dat, mod_f, I_, 0, I_, 1000)}},
       .mQueueAfter = {101},
       .mPSpaceAfter = {{0, 77}}},
      {.mName = "LDP.A index beyond the P-space wraps",
       .mBefore = {{100, Make(op_ldp, mod_a, D_, 1, D_, 2)},
                   {101, Make(op_dat, mod_f, I_, 503, I_, 0)},
                   {102, Make(op_dat, mod_f, I_, 0, I_, 0)}},
       .mAfter = {{102, Make(op_dat, mod_f, I_, 1234, I_, 0)}},
       .mQueueAfter = {101},
       .mPSpaceBefore = {{3, 1234}}},
      {.mName = "LDP.F acts as LDP.B",
       .mBefore = {{100, Make(op_ldp, mod_f, D_, 1, D_, 2)},
                   {101, Make(op_dat, mod_f, I_, 3, I_, 4)},
                   {102, Make(op_dat, mod_f, I_, 0, I_, 0)}},
       .mAfter = {{102, Make(op_dat, mod_f, I_, 0, I_, 44)}},
       .mQueueAfter = {101},
       .mPSpaceBefore = {{3, 33}, {4, 44}}},
      {.mName = "LDP.AC reduces the loaded value into the opcode range",
       .mBefore = {{100, Make(op_ldp, mod_ac, D_, 1, D_, 2)},
                   {101, Make(op_dat, mod_f, I_, 0, I_, 0)},
                   {102, Make(op_dat, mod_f, I_, 0, I_, 0)}},
       .mAfter = {{102, Make(op_jmp, mod_f, I_, 0, I_, 0)}},
       .mQueueAfter = {101},
       .mPSpaceBefore = {{0, 7999}}},
      {.mName = "An immediate B operand after the A operand changed the executing cell",
       .mBefore = {{100, Make(op_mov, mod_ab, am_a_predecrement, 0, I_, 7)},
                   {99, Make(op_dat, mod_f, I_, 42, I_, 0)}},
       .mAfter = {{100, Make(op_mov, mod_ab, am_a_predecrement, 7999, I_, 42)}},
       .mQueueAfter = {101}},
      // An immediate B operand copies the executing cell as the A operand left it.
      {.mName = "SNE.B >0, #0 compares the cell before and after its increment: skips",
       .mBefore = {{100, Make(op_sne, mod_b, am_b_postincrement, 0, I_, 0)}},
       .mAfter = {{100, Make(op_sne, mod_b, am_b_postincrement, 0, I_, 1)}},
       .mQueueAfter = {102}},
      {.mName = "SLT.B >0, #0: 0 < 1, skips",
       .mBefore = {{100, Make(op_slt, mod_b, am_b_postincrement, 0, I_, 0)}},
       .mAfter = {{100, Make(op_slt, mod_b, am_b_postincrement, 0, I_, 1)}},
       .mQueueAfter = {102}},
      {.mName = "SEQ.A {0, #0: the A value 0 before PC against 7999, no skip",
       .mBefore = {{100, Make(op_seq, mod_a, am_a_predecrement, 0, I_, 0)}},
       .mAfter = {{100, Make(op_seq, mod_a, am_a_predecrement, 7999, I_, 0)}},
       .mQueueAfter = {101}},
      {.mName = "DIV.X <0, #0 divides the decremented B value 7999",
       .mBefore = {{100, Make(op_div, mod_x, am_b_predecrement, 0, I_, 0)},
                   {99, Make(op_dat, mod_f, I_, 6, I_, 4)}},
       .mAfter = {{100, Make(op_div, mod_x, am_b_predecrement, 0, I_, 1333)}},
       .mQueueAfter = {101}},
      {.mName = "DJN.B }0, #1 decides on the live cell's copy: 1 - 1 is 0, no jump",
       .mBefore = {{100, Make(op_djn, mod_b, am_a_postincrement, 0, I_, 1)}},
       .mAfter = {{100, Make(op_djn, mod_b, am_a_postincrement, 1, I_, 0)}},
       .mQueueAfter = {101}},
      {.mName = "STP.X acts as STP.B",
       .mBefore = {{100, Make(op_stp, mod_x, D_, 1, D_, 2)},
                   {101, Make(op_dat, mod_f, I_, 3, I_, 4)},
                   {102, Make(op_dat, mod_f, I_, 5, I_, 6)}},
       .mQueueAfter = {101},
       .mPSpaceAfter = {{6, 4}}},
  };
  for (const TStepCase& c : cases) RunStepCase(c);
}

// An opcode of 18 or more, or a modifier of 27 or more, makes the whole word undefined. Such a
// step must change neither core nor P-space and simply go on to the next address.
TEST(ExecutorOperations, UndefinedWordsExecuteAsNop) {
  struct TWord {
    unsigned mCode;
    unsigned mModifier;
  };
  // Either number alone is enough, so defined opcodes appear with undefined modifiers and the
  // other way round. With a defined modifier, DAT would end the process, SPL would queue a second
  // one and MOV would overwrite its target, so executing the opcode anyway would be noticed.
  const TWord words[] = {{op_dat, 30}, {op_dat, 27}, {op_mov, 31}, {op_spl, 27},
                         {op_div, 28}, {18, mod_f},  {20, mod_i},  {31, 31}};
  for (const TWord& w : words) {
    // The cells at 101 and 102 hold different values, so that a copy or a sum written to the
    // target would be visible. There is no mAfter, hence the core must stay as it is.
    TStepCase c{.mName = "undefined word",
                .mBefore = {{100, Make(w.mCode, w.mModifier, D_, 1, D_, 2)},
                            {101, Make(op_dat, mod_f, I_, 4, I_, 0)},
                            {102, Make(op_dat, mod_f, I_, 0, I_, 3)}},
                .mQueueAfter = {101}};
    // All of these cases share one name, so the numbers in this trace are what tells them apart in
    // a failure.
    SCOPED_TRACE(testing::Message() << "opcode " << w.mCode << " modifier " << w.mModifier);
    RunStepCase(c);
  }
}

}  // namespace
}  // namespace halvorn
