// The frame of a step: the order of lock sections, marks, the sound hand-off, the
// action gates and units; a closed gate ending the step; marks by opcode; the
// same semantics through a hooked frame as through the headless one; and the
// full-speed step's marks, hand-off and status as the framed step has them.
#include "engine/executor.h"
#include "engine/process_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace halvorn {
namespace {

Tinstruction Make(unsigned code, unsigned modifier, unsigned modeA, int a, unsigned modeB, int b) {
  Tinstruction i{};
  i.xSet(code, modifier, modeA, static_cast<std::int16_t>(a), modeB, static_cast<std::int16_t>(b));
  return i;
}

constexpr unsigned I_ = am_immediate;
constexpr unsigned D_ = am_direct;

// Records every call as a short word, checks that marks happen only under the lock and
// everything else outside it, and closes the gate whose number is given.
class TRecordingFrame {
 public:
  void Lock() {
    if (mLocked) mViolations.push_back("Lock while locked");
    mLocked = true;
    Record("Lock");
  }
  void UnLock() {
    if (!mLocked) mViolations.push_back("UnLock while unlocked");
    mLocked = false;
    Record("UnLock");
  }
  void Mark(int Cell, TSimulatorCoreVisualizerCellOperationType Op) {
    if (!mLocked) mViolations.push_back("Mark outside the lock");
    static const char* const names[] = {"none", "read", "loaded", "executed",
                                        "written", "decrement", "increment"};
    Record(std::string("Mark ") + std::to_string(Cell) + " " + names[Op]);
    mMarks.push_back(std::to_string(Cell) + " " + names[Op]);
  }
  // The step's pointers as it reports them, without an event of their own.
  void StepProgress(TStepStage Stage, const TExecutorState& State) {
    if (Stage == sts_fetched) mPC = State.mPC;
    if (Stage == sts_addressed_a) mPointerA = State.mAPointer;
    if (Stage == sts_addressed_b) mPointerB = State.mBPointer;
  }
  void Fetched(const Tinstruction& IR) {
    if (mLocked) mViolations.push_back("Fetched under the lock");
    mFetched.push_back(IR);
    Record("Fetched");
  }
  bool PassActionGate() {
    if (mLocked) mViolations.push_back("gate under the lock");
    ++mGates;
    Record("Gate");
    return mGates != mClosedGate;
  }
  void ActionUsed() {
    if (mLocked) mViolations.push_back("ActionUsed under the lock");
    ++mUnits;
    Record("Used");
  }

  // What a watched cell holds at each recorded call, to see in which section it changed.
  void Record(const std::string& event) {
    mEvents.push_back(event);
    if (mWatch != nullptr) mWatched.push_back(*mWatch);
  }
  std::string Events() const {
    std::ostringstream out;
    for (std::size_t i = 0; i < mEvents.size(); ++i) out << (i ? ", " : "") << mEvents[i];
    return out.str();
  }

  std::int16_t mPC = -1;
  std::int16_t mPointerA = -1;
  std::int16_t mPointerB = -1;
  int mClosedGate = 0;  // 1, 2 or 3 closes that gate; 0 none
  const Tinstruction* mWatch = nullptr;
  bool mLocked = false;
  int mGates = 0;
  int mUnits = 0;
  std::vector<std::string> mEvents;
  std::vector<std::string> mMarks;
  std::vector<std::string> mViolations;
  std::vector<Tinstruction> mFetched;
  std::vector<Tinstruction> mWatched;
};

// The frame of the full-speed step: marks through the copy it hands out, the
// fetched instructions, and the status the finished step reports.
class TFullSpeedRecordingFrame {
 public:
  struct TMarks {
    std::vector<std::string>* mMarks;
    void Mark(int Cell, TSimulatorCoreVisualizerCellOperationType Op) const {
      static const char* const names[] = {"none", "read", "loaded", "executed",
                                          "written", "decrement", "increment"};
      mMarks->push_back(std::to_string(Cell) + " " + names[Op]);
    }
  };
  TMarks FullSpeedMarks() { return {&mMarks}; }
  void FullSpeedFetched(const Tinstruction& IR) { mFetched.push_back(IR); }
  void StepCompleted(std::int16_t PC, const Tinstruction& IR, std::int16_t A, std::int16_t B) {
    ++mCompleted;
    mPC = PC;
    mIR = IR;
    mPointerA = A;
    mPointerB = B;
  }

