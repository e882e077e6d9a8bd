// Operand evaluation under the eight modes: pointers, register copies, the changes to
// intermediate cells and their order, including the orderings where simulators differ.
#include "engine/executor.h"

#include <gtest/gtest.h>

#include <vector>

namespace halvorn {
namespace {

// The values are cast to 16 bits without any reduction, so callers pass them already in the range
// 0 to N - 1; the largest value used here, 16383, fits.
Tinstruction Make(unsigned code, unsigned modifier, unsigned modeA, int a, unsigned modeB, int b) {
  Tinstruction i{};
  i.xSet(code, modifier, modeA, static_cast<std::int16_t>(a), modeB, static_cast<std::int16_t>(b));
  return i;
}

// A cell whose contents identify it: DAT.F #id, #id + 10.
Tinstruction Tag(int id) { return Make(op_dat, mod_f, am_immediate, id, am_immediate, id + 10); }

// Addresses are absolute core addresses, not distances from PC, so a row has to state where each
// wrapped pointer really lands.
struct TCell {
  int mAddress;
  Tinstruction mCell;
};

// Rows are written as positional initialisers, so the order of these fields is the order of the
// values in the table. A field inserted in the middle shifts the rest of every row.
struct TOperandCase {
  const char* mName;
  int mCoreSize;
  int mPC;
  // The test fetches the instruction from core[mPC], so a row that left that address out would
  // evaluate EmptyCell. Addresses not listed hold EmptyCell, which the row with two } operands
  // uses as its expected B-register at 102.
  std::vector<TCell> mBefore;  // the executing instruction among them
  int mAPointer;
  Tinstruction mARegister;
  // The effect names a cell and a direction but not which value changed: { and < through cell 101
  // both expect Decremented(101).
  TOperandSideEffect mAEffect;
  int mBPointer;
  Tinstruction mBRegister;
  TOperandSideEffect mBEffect;
  // This is the net result of both evaluations. The row with > then < takes a B value from 3 to 4
  // and back to 3, so its list is empty although both effects are reported.
  std::vector<TCell> mAfter;  // cells changed by the two evaluations
};

// Cell 0 is only a placeholder, because ExpectEffect does not look at the cell when no change is
// expected.
constexpr TOperandSideEffect None{0, scv_cot_none};
// The argument is the intermediate cell whose value went down, not the cell finally pointed at.
// With <10 at PC 7990, cell 0 goes from 0 to 7999, so the effect names 0 while the A-pointer is
// 7999.
TOperandSideEffect Decremented(int cell) { return {static_cast<std::int16_t>(cell), scv_cot_decrement}; }
TOperandSideEffect Incremented(int cell) { return {static_cast<std::int16_t>(cell), scv_cot_increment}; }

// The kind is compared in every case, the cell only when a change is expected. An evaluation
// without a change may therefore leave mCell at whatever it likes.
void ExpectEffect(const TOperandSideEffect& actual, const TOperandSideEffect& expected) {
  EXPECT_EQ(actual.mKind, expected.mKind);
  if (expected.mKind != scv_cot_none) {
    EXPECT_EQ(actual.mCell, expected.mCell);
  }
}

constexpr unsigned I_ = am_immediate;
constexpr unsigned D_ = am_direct;

// Each row evaluates A and then B on one core and one state, so B works on whatever A has changed.
// The two register copies are compared as whole instructions, which shows whether a copy was taken
// before or after a change.
TEST(ExecutorOperands, Cases) {
  // Both values are 0, so A goes through the executing cell at 100 and increments its B value to
  // 1. The A-register keeps the 0, while the direct B operand, still at distance 0, copies the
  // cell with the 1.
  const Tinstruction movAtoB = Make(op_mov, mod_i, am_b_postincrement, 0, D_, 0);
  const Tinstruction movImmediate = Make(op_mov, mod_i, I_, 0, D_, 1);
  // A lowers this cell's own B value from 5 to 4 and points at 100 + 4 = 104. The B operand still
  // uses the fetched 5 and points at 105; reading the live cell again would give 104.
  const Tinstruction ownPredecrement = Make(op_mov, mod_i, am_b_predecrement, 0, D_, 5);
  // The A value 0 becomes 7999, so the A-pointer is (100 + 7999) mod 8000 = 99. The immediate B
  // operand then copies the cell at PC, which already holds 7999.
  const Tinstruction ownAPredecrement = Make(op_mov, mod_ab, am_a_predecrement, 0, I_, 7);
  // Each sum of distances is reduced modulo the core size. In the row of size 32 with PC 31, both
  // operands pass through 31 + 31 = 62, which is cell 30. Its B value 31 leads A to 61, which is
  // 29, and its A value 3 leads B to 33, which is 1.
  const TOperandCase cases[] = {
      {"direct wraps past the last address", 8000, 7999,
       {{7999, Make(op_mov, mod_i, D_, 1, D_, 7999)}, {0, Tag(1)}, {7998, Tag(2)}},
       0, Tag(1), None, 7998, Tag(2), None, {}},
      {"largest core: PC and value N - 1", 16384, 16383,
       {{16383, Make(op_mov, mod_i, D_, 16383, D_, 1)}, {16382, Tag(1)}, {0, Tag(2)}},
       16382, Tag(1), None, 0, Tag(2), None, {}},
      {"B-indirect wraps twice at core size 32", 32, 31,
       {{31, Make(op_mov, mod_i, am_b_indirect, 31, am_a_indirect, 31)},
        {30, Make(op_dat, mod_f, I_, 3, I_, 31)}, {29, Tag(1)}, {1, Tag(2)}},
       29, Tag(1), None, 1, Tag(2), None, {}},
      {"predecrement of the executing cell; B still starts from the fetched B value", 8000, 100,
       {{100, ownPredecrement}, {104, Tag(1)}, {105, Tag(2)}},
       104, Tag(1), Decremented(100), 105, Tag(2), None,
       {{100, Make(op_mov, mod_i, am_b_predecrement, 0, D_, 4)}}},
      {"predecrement from 0 wraps to N - 1 and points at t - 1", 8000, 7990,
       {{7990, Make(op_mov, mod_i, am_b_predecrement, 10, D_, 1)}, {0, EmptyCell}, {7999, Tag(1)},
        {7991, Tag(2)}},
       7999, Tag(1), Decremented(0), 7991, Tag(2), None,
       {{0, Make(op_dat, mod_f, D_, 0, D_, 7999)}}},
      {"predecrement onto the intermediate cell itself: the register shows the decrement", 8000, 100,
       {{100, Make(op_mov, mod_i, am_b_predecrement, 1, D_, 2)},
        {101, Make(op_dat, mod_f, I_, 0, I_, 1)}, {102, Tag(2)}},
       101, Make(op_dat, mod_f, I_, 0, I_, 0), Decremented(101), 102, Tag(2), None,
       {{101, Make(op_dat, mod_f, I_, 0, I_, 0)}}},
      {"A-predecrement onto the intermediate cell itself: the register shows the decrement", 8000, 100,
       {{100, Make(op_mov, mod_i, am_a_predecrement, 1, D_, 2)},
        {101, Make(op_dat, mod_f, I_, 1, I_, 9)}, {102, Tag(2)}},
       101, Make(op_dat, mod_f, I_, 0, I_, 9), Decremented(101), 102, Tag(2), None,
       {{101, Make(op_dat, mod_f, I_, 0, I_, 9)}}},
      {"postincrement from N - 1 wraps to 0; the pointer uses the old value", 8000, 100,
       {{100, Make(op_mov, mod_i, am_b_postincrement, 1, D_, 2)},
        {101, Make(op_dat, mod_f, I_, 0, I_, 7999)}, {102, Tag(2)}},
       100, Make(op_mov, mod_i, am_b_postincrement, 1, D_, 2), Incremented(101), 102, Tag(2), None,
       {{101, Make(op_dat, mod_f, I_, 0, I_, 0)}}},
      {"postincrement of the executing cell: register before, B operand after", 8000, 100,
       {{100, movAtoB}},
       100, movAtoB, Incremented(100), 100, Make(op_mov, mod_i, am_b_postincrement, 0, D_, 1),
       None, {{100, Make(op_mov, mod_i, am_b_postincrement, 0, D_, 1)}}},
      {"A-postincrement onto the intermediate cell itself: the register shows the old value", 8000, 100,
       {{100, Make(op_mov, mod_i, am_a_postincrement, 1, D_, 2)},
        {101, Make(op_dat, mod_f, I_, 0, I_, 9)}, {102, Tag(2)}},
       101, Make(op_dat, mod_f, I_, 0, I_, 9), Incremented(101), 102, Tag(2), None,
       {{101, Make(op_dat, mod_f, I_, 1, I_, 9)}}},
      {"immediate: pointer PC, register the instruction register", 8000, 100,
       {{100, movImmediate}, {101, Tag(1)}},
       100, movImmediate, None, 101, Tag(1), None, {}},
      {"immediate B after the A operand changed the executing cell: the live cell", 8000, 100,
       {{100, ownAPredecrement}, {99, Tag(1)}},
       99, Tag(1), Decremented(100), 100, Make(op_mov, mod_ab, am_a_predecrement, 7999, I_, 7), None,
       {{100, Make(op_mov, mod_ab, am_a_predecrement, 7999, I_, 7)}}},
      {"sne.b >0, #0: A copies the cell before its increment, immediate B after it", 8000, 100,
       {{100, Make(op_sne, mod_b, am_b_postincrement, 0, I_, 0)}},
       100, Make(op_sne, mod_b, am_b_postincrement, 0, I_, 0), Incremented(100),
       100, Make(op_sne, mod_b, am_b_postincrement, 0, I_, 1), None,
       {{100, Make(op_sne, mod_b, am_b_postincrement, 0, I_, 1)}}},
      {"seq.a {0, #0: A reads the cell before PC, immediate B sees A decremented to N - 1", 8000, 100,
       {{100, Make(op_seq, mod_a, am_a_predecrement, 0, I_, 0)}, {99, Tag(1)}},
       99, Tag(1), Decremented(100), 100, Make(op_seq, mod_a, am_a_predecrement, 7999, I_, 0), None,
       {{100, Make(op_seq, mod_a, am_a_predecrement, 7999, I_, 0)}}},
      {"immediate A and B on an unchanged cell: both registers are the instruction", 8000, 100,
       {{100, Make(op_slt, mod_b, I_, 4, I_, 5)}},
       100, Make(op_slt, mod_b, I_, 4, I_, 5), None, 100, Make(op_slt, mod_b, I_, 4, I_, 5), None, {}},
      {"A-field indirect", 8000, 100,
       {{100, Make(op_mov, mod_i, am_a_indirect, 1, am_b_indirect, 1)},
        {101, Make(op_dat, mod_f, I_, 20, I_, 30)}, {121, Tag(1)}, {131, Tag(2)}},
       121, Tag(1), None, 131, Tag(2), None, {}},
      {"{ and < through the same cell decrement each value once", 8000, 100,
       {{100, Make(op_mov, mod_i, am_a_predecrement, 1, am_b_predecrement, 1)},
        {101, Make(op_dat, mod_f, I_, 5, I_, 9)}, {105, Tag(1)}, {109, Tag(2)}},
       105, Tag(1), Decremented(101), 109, Tag(2), Decremented(101),
       {{101, Make(op_dat, mod_f, I_, 4, I_, 8)}}},
      {"} then * through the same cell: B sees the incremented value", 8000, 100,
       {{100, Make(op_mov, mod_i, am_a_postincrement, 1, am_a_indirect, 1)},
        {101, Make(op_dat, mod_f, I_, 5, I_, 0)}, {106, Tag(1)}, {107, Tag(2)}},
       106, Tag(1), Incremented(101), 107, Tag(2), None,
       {{101, Make(op_dat, mod_f, I_, 6, I_, 0)}}},
      {"> then < through the same cell: the B value goes up and back", 8000, 100,
       {{100, Make(op_mov, mod_i, am_b_postincrement, 1, am_b_predecrement, 1)},
        {101, Make(op_dat, mod_f, I_, 0, I_, 3)}, {104, Tag(1)}},
       104, Tag(1), Incremented(101), 104, Tag(1), Decremented(101), {}},
      {"< then > through the same cell: the B register is copied after the A change", 8000, 100,
       {{100, Make(op_mov, mod_i, am_b_predecrement, 1, am_b_postincrement, 1)},
        {101, Make(op_dat, mod_f, I_, 0, I_, 3)}, {103, Tag(1)}},
       103, Tag(1), Decremented(101), 103, Tag(1), Incremented(101), {}},
      {"} then } on the same cell: two increments, B points one further", 8000, 100,
       {{100, Make(op_mov, mod_i, am_a_postincrement, 1, am_a_postincrement, 1)},
        {101, Make(op_dat, mod_f, I_, 0, I_, 0)}},
       101, Make(op_dat, mod_f, I_, 0, I_, 0), Incremented(101), 102, EmptyCell, Incremented(101),
       {{101, Make(op_dat, mod_f, I_, 2, I_, 0)}}},
  };

  for (const TOperandCase& c : cases) {
    SCOPED_TRACE(c.mName);
    std::vector<Tinstruction> core(static_cast<std::size_t>(c.mCoreSize), EmptyCell);
    for (const TCell& cell : c.mBefore) core[static_cast<std::size_t>(cell.mAddress)] = cell.mCell;
    // The expectation starts as a copy of the prepared core and takes only the listed changes, so
    // a write to any other address fails the comparison at the end.
    std::vector<Tinstruction> expectedCore = core;
    for (const TCell& cell : c.mAfter) expectedCore[static_cast<std::size_t>(cell.mAddress)] = cell.mCell;

    TExecutorState state{};
    state.mPC = static_cast<std::int16_t>(c.mPC);
    // This is a copy made before A is evaluated. It keeps the fetched values even when an operand
    // changes the executing cell, and the rows that do so depend on that difference.
    state.mInstructionRegister = core[static_cast<std::size_t>(c.mPC)];
    // A must come first: B reads the same core and state, and rows such as } then * expect B to
    // see the value A has incremented.
    const TOperandSideEffect a = EvaluateOperandA(core.data(), c.mCoreSize, state);
    EXPECT_EQ(state.mAPointer, c.mAPointer);
    EXPECT_EQ(state.mARegister, c.mARegister);
    ExpectEffect(a, c.mAEffect);
    const TOperandSideEffect b = EvaluateOperandB(core.data(), c.mCoreSize, state);
    EXPECT_EQ(state.mBPointer, c.mBPointer);
    EXPECT_EQ(state.mBRegister, c.mBRegister);
    ExpectEffect(b, c.mBEffect);
    // The whole core is compared as one truth value, so a failure does not print cells; the row
    // name from the trace identifies it.
    EXPECT_TRUE(core == expectedCore);
  }
}

// Every mode at every distance keeps pointers and values inside the core, and the
// only cell an evaluation changes is the intermediate cell, by exactly one.
TEST(ExecutorOperands, PointersAndChangesStayInRange) {
  // The smallest and largest sizes named in these tests, with a common one between them.
  for (int N : {32, 8000, 16384}) {
    for (unsigned mode = 0; mode < 8; ++mode) {
      // Distance 0 makes the executing cell its own intermediate cell. The other distances all
      // wrap, since PC is the last address: 1 leads to 0 and N - 1 leads to N - 2.
      for (int value : {0, 1, N / 2, N - 2, N - 1}) {
        // 0 makes a decrement wrap and N - 1 makes an increment wrap; 1 is changed without
        // wrapping.
        for (int inner : {0, 1, N - 1}) {
          SCOPED_TRACE(testing::Message() << "N " << N << " mode " << AddressingModeName[mode]
                                          << " value " << value << " inner " << inner);
          // Both values of each cell hold the same number, so the A-field and B-field modes meet
          // the same inner distance.
          std::vector<Tinstruction> core(static_cast<std::size_t>(N),
                                         Make(op_dat, mod_f, I_, inner, I_, inner));
          const int pc = N - 1;
          core[static_cast<std::size_t>(pc)] = Make(op_mov, mod_i, mode, value, D_, 0);
          TExecutorState state{};
          state.mPC = static_cast<std::int16_t>(pc);
          state.mInstructionRegister = core[static_cast<std::size_t>(pc)];
          // The snapshot is taken after the instruction is in place, so that only the evaluation
          // itself can make a difference.
          const std::vector<Tinstruction> before = core;
          const TOperandSideEffect effect = EvaluateOperandA(core.data(), N, state);
          // A pointer outside the core ends the test here, before the cells are examined.
          ASSERT_GE(state.mAPointer, 0);
          ASSERT_LT(state.mAPointer, N);
          int changed = 0;
          for (int i = 0; i < N; ++i) {
            const auto index = static_cast<std::size_t>(i);
            if (core[index] == before[index]) continue;
            ++changed;
            EXPECT_EQ(i, effect.mCell);
            const int delta = effect.mKind == scv_cot_increment ? 1 : -1;
            // This depends on the numbering of the modes: those that go through the A value must
            // be am_a_indirect and above, and the others below it.
            const bool onA = mode >= am_a_indirect;
            const int was = onA ? before[index].mValueA : before[index].mValueB;
            const int now = onA ? core[index].mValueA : core[index].mValueB;
            // The second reduction is for the decrement, as % keeps the sign of a negative number:
            // 0 - 1 gives -1, then 7999 after adding 8000. An increment of 7999 gives 0.
            EXPECT_EQ(now, ((was + delta) % N + N) % N);
          }
          const bool changes = mode == am_b_predecrement || mode == am_b_postincrement ||
                               mode == am_a_predecrement || mode == am_a_postincrement;
          // Counting the differing cells covers both failures, a change that did not happen and a
          // second cell that changed as well.
          EXPECT_EQ(changed, changes ? 1 : 0);
          EXPECT_EQ(effect.mKind != scv_cot_none, changes);
        }
      }
    }
  }
}

}  // namespace
}  // namespace halvorn