  std::vector<std::string> mMarks;
  std::vector<Tinstruction> mFetched;
  int mCompleted = 0;
  std::int16_t mPC = -1;
  Tinstruction mIR = EmptyCell;
  std::int16_t mPointerA = -1;
  std::int16_t mPointerB = -1;
};

struct TWorld {
  explicit TWorld(int N = 8000) : mCore(static_cast<std::size_t>(N), EmptyCell), mPSpace(static_cast<std::size_t>(N / 16)) {
    mQueue.SetMaxProcesses(8);
  }
  template <class TFrame>
  void Step(TFrame& frame) {
    ExecuteStep(frame, mCore.data(), static_cast<int>(mCore.size()), mQueue, mPSpace.data(),
                static_cast<int>(mPSpace.size()));
  }
  void FullSpeedStep(TFullSpeedRecordingFrame& frame) {
    const executor_detail::TOperationContext context{mCore.data(), static_cast<int>(mCore.size()), mPSpace.data(),
                                                     static_cast<int>(mPSpace.size())};
    ExecuteFullSpeedStep(frame, FullSpeedSteps(), context, mQueue);
  }
  // Every word's step: the mode steps, and the word steps over them.
  static const executor_detail::TFullSpeedSteps<TFullSpeedRecordingFrame>& FullSpeedSteps() {
    using namespace executor_detail;
    static const auto steps = [] {
      auto table = std::make_unique<TFullSpeedSteps<TFullSpeedRecordingFrame>>();
      FillFullSpeedModeSteps(*table);
      FillFullSpeedWordSteps<TFullSpeedRecordingFrame, 0, FullSpeedWordFormCount>(*table);
      return table;
    }();
    return *steps;
  }
  Tinstruction& operator[](int i) { return mCore[static_cast<std::size_t>(i)]; }

  std::vector<Tinstruction> mCore;
  std::vector<std::int16_t> mPSpace;
  TSimulatorProcessQueue mQueue;
};

TEST(ExecutorStep, EmptyQueueOnlyLocksOnce) {
  TWorld world;
  TRecordingFrame frame;
  world.Step(frame);
  EXPECT_EQ(frame.Events(), "Lock, UnLock");
  EXPECT_TRUE(frame.mViolations.empty());
}

TEST(ExecutorStep, SixSectionsInOrderWithTheirMarks) {
  TWorld world;
  // MOV.I <0, >1 at 100: the A side decrements the executing cell (its B value 1
  // then points at itself), the B side increments 101 and designates 106.
  world[100] = Make(op_mov, mod_i, am_b_predecrement, 0, am_b_postincrement, 1);
  world[101] = Make(op_dat, mod_f, I_, 0, I_, 5);
  world.mQueue.EnQueue(100);
  TRecordingFrame frame;
  frame.mWatch = &world[106];
  world.Step(frame);

  EXPECT_EQ(frame.Events(),
            "Lock, UnLock, "
            "Lock, Mark 100 executed, UnLock, Fetched, "
            "Gate, Lock, Mark 100 decrement, UnLock, Used, "
            "Gate, Lock, Mark 101 increment, UnLock, Used, "
            "Gate, Used, Lock, Mark 106 written, UnLock, "
            "Lock, UnLock");
  EXPECT_TRUE(frame.mViolations.empty()) << frame.mViolations.front();
  ASSERT_EQ(frame.mFetched.size(), 1u);
  EXPECT_EQ(frame.mFetched[0], Make(op_mov, mod_i, am_b_predecrement, 0, am_b_postincrement, 1));
  const Tinstruction decremented = Make(op_mov, mod_i, am_b_predecrement, 0, am_b_postincrement, 0);
  EXPECT_EQ(world[100], decremented);
  EXPECT_EQ(world[101].mValueB, 6);
  // The target changes inside the last section and nowhere before it.
  const auto& w = frame.mWatched;
  const std::size_t lastLock = w.size() - 2;
  for (std::size_t i = 0; i <= lastLock; ++i) EXPECT_EQ(w[i], EmptyCell) << "event " << i;
  EXPECT_EQ(w.back(), decremented);
  EXPECT_EQ(world[106], decremented);
  EXPECT_EQ(world.mQueue.Head(), 101);
}

TEST(ExecutorStep, ClosedGateEndsTheStep) {
  struct TCase {
    int mGate;
    const char* mEvents;
    int mUnits;
    int mExecutingB;  // B value of cell 100, decremented by the A operand
    int mCell101B;    // B value of cell 101, incremented by the B operand
  };
  const TCase cases[] = {
      {1, "Lock, UnLock, Lock, Mark 100 executed, UnLock, Fetched, Gate", 0, 1, 5},
      {2,
       "Lock, UnLock, Lock, Mark 100 executed, UnLock, Fetched, Gate, Lock, Mark 100 decrement, "
       "UnLock, Used, Gate",
       1, 0, 5},
      {3,
       "Lock, UnLock, Lock, Mark 100 executed, UnLock, Fetched, Gate, Lock, Mark 100 decrement, "
       "UnLock, Used, Gate, Lock, Mark 101 increment, UnLock, Used, Gate",
       2, 0, 6},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mGate);
    TWorld world;
    world[100] = Make(op_mov, mod_i, am_b_predecrement, 0, am_b_postincrement, 1);
    world[101] = Make(op_dat, mod_f, I_, 0, I_, 5);
    world.mQueue.EnQueue(100);
    world.mQueue.EnQueue(40);
    TRecordingFrame frame;
    frame.mClosedGate = c.mGate;
    world.Step(frame);
    EXPECT_EQ(frame.Events(), c.mEvents);
    EXPECT_EQ(frame.mUnits, c.mUnits);
    EXPECT_EQ(world[100].mValueB, c.mExecutingB);
    EXPECT_EQ(world[101].mValueB, c.mCell101B);
    // The operation never ran: nothing copied to the target, the process is lost.
    EXPECT_EQ(world[106], EmptyCell);
    EXPECT_EQ(world.mQueue.Processes(), 1);
    EXPECT_EQ(world.mQueue.Head(), 40);
  }
}

// For every opcode number a word can hold: the marks after the operands' own, and the
// three units every executed instruction uses.
TEST(ExecutorStep, MarksByOpcode) {
  const char* const written = "105 written";
  const std::vector<std::vector<std::string>> expected = {
      {},                        // DAT
      {written},                 // MOV
      {written},                 // ADD
      {written},                 // SUB
      {written},                 // MUL
      {written},                 // DIV
      {written},                 // MOD
      {},                        // JMP
      {"105 read"},              // JMZ
      {"105 read"},              // JMN
      {"105 decrement"},         // DJN
      {},                        // SPL
      {"103 read", "105 read"},  // SLT
      {"103 read", "105 read"},  // SEQ
      {"103 read", "105 read"},  // SNE
      {},                        // NOP
      {written},                 // LDP
      {"103 read"},              // STP
  };
  for (unsigned code = 0; code < 32; ++code) {
    // The marks depend on the opcode alone: also with an undefined modifier, and for
    // a division whose divisor (the empty cell's A value) is 0.
    for (unsigned modifier : {unsigned(mod_b), 30u}) {
      SCOPED_TRACE(testing::Message() << "opcode " << code << " modifier " << modifier);
      TWorld world;
      world[100] = Make(code, modifier, D_, 3, D_, 5);
      world.mQueue.EnQueue(100);
      TRecordingFrame frame;
      world.Step(frame);
      std::vector<std::string> marks(frame.mMarks.begin() + 1, frame.mMarks.end());
      EXPECT_EQ(frame.mMarks.front(), "100 executed");
      EXPECT_EQ(marks, code < 18 ? expected[code] : std::vector<std::string>{});
      EXPECT_EQ(frame.mUnits, 3);
      EXPECT_EQ(frame.mGates, 3);
      EXPECT_TRUE(frame.mViolations.empty());
    }
  }
}

// Random programs stepped through the recording frame and the headless frame leave
// the same cores, queues and P-spaces: the hooks add nothing to the semantics.
TEST(ExecutorStep, HookedAndHeadlessFramesAgree) {
  for (int N : {32, 8000}) {
    std::mt19937 random(1234u + static_cast<unsigned>(N));
    const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    TWorld hooked(N);
    for (Tinstruction& cell : hooked.mCore) {
      cell = Make(static_cast<unsigned>(pick(18)), static_cast<unsigned>(pick(27)),
                  static_cast<unsigned>(pick(8)), pick(N), static_cast<unsigned>(pick(8)), pick(N));
    }
    hooked.mQueue.SetMaxProcesses(64);
    for (int i = 0; i < 16; ++i) hooked.mQueue.EnQueue(static_cast<std::int16_t>(pick(N)));
    TWorld headless = hooked;

    TRecordingFrame recording;
    THeadlessFrame bare;
    for (int step = 0; step < 20000 && hooked.mQueue.Processes() > 0; ++step) {
      if (step % 500 == 0) hooked.mQueue.EnQueue(static_cast<std::int16_t>(pick(N)));
      if (step % 500 == 0) headless.mQueue.EnQueue(hooked.mQueue.At(hooked.mQueue.Processes() - 1));
      recording.mEvents.clear();
      hooked.Step(recording);
      headless.Step(bare);
    }
    EXPECT_TRUE(hooked.mCore == headless.mCore);
    EXPECT_EQ(hooked.mPSpace, headless.mPSpace);
    ASSERT_EQ(hooked.mQueue.Processes(), headless.mQueue.Processes());
    for (int i = 0; i < hooked.mQueue.Processes(); ++i)
      EXPECT_EQ(hooked.mQueue.At(i), headless.mQueue.At(i));
    // The random core keeps every value a valid address.
    for (const Tinstruction& cell : hooked.mCore) {
      ASSERT_GE(cell.mValueA, 0);
      ASSERT_LT(cell.mValueA, N);
      ASSERT_GE(cell.mValueB, 0);
      ASSERT_LT(cell.mValueB, N);
    }
  }
}


TEST(ExecutorStep, TheFullSpeedStepMarksAndReportsAsTheFramedStep) {
  TWorld world;
  // The example above: MOV.I <0, >1 at 100 addresses 100 and 106.
  world[100] = Make(op_mov, mod_i, am_b_predecrement, 0, am_b_postincrement, 1);
  world[101] = Make(op_dat, mod_f, I_, 0, I_, 5);
  world.mQueue.EnQueue(100);
  TFullSpeedRecordingFrame frame;
  world.FullSpeedStep(frame);
  EXPECT_EQ(frame.mMarks, (std::vector<std::string>{"100 executed", "100 decrement", "101 increment", "106 written"}));
  ASSERT_EQ(frame.mFetched.size(), 1u);
  EXPECT_EQ(frame.mFetched[0], Make(op_mov, mod_i, am_b_predecrement, 0, am_b_postincrement, 1));
  EXPECT_EQ(frame.mCompleted, 1);
  EXPECT_EQ(frame.mPC, 100);
  EXPECT_EQ(frame.mIR, frame.mFetched[0]);
  EXPECT_EQ(frame.mPointerA, 100);
  EXPECT_EQ(frame.mPointerB, 106);
  const Tinstruction decremented = Make(op_mov, mod_i, am_b_predecrement, 0, am_b_postincrement, 0);
  EXPECT_EQ(world[100], decremented);
  EXPECT_EQ(world[101].mValueB, 6);
  EXPECT_EQ(world[106], decremented);
  EXPECT_EQ(world.mQueue.Head(), 101);

  // An empty queue: nothing fetched, nothing marked, no status.
  TWorld empty;
  TFullSpeedRecordingFrame idle;
  empty.FullSpeedStep(idle);
  EXPECT_TRUE(idle.mMarks.empty());
  EXPECT_TRUE(idle.mFetched.empty());
  EXPECT_EQ(idle.mCompleted, 0);
}

// Random programs stepped through the recording frame and the full-speed step leave
// the same cores, queues and P-spaces, with the same marks and fetched instructions
// in the same order: every opcode, modifier and mode pair, and the undefined ones.
TEST(ExecutorStep, TheFullSpeedStepAgreesWithTheFramedStep) {
  for (int N : {32, 8000}) {
    std::mt19937 random(4321u + static_cast<unsigned>(N));
    const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    TWorld framed(N);
    for (Tinstruction& cell : framed.mCore) {
      cell = Make(static_cast<unsigned>(pick(32)), static_cast<unsigned>(pick(32)),
                  static_cast<unsigned>(pick(8)), pick(N), static_cast<unsigned>(pick(8)), pick(N));
    }
    framed.mQueue.SetMaxProcesses(64);
    for (int i = 0; i < 16; ++i) framed.mQueue.EnQueue(static_cast<std::int16_t>(pick(N)));
    TWorld fast = framed;

    TRecordingFrame recording;
    TFullSpeedRecordingFrame full;
    for (int step = 0; step < 20000 && framed.mQueue.Processes() > 0; ++step) {
      if (step % 500 == 0) {
        framed.mQueue.EnQueue(static_cast<std::int16_t>(pick(N)));
        fast.mQueue.EnQueue(framed.mQueue.At(framed.mQueue.Processes() - 1));
      }
      recording.mEvents.clear();
      framed.Step(recording);
      fast.FullSpeedStep(full);
    }
    EXPECT_TRUE(framed.mCore == fast.mCore);
    EXPECT_EQ(framed.mPSpace, fast.mPSpace);
    EXPECT_EQ(recording.mMarks, full.mMarks);
    EXPECT_TRUE(recording.mFetched == full.mFetched);
    EXPECT_EQ(full.mCompleted, static_cast<int>(full.mFetched.size()));
    ASSERT_EQ(framed.mQueue.Processes(), fast.mQueue.Processes());
    for (int i = 0; i < framed.mQueue.Processes(); ++i) EXPECT_EQ(framed.mQueue.At(i), fast.mQueue.At(i));
  }
}

// Every word that has a full-speed step of its own, under every modifier that
// shares it and in every pair of modes, against the framed step on a small core
// where operands often meet: the same core, queue and P-space, the same marks in
// the same order, the same fetched instruction and the same pointers.
TEST(ExecutorStep, EveryWordOfItsOwnStepAgreesWithTheFramedStep) {
  constexpr int N = 16;
  std::mt19937 random(2024u);
  const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  int words = 0;
  for (const executor_detail::TFullSpeedWordForm& form : executor_detail::FullSpeedWordForms) {
    for (unsigned modifier = 0; modifier <= mod_i; ++modifier) {
      if (executor_detail::SharedModifier(form.mCode, modifier) != form.mModifier) continue;
      for (unsigned modeA = 0; modeA < 8; ++modeA) {
        for (unsigned modeB = 0; modeB < 8; ++modeB) {
          ++words;
          for (int trial = 0; trial < 6; ++trial) {
            TWorld framed(N);
            for (Tinstruction& cell : framed.mCore)
              cell = Make(static_cast<unsigned>(pick(InstructionCodeCountDefined)), static_cast<unsigned>(pick(7)),
                          static_cast<unsigned>(pick(8)), pick(N), static_cast<unsigned>(pick(8)), pick(N));
            const int pc = pick(N);
            framed[pc] = Make(form.mCode, modifier, modeA, pick(N), modeB, pick(N));
            framed.mQueue.EnQueue(static_cast<std::int16_t>(pc));
            framed.mQueue.EnQueue(static_cast<std::int16_t>(pick(N)));
            TWorld fast = framed;
            TRecordingFrame recording;
            TFullSpeedRecordingFrame full;
            framed.Step(recording);
            fast.FullSpeedStep(full);
            SCOPED_TRACE(testing::Message() << "opcode " << form.mCode << " modifier " << modifier << " modes "
                                            << modeA << " " << modeB << " trial " << trial);
            EXPECT_TRUE(framed.mCore == fast.mCore);
            EXPECT_EQ(framed.mPSpace, fast.mPSpace);
            EXPECT_EQ(recording.mMarks, full.mMarks);
            EXPECT_TRUE(recording.mFetched == full.mFetched);
            EXPECT_EQ(full.mCompleted, 1);
            EXPECT_EQ(recording.mPC, full.mPC);
            EXPECT_EQ(recording.mPointerA, full.mPointerA);
            EXPECT_EQ(recording.mPointerB, full.mPointerB);
            ASSERT_EQ(framed.mQueue.Processes(), fast.mQueue.Processes());
            for (int i = 0; i < framed.mQueue.Processes(); ++i) EXPECT_EQ(framed.mQueue.At(i), fast.mQueue.At(i));
          }
        }
      }
    }
  }
  // mov.i; spl, jmp and dat under every modifier; djn under .b and .ab; add.ab; djn
  // and jmz under .f, .x and .i; seq.i; add under .f and .i.
  EXPECT_EQ(words, 64 * (1 + 7 + 7 + 7 + 2 + 1 + 3 + 1 + 3 + 2));
}

}  // namespace
}  // namespace halvorn
