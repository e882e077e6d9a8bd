// The core executor: one warrior step (dequeue, fetch, operand evaluation, the
// operation and its follow-on addresses) as the single body of semantics that both
// the simulator thread and the headless runner execute. The frame type decides what
// happens around the actions (locks, marks, pacing, sound); the headless frame does
// nothing, so its instantiation compiles to the bare instruction semantics.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "engine/core_marks.h"
#include "engine/instruction.h"

#if defined(__GNUC__)
#define HALVORN_EXECUTOR_INLINE [[gnu::always_inline]] inline
#else
#define HALVORN_EXECUTOR_INLINE inline
#endif

namespace halvorn {

// How far a step has come, for frames that report it (StepProgress below).
enum TStepStage : std::uint8_t { sts_none, sts_fetched, sts_addressed_a, sts_addressed_b, sts_done };

// The working state of one step: where the process stands, what it fetched and what
// its two operands designate. Local to the step; exposed so tests can drive the parts.
// The step leaves it uninitialised and writes every field before reading it.
// TAddress is the type the addresses are kept in.
template <class TAddress>
struct TExecutorStateOf {
  TAddress mPC;
  Tinstruction mInstructionRegister;
  TAddress mAPointer;
  Tinstruction mARegister;
  TAddress mBPointer;
  Tinstruction mBRegister;
};
// Addresses as the core and the queues hold them.
using TExecutorState = TExecutorStateOf<std::int16_t>;
// Addresses in machine words: the headless steps index the core with them directly,
// without widening every 16-bit address before each access.
using TWideAddress = std::intptr_t;

// The intermediate cell an operand's predecrement or postincrement changed, if any.
struct TOperandSideEffect {
  std::int16_t mCell = 0;
  TSimulatorCoreVisualizerCellOperationType mKind = scv_cot_none;
};

namespace executor_detail {

// Core addresses and values stay in 0 .. N - 1 and N <= 16384, so one conditional
// correction replaces every modulo in the address arithmetic.
// Written as a subtraction and a test of its sign, which compiles to one instruction
// fewer than a comparison with N.
template <class T = int>
HALVORN_EXECUTOR_INLINE T SumWrap(std::type_identity_t<T> x, std::type_identity_t<T> y, std::type_identity_t<T> N) {
  const T s = x + y;
  const T t = s - N;
  return t < 0 ? s : t;
}
template <class T = int>
HALVORN_EXECUTOR_INLINE T DecrementWrap(std::type_identity_t<T> x, std::type_identity_t<T> N) {
  T r = x - 1;
  if (r < 0) r += N;
  return r;
}
template <class T = int>
HALVORN_EXECUTOR_INLINE T IncrementWrap(std::type_identity_t<T> x, std::type_identity_t<T> N) {
  return SumWrap<T>(x, 1, N);
}
// Remainder taken into 0 .. r - 1, for the reductions into the small fields' ranges.
HALVORN_EXECUTOR_INLINE int Remainder(int x, int r) {
  int m = x % r;
  if (m < 0) m += r;
  return m;
}

// The six fields an instruction offers to the modifiers.
enum TField : unsigned { fld_a, fld_b, fld_c, fld_m, fld_y, fld_z };

template <TField F>
constexpr bool IsValueField = (F == fld_a || F == fld_b);

// Fields of one range copy into each other unreduced.
template <TField P, TField Q>
constexpr bool SameRange = (IsValueField<P> && IsValueField<Q>) || P == Q ||
                           ((P == fld_y || P == fld_z) && (Q == fld_y || Q == fld_z));

template <TField F>
HALVORN_EXECUTOR_INLINE int Range(int N) {
  if constexpr (IsValueField<F>) return N;
  else if constexpr (F == fld_c) return InstructionCodeCountDefined;
  else if constexpr (F == fld_m) return ModifierCountDefined;
  else return AddressingModeCountDefined;
}

template <TField F>
HALVORN_EXECUTOR_INLINE int Get(const Tinstruction& I) {
  if constexpr (F == fld_a) return I.mValueA;
  else if constexpr (F == fld_b) return I.mValueB;
  else if constexpr (F == fld_c) return (I.mCompressed & InstructionCodeMask) >> InstructionCodeShift;
  else if constexpr (F == fld_m) return (I.mCompressed & ModifierMask) >> ModifierShift;
  else if constexpr (F == fld_y) return (I.mCompressed & AddressingModeAMask) >> AddressingModeAShift;
  else return I.mCompressed & AddressingModeBMask;
}

// Writes a value already inside the field's range; the other bits of the word stay.
template <TField F>
HALVORN_EXECUTOR_INLINE void Set(Tinstruction& I, int V) {
  if constexpr (F == fld_a) {
    I.mValueA = static_cast<std::int16_t>(V);
  } else if constexpr (F == fld_b) {
    I.mValueB = static_cast<std::int16_t>(V);
  } else {
    constexpr std::uint16_t mask = F == fld_c   ? InstructionCodeMask
                                   : F == fld_m ? ModifierMask
                                   : F == fld_y ? AddressingModeAMask
                                                : AddressingModeBMask;
    constexpr int shift = F == fld_c   ? InstructionCodeShift
                          : F == fld_m ? ModifierShift
                          : F == fld_y ? AddressingModeAShift
                                       : 0;
    I.mCompressed = static_cast<std::uint16_t>((I.mCompressed & ~mask) |
                                               ((static_cast<unsigned>(V) << shift) & mask));
  }
}

// Each modifier as one or two (source of the A side, destination on the B side) pairs.
// .I stands for the pairs of .F; the opcodes that treat it otherwise say so.
struct TFieldPair {
  TField mSource;
  TField mDestination;
};
struct TModifierPairs {
  int mCount;
  TFieldPair mPair[2];
};

inline constexpr TModifierPairs ModifierPairs[ModifierCountDefined] = {
    {1, {{fld_a, fld_a}, {fld_a, fld_a}}},  // .A
    {1, {{fld_b, fld_b}, {fld_b, fld_b}}},  // .B
    {1, {{fld_a, fld_b}, {fld_a, fld_b}}},  // .AB
    {1, {{fld_b, fld_a}, {fld_b, fld_a}}},  // .BA
    {2, {{fld_a, fld_a}, {fld_b, fld_b}}},  // .F
    {2, {{fld_a, fld_b}, {fld_b, fld_a}}},  // .X
    {2, {{fld_a, fld_a}, {fld_b, fld_b}}},  // .I
    {1, {{fld_c, fld_c}, {fld_c, fld_c}}},  // .C
    {1, {{fld_c, fld_a}, {fld_c, fld_a}}},  // .CA
    {1, {{fld_c, fld_b}, {fld_c, fld_b}}},  // .CB
    {1, {{fld_a, fld_c}, {fld_a, fld_c}}},  // .AC
    {1, {{fld_b, fld_c}, {fld_b, fld_c}}},  // .BC
    {1, {{fld_m, fld_m}, {fld_m, fld_m}}},  // .M
    {1, {{fld_m, fld_a}, {fld_m, fld_a}}},  // .MA
    {1, {{fld_m, fld_b}, {fld_m, fld_b}}},  // .MB
    {1, {{fld_a, fld_m}, {fld_a, fld_m}}},  // .AM
    {1, {{fld_b, fld_m}, {fld_b, fld_m}}},  // .BM
    {1, {{fld_y, fld_y}, {fld_y, fld_y}}},  // .Y
    {1, {{fld_y, fld_a}, {fld_y, fld_a}}},  // .YA
    {1, {{fld_y, fld_b}, {fld_y, fld_b}}},  // .YB
    {1, {{fld_a, fld_y}, {fld_a, fld_y}}},  // .AY
    {1, {{fld_b, fld_y}, {fld_b, fld_y}}},  // .BY
    {1, {{fld_z, fld_z}, {fld_z, fld_z}}},  // .Z
    {1, {{fld_z, fld_a}, {fld_z, fld_a}}},  // .ZA
    {1, {{fld_z, fld_b}, {fld_z, fld_b}}},  // .ZB
    {1, {{fld_a, fld_z}, {fld_a, fld_z}}},  // .AZ
    {1, {{fld_b, fld_z}, {fld_b, fld_z}}},  // .BZ
};

// Everything the operation touches besides the step's own state and the queue.
template <class TSize>
struct TOperationContextOf {
  Tinstruction* mCore;
  TSize mCoreSize;
  std::int16_t* mPSpace;
  int mPSpaceSize;
};
using TOperationContext = TOperationContextOf<int>;

// The follow-ons. An operation yields what it queues as one value, so that the queue
// is written at a single place of the step: NoFollowOn when the process ends, the
// address when it goes on, and for SPL both addresses marked by SplitFollowOns (core
// addresses are below 16384 and take 14 bits each).
constexpr std::int32_t NoFollowOn = -1;
constexpr std::int32_t SplitFollowOns = std::int32_t{1} << 30;
constexpr int FollowOnBits = 14;
constexpr std::int32_t FollowOnMask = (std::int32_t{1} << FollowOnBits) - 1;

HALVORN_EXECUTOR_INLINE std::int32_t SplitFollowOn(int Next, int Jump) {
  return SplitFollowOns | (Jump << FollowOnBits) | Next;
}

// Queues what a step yielded; SPL's next instruction goes first.
template <class TQueue>
HALVORN_EXECUTOR_INLINE void EnQueueFollowOns(TQueue& Queue, std::int32_t FollowOns) {
  if (FollowOns < SplitFollowOns) {
    if (FollowOns != NoFollowOn) Queue.EnQueue(static_cast<std::int16_t>(FollowOns));
  } else {
    Queue.EnQueue(static_cast<std::int16_t>(FollowOns & FollowOnMask));
    Queue.EnQueue(static_cast<std::int16_t>((FollowOns >> FollowOnBits) & FollowOnMask));
  }
}

// The same into a ring the step's process was just taken from: the first address
// takes its place and always fits (a ring never holds more than its limit), so only
// SPL's second one is weighed against the limit. Whether the ring still holds a
// process: only a step that yielded nothing can have left it empty, so only then is
// the ring looked at.
template <class TRing>
HALVORN_EXECUTOR_INLINE bool EnQueueFollowOnsAfterTake(TRing& Ring, std::int32_t FollowOns) {
  if (static_cast<std::uint32_t>(FollowOns) < static_cast<std::uint32_t>(SplitFollowOns)) {
    Ring.PutBack(FollowOns);
    return true;
  }
  if (FollowOns == NoFollowOn) return Ring.HasProcesses();
  Ring.PutBack(FollowOns & FollowOnMask);
  Ring.EnQueue((FollowOns >> FollowOnBits) & FollowOnMask);
  return true;
}

template <class TState, class TContext>
HALVORN_EXECUTOR_INLINE int QueueNext(const TState& S, const TContext& C) {
  const auto next = S.mPC + 1;
  return next == C.mCoreSize ? 0 : static_cast<int>(next);
}
template <class TState, class TContext>
HALVORN_EXECUTOR_INLINE int QueueSkip(const TState& S, const TContext& C) {
  auto next = S.mPC + 2;
  if (next >= C.mCoreSize) next -= C.mCoreSize;
  return static_cast<int>(next);
}
// The A pointer, which like every core address is below the core size and so takes
// FollowOnBits. Said to the compiler, so that a loop which inlines a jump or a split
// knows the form of what it yields and drops the tests of the form (a wrong address
// stops the sanitizer builds here). The next cell's address needs no such word where
// the loop reads the program counter unsigned.
template <class TState>
HALVORN_EXECUTOR_INLINE int QueueJump(const TState& S) {
  if (S.mAPointer < 0 || S.mAPointer > FollowOnMask) __builtin_unreachable();
  return static_cast<int>(S.mAPointer);
}

template <class TContext>
HALVORN_EXECUTOR_INLINE std::int16_t& PSpaceCell(const TContext& C, int Index) {
  return C.mPSpace[Remainder(Index, C.mPSpaceSize)];
}

template <TField P, TField Q>
HALVORN_EXECUTOR_INLINE void Move(Tinstruction& T, const Tinstruction& AR, int N) {
  if constexpr (SameRange<P, Q>) Set<Q>(T, Get<P>(AR));
  else Set<Q>(T, Remainder(Get<P>(AR), Range<Q>(N)));
}

template <unsigned Code, TField P, TField Q>
HALVORN_EXECUTOR_INLINE void Arithmetic(Tinstruction& T, const Tinstruction& AR,
                                        const Tinstruction& BR, int N) {
  const int a = Get<P>(AR);
  const int b = Get<Q>(BR);
  if constexpr (Code == op_add && IsValueField<P> && IsValueField<Q>) {
    Set<Q>(T, SumWrap(b, a, N));
  } else if constexpr (Code == op_sub && IsValueField<P> && IsValueField<Q>) {
    int d = b - a;
    if (d < 0) d += N;
    Set<Q>(T, d);
  } else if constexpr (Code == op_add) {
    Set<Q>(T, Remainder(b + a, Range<Q>(N)));
  } else if constexpr (Code == op_sub) {
    Set<Q>(T, Remainder(b - a, Range<Q>(N)));
  } else {
    Set<Q>(T, Remainder(b * a, Range<Q>(N)));
  }
}

// Division on non-negative fields stays inside the destination's range. False when
// the divisor is 0: that pair is left out and the process is to end.
template <unsigned Code, TField P, TField Q>
HALVORN_EXECUTOR_INLINE bool Divide(Tinstruction& T, const Tinstruction& AR,
                                    const Tinstruction& BR) {
  const int divisor = Get<P>(AR);
  if (divisor == 0) return false;
  if constexpr (Code == op_div) Set<Q>(T, Get<Q>(BR) / divisor);
  else Set<Q>(T, Get<Q>(BR) % divisor);
  return true;
}

template <TField F>
HALVORN_EXECUTOR_INLINE int DecrementField(int V, int N) {
  if constexpr (IsValueField<F>) return DecrementWrap(V, N);
  else return Remainder(V - 1, Range<F>(N));
}

// DJN decrements the live target and, separately, its own copy of the B-register,
// and decides on the copy.
template <TField F>
HALVORN_EXECUTOR_INLINE bool DecrementAndTest(Tinstruction& T, Tinstruction& BR, int N) {
  Set<F>(T, DecrementField<F>(Get<F>(T), N));
  const int b = DecrementField<F>(Get<F>(BR), N);
  Set<F>(BR, b);
  return b != 0;
}

template <unsigned Code, TField P, TField Q>
HALVORN_EXECUTOR_INLINE bool Compare(const Tinstruction& AR, const Tinstruction& BR) {
  if constexpr (Code == op_slt) return Get<P>(AR) < Get<Q>(BR);
  else return Get<P>(AR) == Get<Q>(BR);
}

template <unsigned Code, unsigned Modifier, class TContext, class TState>
HALVORN_EXECUTOR_INLINE std::int32_t Operation(const TState& S, const TContext& C) {
  constexpr TModifierPairs pairs = ModifierPairs[Modifier];
  constexpr bool two = pairs.mCount == 2;
  constexpr TField p0 = pairs.mPair[0].mSource;
  constexpr TField q0 = pairs.mPair[0].mDestination;
  constexpr TField p1 = pairs.mPair[1].mSource;
  constexpr TField q1 = pairs.mPair[1].mDestination;
  // LDP and STP know only the single-field pairs; .F, .X and .I act as .B there.
  constexpr TField pp = two ? fld_b : p0;
  constexpr TField pq = two ? fld_b : q0;

  const int N = C.mCoreSize;
  const Tinstruction& AR = S.mARegister;
  const Tinstruction& BR = S.mBRegister;

  if constexpr (Code == op_dat) {
    return NoFollowOn;
  } else if constexpr (Code == op_mov) {
    Tinstruction& T = C.mCore[S.mBPointer];
    if constexpr (Modifier == mod_i) {
      T = AR;
    } else {
      Move<p0, q0>(T, AR, N);
      if constexpr (two) Move<p1, q1>(T, AR, N);
    }
    return QueueNext(S, C);
  } else if constexpr (Code == op_add || Code == op_sub || Code == op_mul) {
    Tinstruction& T = C.mCore[S.mBPointer];
    Arithmetic<Code, p0, q0>(T, AR, BR, N);
    if constexpr (two) Arithmetic<Code, p1, q1>(T, AR, BR, N);
    return QueueNext(S, C);
  } else if constexpr (Code == op_div || Code == op_mod) {
    Tinstruction& T = C.mCore[S.mBPointer];
    bool whole = Divide<Code, p0, q0>(T, AR, BR);
    if constexpr (two) whole = Divide<Code, p1, q1>(T, AR, BR) && whole;
    return whole ? QueueNext(S, C) : NoFollowOn;
  } else if constexpr (Code == op_jmp) {
    return QueueJump(S);
  } else if constexpr (Code == op_jmz) {
    bool zero = Get<q0>(BR) == 0;
    if constexpr (two) zero = zero && Get<q1>(BR) == 0;
    return zero ? QueueJump(S) : QueueNext(S, C);
  } else if constexpr (Code == op_jmn) {
    bool nonZero = Get<q0>(BR) != 0;
    if constexpr (two) nonZero = nonZero || Get<q1>(BR) != 0;
    return nonZero ? QueueJump(S) : QueueNext(S, C);
  } else if constexpr (Code == op_djn) {
    Tinstruction& T = C.mCore[S.mBPointer];
    Tinstruction counter = BR;
    bool nonZero = DecrementAndTest<q0>(T, counter, N);
    if constexpr (two) nonZero = DecrementAndTest<q1>(T, counter, N) || nonZero;
    return nonZero ? QueueJump(S) : QueueNext(S, C);
  } else if constexpr (Code == op_spl) {
    return SplitFollowOn(QueueNext(S, C), QueueJump(S));
  } else if constexpr (Code == op_slt || Code == op_seq || Code == op_sne) {
    bool all;
    if constexpr (Modifier == mod_i && Code != op_slt) {
      // Field by field: a call of the defaulted comparison would take the registers'
      // addresses and keep them out of the processor's registers.
      all = AR.mValueA == BR.mValueA && AR.mValueB == BR.mValueB && AR.mCompressed == BR.mCompressed;
    } else {
      all = Compare<Code, p0, q0>(AR, BR);
      if constexpr (two) all = all && Compare<Code, p1, q1>(AR, BR);
    }
    const bool skip = Code == op_sne ? !all : all;
    return skip ? QueueSkip(S, C) : QueueNext(S, C);
  } else if constexpr (Code == op_nop) {
    return QueueNext(S, C);
  } else if constexpr (Code == op_ldp) {
    const int loaded = PSpaceCell(C, Get<pp>(AR));
    // Values in P-space are valid core values; only the small fields need reducing.
    if constexpr (IsValueField<pq>) Set<pq>(C.mCore[S.mBPointer], loaded);
    else Set<pq>(C.mCore[S.mBPointer], Remainder(loaded, Range<pq>(N)));
    return QueueNext(S, C);
  } else {
    static_assert(Code == op_stp);
    PSpaceCell(C, Get<pq>(BR)) = static_cast<std::int16_t>(Get<pp>(AR));
    return QueueNext(S, C);
  }
}

}  // namespace executor_detail

namespace executor_detail {

// Loads an operand register field by field. A whole-cell copy leaves the compiler a
// register in memory wherever a step is inlined into a larger loop; three fields
// it keeps in machine registers.
HALVORN_EXECUTOR_INLINE void LoadRegister(Tinstruction& Register, const Tinstruction& Cell) {
  Register.mValueA = Cell.mValueA;
  Register.mValueB = Cell.mValueB;
  Register.mCompressed = Cell.mCompressed;
}

// One addressing mode of one operand: sets the pointer and the register and returns
// the intermediate cell the mode changed. Value is the operand's value in the
// instruction register; IR is what an immediate operand's register copies.
template <unsigned Mode, class TIndex, class TPointer>
HALVORN_EXECUTOR_INLINE TOperandSideEffect EvaluateMode(Tinstruction* Core, TIndex N, std::type_identity_t<TIndex> PC,
                                                        std::type_identity_t<TIndex> Value, const Tinstruction& IR,
                                                        TPointer& Pointer, Tinstruction& Register) {
  if constexpr (Mode == am_immediate) {
    Pointer = static_cast<TPointer>(PC);
    LoadRegister(Register, IR);
    return {};
  } else {
    // t, the intermediate cell.
    const TIndex t = SumWrap<TIndex>(PC, Value, N);
    Tinstruction& cell = Core[t];
    TIndex p;
    TOperandSideEffect effect;
    if constexpr (Mode == am_direct) {
      p = t;
      LoadRegister(Register, cell);
    } else if constexpr (Mode == am_b_indirect) {
      p = SumWrap<TIndex>(t, cell.mValueB, N);
      LoadRegister(Register, Core[p]);
    } else if constexpr (Mode == am_b_predecrement) {
      // The decrement lands before the copy: a register of the cell itself shows it.
      p = DecrementWrap<TIndex>(SumWrap<TIndex>(t, cell.mValueB, N), N);
      cell.mValueB = static_cast<std::int16_t>(DecrementWrap<TIndex>(cell.mValueB, N));
      LoadRegister(Register, Core[p]);
      effect = {static_cast<std::int16_t>(t), scv_cot_decrement};
    } else if constexpr (Mode == am_b_postincrement) {
      // The copy comes before the increment.
      p = SumWrap<TIndex>(t, cell.mValueB, N);
      LoadRegister(Register, Core[p]);
      cell.mValueB = static_cast<std::int16_t>(IncrementWrap<TIndex>(cell.mValueB, N));
      effect = {static_cast<std::int16_t>(t), scv_cot_increment};
    } else if constexpr (Mode == am_a_indirect) {
      p = SumWrap<TIndex>(t, cell.mValueA, N);
      LoadRegister(Register, Core[p]);
    } else if constexpr (Mode == am_a_predecrement) {
      p = DecrementWrap<TIndex>(SumWrap<TIndex>(t, cell.mValueA, N), N);
      cell.mValueA = static_cast<std::int16_t>(DecrementWrap<TIndex>(cell.mValueA, N));
      LoadRegister(Register, Core[p]);
      effect = {static_cast<std::int16_t>(t), scv_cot_decrement};
    } else {
      static_assert(Mode == am_a_postincrement);
      p = SumWrap<TIndex>(t, cell.mValueA, N);
      LoadRegister(Register, Core[p]);
      cell.mValueA = static_cast<std::int16_t>(IncrementWrap<TIndex>(cell.mValueA, N));
      effect = {static_cast<std::int16_t>(t), scv_cot_increment};
    }
    Pointer = static_cast<TPointer>(p);
    return effect;
  }
}

}  // namespace executor_detail

// Evaluates one operand of the instruction register IR executing at PC: sets the
// pointer and the register and returns the intermediate cell the mode changed.
// The caller passes the mode and value of the A or the B side; the core is the live
// core, so the B side sees the A side's changes.
template <class TIndex, class TPointer>
HALVORN_EXECUTOR_INLINE TOperandSideEffect EvaluateOperand(Tinstruction* Core, TIndex CoreSize,
                                                           std::type_identity_t<TIndex> PC, unsigned Mode,
                                                           std::type_identity_t<TIndex> Value,
                                                           const Tinstruction& IR, TPointer& Pointer,
                                                           Tinstruction& Register) {
  using executor_detail::EvaluateMode;
  switch (Mode & 7u) {
    case am_immediate:
      return EvaluateMode<am_immediate>(Core, CoreSize, PC, Value, IR, Pointer, Register);
    case am_direct:
      return EvaluateMode<am_direct>(Core, CoreSize, PC, Value, IR, Pointer, Register);
    case am_b_indirect:
      return EvaluateMode<am_b_indirect>(Core, CoreSize, PC, Value, IR, Pointer, Register);
    case am_b_predecrement:
      return EvaluateMode<am_b_predecrement>(Core, CoreSize, PC, Value, IR, Pointer, Register);
    case am_b_postincrement:
      return EvaluateMode<am_b_postincrement>(Core, CoreSize, PC, Value, IR, Pointer, Register);
    case am_a_indirect:
      return EvaluateMode<am_a_indirect>(Core, CoreSize, PC, Value, IR, Pointer, Register);
    case am_a_predecrement:
      return EvaluateMode<am_a_predecrement>(Core, CoreSize, PC, Value, IR, Pointer, Register);
    default:
      return EvaluateMode<am_a_postincrement>(Core, CoreSize, PC, Value, IR, Pointer, Register);
  }
}

template <class TIndex, class TState>
HALVORN_EXECUTOR_INLINE TOperandSideEffect EvaluateOperandA(Tinstruction* Core, TIndex CoreSize, TState& State) {
  const Tinstruction& IR = State.mInstructionRegister;
  return EvaluateOperand(Core, CoreSize, State.mPC, IR.AddressingModeA(), IR.mValueA, IR,
                         State.mAPointer, State.mARegister);
}

// Addresses with the instruction register's B value as fetched, even when the A
// operand has changed the executing cell since. An immediate B operand, though, copies
// the executing cell as the A operand left it, as ICWS'94 and the other simulators
// read it: code such as `sne.b >0, #0` compares against its own incremented cell.
template <class TIndex, class TState>
HALVORN_EXECUTOR_INLINE TOperandSideEffect EvaluateOperandB(Tinstruction* Core, TIndex CoreSize, TState& State) {
  const Tinstruction& IR = State.mInstructionRegister;
  return EvaluateOperand(Core, CoreSize, State.mPC, IR.AddressingModeB(), IR.mValueB, Core[State.mPC],
                         State.mBPointer, State.mBRegister);
}

namespace executor_detail {

// What the opcode alone marks: the A target as read, and the B target as
// OpcodeMarkB says (none for the opcodes that leave it alone).
constexpr bool OpcodeMarksARead(unsigned Code) {
  return Code == op_slt || Code == op_seq || Code == op_sne || Code == op_stp;
}
constexpr TSimulatorCoreVisualizerCellOperationType OpcodeMarkB(unsigned Code) {
  switch (Code) {
    case op_mov: case op_add: case op_sub: case op_mul: case op_div: case op_mod: case op_ldp:
      return scv_cot_written;
    case op_jmz: case op_jmn: case op_slt: case op_seq: case op_sne:
      return scv_cot_read;
    case op_djn:
      return scv_cot_decrement;
    default:
      return scv_cot_none;
  }
}

}  // namespace executor_detail

// The marks the opcode alone decides, made before the operation (even one that then
// writes nothing).
template <class TFrame>
HALVORN_EXECUTOR_INLINE void MarkByOpcode(TFrame&& Frame, const TExecutorState& State) {
  const unsigned code = State.mInstructionRegister.InstructionCode();
  if (executor_detail::OpcodeMarksARead(code)) Frame.Mark(State.mAPointer, scv_cot_read);
  const TSimulatorCoreVisualizerCellOperationType b = executor_detail::OpcodeMarkB(code);
  if (b != scv_cot_none) Frame.Mark(State.mBPointer, b);
}

// The same for an opcode known at compile time.
template <unsigned Code, class TFrame, class TState>
HALVORN_EXECUTOR_INLINE void MarkByOpcodeOf(TFrame&& Frame, const TState& State) {
  if constexpr (executor_detail::OpcodeMarksARead(Code)) Frame.Mark(State.mAPointer, scv_cot_read);
  constexpr TSimulatorCoreVisualizerCellOperationType b = executor_detail::OpcodeMarkB(Code);
  if constexpr (b != scv_cot_none) Frame.Mark(State.mBPointer, b);
}

// A switch on the 10-bit opcode-and-modifier value of the packed word with one case
// for each of the 18 x 27 opcode and modifier pairs; BODY(code, modifier) is a case's
// statement and DEFAULT_BODY that of every other value.
#define HALVORN_OPERATION_CASE(BODY, code, modifier) \
  case (code) * 32 + (modifier):                     \
    BODY(code, modifier);                            \
    break;
#define HALVORN_ICWS_CASES_OF(BODY, code)                                                           \
  HALVORN_OPERATION_CASE(BODY, code, 0) HALVORN_OPERATION_CASE(BODY, code, 1)                       \
  HALVORN_OPERATION_CASE(BODY, code, 2) HALVORN_OPERATION_CASE(BODY, code, 3)                       \
  HALVORN_OPERATION_CASE(BODY, code, 4) HALVORN_OPERATION_CASE(BODY, code, 5)                       \
  HALVORN_OPERATION_CASE(BODY, code, 6)
#define HALVORN_EXTENDED_CASES_OF(BODY, code)                                                       \
  HALVORN_OPERATION_CASE(BODY, code, 7) HALVORN_OPERATION_CASE(BODY, code, 8)                       \
  HALVORN_OPERATION_CASE(BODY, code, 9) HALVORN_OPERATION_CASE(BODY, code, 10)                      \
  HALVORN_OPERATION_CASE(BODY, code, 11) HALVORN_OPERATION_CASE(BODY, code, 12)                     \
  HALVORN_OPERATION_CASE(BODY, code, 13) HALVORN_OPERATION_CASE(BODY, code, 14)                     \
  HALVORN_OPERATION_CASE(BODY, code, 15) HALVORN_OPERATION_CASE(BODY, code, 16)                     \
  HALVORN_OPERATION_CASE(BODY, code, 17) HALVORN_OPERATION_CASE(BODY, code, 18)                     \
  HALVORN_OPERATION_CASE(BODY, code, 19) HALVORN_OPERATION_CASE(BODY, code, 20)                     \
  HALVORN_OPERATION_CASE(BODY, code, 21) HALVORN_OPERATION_CASE(BODY, code, 22)                     \
  HALVORN_OPERATION_CASE(BODY, code, 23) HALVORN_OPERATION_CASE(BODY, code, 24)                     \
  HALVORN_OPERATION_CASE(BODY, code, 25) HALVORN_OPERATION_CASE(BODY, code, 26)
#define HALVORN_FOR_EACH_OPCODE(CASES, BODY)                                                        \
  CASES(BODY, op_dat) CASES(BODY, op_mov) CASES(BODY, op_add) CASES(BODY, op_sub)                   \
  CASES(BODY, op_mul) CASES(BODY, op_div) CASES(BODY, op_mod) CASES(BODY, op_jmp)                   \
  CASES(BODY, op_jmz) CASES(BODY, op_jmn) CASES(BODY, op_djn) CASES(BODY, op_spl)                   \
  CASES(BODY, op_slt) CASES(BODY, op_seq) CASES(BODY, op_sne) CASES(BODY, op_nop)                   \
  CASES(BODY, op_ldp) CASES(BODY, op_stp)
#define HALVORN_OPERATION_SWITCH(VALUE, BODY, DEFAULT_BODY)                                          \
  switch (VALUE) {                                                                                  \
    HALVORN_FOR_EACH_OPCODE(HALVORN_ICWS_CASES_OF, BODY)                                            \
    HALVORN_FOR_EACH_OPCODE(HALVORN_EXTENDED_CASES_OF, BODY)                                        \
    default:                                                                                        \
      DEFAULT_BODY;                                                                                 \
      break;                                                                                        \
  }
namespace executor_detail {

// Carries out the instruction register's opcode under its modifier on the live core
// and the P-space, and yields the follow-ons. One dispatch on the 10-bit
// opcode-and-modifier value; undefined opcodes and modifiers execute as NOP.
HALVORN_EXECUTOR_INLINE std::int32_t OperationFollowOns(const TExecutorState& State,
                                                        const TOperationContext& Context) {
  std::int32_t followOn;
#define HALVORN_OPERATION_BODY(code, modifier) followOn = Operation<(code), (modifier)>(State, Context)
  HALVORN_OPERATION_SWITCH(State.mInstructionRegister.mCompressed >> ModifierShift, HALVORN_OPERATION_BODY,
                           followOn = QueueNext(State, Context))
#undef HALVORN_OPERATION_BODY
  return followOn;
}

}  // namespace executor_detail

// Carries out the instruction register's opcode under its modifier on the live core,
// the queue and the P-space, and queues the follow-ons.
template <class TQueue>
HALVORN_EXECUTOR_INLINE void ExecuteOperation(const TExecutorState& State, Tinstruction* Core,
                                              int CoreSize, TQueue& Queue, std::int16_t* PSpace,
                                              int PSpaceSize) {
  using namespace executor_detail;
  EnQueueFollowOns(Queue, OperationFollowOns(State, TOperationContext{Core, CoreSize, PSpace, PSpaceSize}));
}

// The frame of the headless runner: no locks, marks, pacing or sound.
struct THeadlessFrame {
  void Lock() {}
  void UnLock() {}
  void Mark(int, TSimulatorCoreVisualizerCellOperationType) {}
  void Fetched(const Tinstruction&) {}
  bool PassActionGate() { return true; }
  void ActionUsed() {}
};

namespace executor_detail {

// The headless step from the fetch on, whose frame calls all do nothing: both operands,
// the operation and the follow-ons it yields, in the order of the framed step. It is
// reached through WordStepTable by the packed instruction word: every ICWS'94 opcode,
// modifier and A mode has its own copy of the step, and so does every B mode of the
// words warriors execute most (BothModesCompiled), so that the compiler drops every
// register field the operation never reads and hardly any mode is decided at run
// time. The context gives the stepping warrior's P-space; core and size come as
// arguments so that they stay in registers.
using TWordStep = std::int32_t (*)(Tinstruction* Core, TWideAddress CoreSize, TWideAddress PC,
                                   const TOperationContext& C);

// A B mode read from the word at run time.
constexpr unsigned AnyMode = AddressingModeCountDefined;

// The body of a word's step, for the steps themselves and for loops that inline it.
template <unsigned Code, unsigned Modifier, unsigned ModeA, unsigned ModeB>
HALVORN_EXECUTOR_INLINE std::int32_t WordFollowOns(Tinstruction* Core, TWideAddress CoreSize, TWideAddress PC,
                                                   const TOperationContext& C) {
  TExecutorStateOf<TWideAddress> state;
  state.mPC = PC;
  state.mInstructionRegister = Core[PC];
  const Tinstruction& IR = state.mInstructionRegister;
  EvaluateMode<ModeA>(Core, CoreSize, PC, IR.mValueA, IR, state.mAPointer, state.mARegister);
  // An immediate B operand copies the executing cell as the A operand left it.
  if constexpr (ModeB == AnyMode)
    EvaluateOperandB(Core, CoreSize, state);
  else
    EvaluateMode<ModeB>(Core, CoreSize, PC, IR.mValueB, Core[PC], state.mBPointer, state.mBRegister);
  return Operation<Code, Modifier>(state, TOperationContextOf<TWideAddress>{Core, CoreSize, C.mPSpace, C.mPSpaceSize});
}

template <unsigned Code, unsigned Modifier, unsigned ModeA, unsigned ModeB>
std::int32_t WordStep(Tinstruction* Core, TWideAddress CoreSize, TWideAddress PC, const TOperationContext& C) {
  return WordFollowOns<Code, Modifier, ModeA, ModeB>(Core, CoreSize, PC, C);
}

// The modifiers on the C, M, Y and Z fields, and undefined values: the shared
// decoding and the full dispatch.
std::int32_t OtherWordStep(Tinstruction* Core, TWideAddress CoreSize, TWideAddress PC, const TOperationContext& C);

// The modifier whose step serves a word: opcodes that read no field, or the same fields
// under several modifiers, share one step among them (the operation's code is the same
// one), which keeps the number of steps to compile down.
constexpr unsigned SharedModifier(unsigned Code, unsigned Modifier) {
  switch (Code) {
    case op_dat: case op_jmp: case op_spl: case op_nop:
      return mod_b;
    case op_jmz: case op_jmn: case op_djn:
      // Only the destinations count: .A and .BA test A, .B and .AB test B, the rest both.
      if (Modifier == mod_ba) return mod_a;
      if (Modifier == mod_ab) return mod_b;
      return Modifier >= mod_f ? unsigned{mod_f} : Modifier;
    case op_ldp: case op_stp:
      return Modifier >= mod_f ? unsigned{mod_b} : Modifier;
    case op_add: case op_sub: case op_mul: case op_div: case op_mod: case op_slt:
      return Modifier == mod_i ? unsigned{mod_f} : Modifier;
    default:
      return Modifier;
  }
}

// Whether the steps of an opcode under a (shared) modifier are compiled for each B mode
// too: the words that take most of the time in real battles. The others read their B
// mode at run time, which keeps the number of steps, and the time to build them, down.
constexpr bool BothModesCompiled(unsigned Code, unsigned Modifier) {
  switch (Code) {
    case op_mov:
      return Modifier != mod_ba && Modifier != mod_x;
    case op_dat: case op_spl: case op_jmp: case op_djn: case op_jmz: case op_jmn:
      return true;
    case op_add: case op_sub:
      return Modifier == mod_ab || Modifier == mod_f;
    case op_seq: case op_sne:
      return Modifier == mod_i || Modifier == mod_f;
    default:
      return false;
  }
}

// Writes the steps of one opcode's ICWS'94 words, 64 per modifier, into Steps;
// instantiated once, in the engine's word step files.
template <unsigned Code>
void FillWordSteps(TWordStep* Steps) {
  [Steps]<std::size_t... Forms>(std::index_sequence<Forms...>) {
    // Form: modifier, A mode and B mode, 3 bits each. A list, not a fold expression:
    // compilers limit how deep a fold may nest.
    const TWordStep steps[] = {
        &WordStep<Code, SharedModifier(Code, Forms >> 6), ((Forms >> 3) & 7u),
                  BothModesCompiled(Code, SharedModifier(Code, Forms >> 6)) ? (Forms & 7u) : AnyMode>...};
    for (std::size_t i = 0; i < sizeof...(Forms); ++i) Steps[i] = steps[i];
  }(std::make_index_sequence<(mod_i + 1) * AddressingModeCountDefined * AddressingModeCountDefined>{});
}

// The step of every packed word. The steps of one opcode's ICWS'94 modifiers fill one
// page of the table, so that a process touches a page per opcode it meets instead of
// the whole table. Only the modifiers on the C, M, Y and Z fields can make a word
// that the core did not hold before (every other operation copies whole words or
// changes values): the table of a battle without them needs no other entries.
struct TWordSteps {
  static constexpr int ModeForms = AddressingModeCountDefined * AddressingModeCountDefined;

  // The step of a word from WordStepTable(true), or of an ICWS'94 word. The other
  // entries are written only inside WordStepTable(true), so a thread that reads them
  // has asked for that table first and the fill is done.
  TWordStep operator[](unsigned Word) const { return mStep[Word]; }

  alignas(4096) TWordStep mStep[1u << 16];
};

// The table with the ICWS'94 words, or with every word when OtherWords is true.
const TWordSteps& WordStepTable(bool OtherWords);

// Whether code holds a word outside the ICWS'94 steps (a modifier on the C, M, Y or Z
// fields): a battle with such code needs WordStepTable(true).
bool HoldsOtherWords(const Tinstruction* Code, std::size_t Count);

// Whether a battle with code can write P-space: it holds STP, or a word outside the
// ICWS'94 ones, whose modifiers can make any opcode. Without either, no cell the
// battle makes is an STP.
bool CanWritePSpace(const Tinstruction* Code, std::size_t Count);

}  // namespace executor_detail

namespace executor_detail {

// The framed step while every gate is open and the caller holds the lock over a
// whole slice of steps: the same marks, the same fetched instruction for the sink
// and the same follow-ons in the order of ExecuteStep's framed path, without its
// lock sections and gates, and with the finished step's state reported once
// (Frame.StepCompleted: pointer, instruction register, A and B pointers) instead
// of stage by stage. Steps are reached through a table by the packed word: the
// words warriors execute most (FullSpeedWordForms) have a step each, compiled for
// their opcode, modifier and both modes; every other word goes to the step of its
// two modes, which evaluates the operands and hands on through a second table to
// the step of its opcode and modifier. So no mode and no opcode is decided inside
// a step, and a frame needs some hundreds of functions rather than one per word.
//
// The frame provides FullSpeedMarks() (a copy with Mark(cell, kind), held in
// registers so that it need not be read again after every byte the record stores),
// FullSpeedFetched(instruction) and StepCompleted(pc, instruction, a, b).
template <class TFrame>
using TFullSpeedOperationStep = std::int32_t (*)(TFrame&, const TOperationContext&, const TExecutorState&);
// Core and size come as arguments, as in TWordStep, so that they stay in registers
// while the marks are stored.
template <class TFrame>
using TFullSpeedStep = std::int32_t (*)(TFrame&, Tinstruction* Core, TWideAddress CoreSize, TWideAddress PC,
                                        const TOperationContext&);

// Fetch, the executed mark, the sink's instruction and both operands with their marks.
template <unsigned ModeA, unsigned ModeB, class TFrame, class TMarks, class TIndex, class TState>
HALVORN_EXECUTOR_INLINE void FullSpeedOperands(TFrame& Frame, const TMarks& Marks, Tinstruction* core, TIndex N,
                                               std::type_identity_t<TIndex> PC, TState& State) {
  // The sink's copy straight from the cell: assembled from the register's fields,
  // it would go through the stack in pieces that a whole load cannot take back.
  Frame.FullSpeedFetched(core[PC]);
  State.mPC = static_cast<decltype(State.mPC)>(PC);
  State.mInstructionRegister = core[PC];
  const Tinstruction& IR = State.mInstructionRegister;
  Marks.Mark(PC, scv_cot_executed);
  const TOperandSideEffect a = EvaluateMode<ModeA>(core, N, PC, IR.mValueA, IR, State.mAPointer, State.mARegister);
  if (a.mKind != scv_cot_none) Marks.Mark(a.mCell, a.mKind);
  // An immediate B operand copies the executing cell as the A operand left it.
  const TOperandSideEffect b =
      EvaluateMode<ModeB>(core, N, PC, IR.mValueB, core[PC], State.mBPointer, State.mBRegister);
  if (b.mKind != scv_cot_none) Marks.Mark(b.mCell, b.mKind);
}

// The opcode's marks, the operation and the report.
template <unsigned Code, unsigned Modifier, class TFrame, class TMarks, class TContext, class TState>
HALVORN_EXECUTOR_INLINE std::int32_t FullSpeedOperate(TFrame& Frame, const TMarks& Marks, const TContext& C,
                                                      const TState& S) {
  MarkByOpcodeOf<Code>(Marks, S);
  const std::int32_t followOns = Operation<Code, Modifier>(S, C);
  Frame.StepCompleted(S.mPC, S.mInstructionRegister, S.mAPointer, S.mBPointer);
  return followOns;
}

template <unsigned Code, unsigned Modifier, class TFrame>
std::int32_t FullSpeedOperationStep(TFrame& Frame, const TOperationContext& C, const TExecutorState& S) {
  return FullSpeedOperate<Code, Modifier>(Frame, Frame.FullSpeedMarks(), C, S);
}

// The modifiers on the C, M, Y and Z fields, and undefined values.
template <class TFrame>
std::int32_t FullSpeedOtherOperationStep(TFrame& Frame, const TOperationContext& C, const TExecutorState& S) {
  MarkByOpcode(Frame.FullSpeedMarks(), S);
  const std::int32_t followOns = OperationFollowOns(S, C);
  Frame.StepCompleted(S.mPC, S.mInstructionRegister, S.mAPointer, S.mBPointer);
  return followOns;
}

template <class TFrame, unsigned Value>
constexpr TFullSpeedOperationStep<TFrame> FullSpeedOperationStepFor() {
  constexpr unsigned code = Value >> (InstructionCodeShift - ModifierShift);
  constexpr unsigned modifier = Value & (ModifierMask >> ModifierShift);
  if constexpr (code < InstructionCodeCountDefined && modifier <= mod_i)
    return &FullSpeedOperationStep<code, SharedModifier(code, modifier), TFrame>;
  else
    return &FullSpeedOtherOperationStep<TFrame>;
}

template <class TFrame, std::size_t... Values>
constexpr std::array<TFullSpeedOperationStep<TFrame>, sizeof...(Values)> MakeFullSpeedOperationSteps(
    std::index_sequence<Values...>) {
  return {FullSpeedOperationStepFor<TFrame, static_cast<unsigned>(Values)>()...};
}

// Indexed by the 10-bit opcode-and-modifier value of the packed word.
template <class TFrame>
inline constexpr std::array<TFullSpeedOperationStep<TFrame>, 1024> FullSpeedOperationSteps =
    MakeFullSpeedOperationSteps<TFrame>(std::make_index_sequence<1024>{});

// The step of a word by its two modes.
template <unsigned ModeA, unsigned ModeB, class TFrame>
std::int32_t FullSpeedModeStep(TFrame& Frame, Tinstruction* Core, TWideAddress CoreSize, TWideAddress PC,
                               const TOperationContext& C) {
  const auto marks = Frame.FullSpeedMarks();
  TExecutorState state;
  FullSpeedOperands<ModeA, ModeB>(Frame, marks, Core, static_cast<int>(CoreSize), static_cast<int>(PC), state);
  return FullSpeedOperationSteps<TFrame>[state.mInstructionRegister.mCompressed >> ModifierShift](Frame, C, state);
}

// The body of one word's step, for the steps and for loops that inline it.
template <unsigned Code, unsigned Modifier, unsigned ModeA, unsigned ModeB, class TFrame, class TMarks>
HALVORN_EXECUTOR_INLINE std::int32_t FullSpeedWordFollowOns(TFrame& Frame, const TMarks& Marks, Tinstruction* Core,
                                                            TWideAddress CoreSize, TWideAddress PC,
                                                            const TOperationContext& C) {
  TExecutorStateOf<TWideAddress> state;
  FullSpeedOperands<ModeA, ModeB>(Frame, Marks, Core, CoreSize, PC, state);
  return FullSpeedOperate<Code, Modifier>(
      Frame, Marks, TOperationContextOf<TWideAddress>{Core, CoreSize, C.mPSpace, C.mPSpaceSize}, state);
}

// The step of one word.
template <unsigned Code, unsigned Modifier, unsigned ModeA, unsigned ModeB, class TFrame>
std::int32_t FullSpeedWordStep(TFrame& Frame, Tinstruction* Core, TWideAddress CoreSize, TWideAddress PC,
                               const TOperationContext& C) {
  return FullSpeedWordFollowOns<Code, Modifier, ModeA, ModeB>(Frame, Frame.FullSpeedMarks(), Core, CoreSize, PC, C);
}

// The opcodes and (shared) modifiers whose words have a step each: those warriors
// execute most. Each costs 64 steps to compile, so the list stays short.
struct TFullSpeedWordForm {
  unsigned mCode;
  unsigned mModifier;
};
inline constexpr TFullSpeedWordForm FullSpeedWordForms[] = {
    {op_mov, mod_i}, {op_spl, mod_b}, {op_jmp, mod_b}, {op_dat, mod_b}, {op_djn, mod_b},
    {op_add, mod_ab}, {op_djn, mod_f}, {op_seq, mod_i}, {op_jmz, mod_f}, {op_add, mod_f},
};
inline constexpr std::size_t FullSpeedWordFormCount = std::size(FullSpeedWordForms);

// A table of steps for every packed word.
template <class TFrame>
using TFullSpeedSteps = std::array<TFullSpeedStep<TFrame>, std::size_t{1} << 16>;

// Every word's mode step.
template <class TFrame>
void FillFullSpeedModeSteps(TFullSpeedSteps<TFrame>& Steps) {
  const auto modeSteps = []<std::size_t... Modes>(std::index_sequence<Modes...>) {
    return std::array<TFullSpeedStep<TFrame>, sizeof...(Modes)>{
        &FullSpeedModeStep<static_cast<unsigned>(Modes >> AddressingModeAShift),
                           static_cast<unsigned>(Modes & AddressingModeBMask), TFrame>...};
  }(std::make_index_sequence<AddressingModeCountDefined * AddressingModeCountDefined>{});
  for (std::size_t word = 0; word < Steps.size(); ++word)
    Steps[word] = modeSteps[word & (AddressingModeAMask | AddressingModeBMask)];
}

// The steps of every word of Code under a modifier that shares Modifier's.
template <unsigned Code, unsigned Modifier, class TFrame, std::size_t... Forms>
void FillFullSpeedWordStepsOf(TFullSpeedSteps<TFrame>& Steps, std::index_sequence<Forms...>) {
  const TFullSpeedStep<TFrame> steps[] = {
      &FullSpeedWordStep<Code, Modifier, static_cast<unsigned>(Forms >> AddressingModeAShift),
                         static_cast<unsigned>(Forms & AddressingModeBMask), TFrame>...};
  for (unsigned modifier = 0; modifier <= mod_i; ++modifier)
    if (SharedModifier(Code, modifier) == Modifier)
      for (unsigned form = 0; form < sizeof...(Forms); ++form)
        Steps[PackInstructionWord(Code, modifier, form >> AddressingModeAShift, form & AddressingModeBMask)] =
            steps[form];
}

// The word steps of the forms First .. Last - 1 of FullSpeedWordForms, over the mode
// steps of their words; instantiated once per frame, in one file or split over several.
template <class TFrame, std::size_t First, std::size_t Last>
void FillFullSpeedWordSteps(TFullSpeedSteps<TFrame>& Steps) {
  [&Steps]<std::size_t... Forms>(std::index_sequence<Forms...>) {
    (FillFullSpeedWordStepsOf<FullSpeedWordForms[First + Forms].mCode, FullSpeedWordForms[First + Forms].mModifier,
                              TFrame>(
         Steps, std::make_index_sequence<AddressingModeCountDefined * AddressingModeCountDefined>{}),
     ...);
  }(std::make_index_sequence<Last - First>{});
}

}  // namespace executor_detail

// One step of one warrior at full speed (see FullSpeedWordStep) over a context the
// caller keeps for a run of cycles and a table filled by FillFullSpeedModeSteps and
// FillFullSpeedWordSteps: the frame's FullSpeedMarks, FullSpeedFetched and
// StepCompleted are called, nothing else of it.
template <class TFrame, class TQueue>
HALVORN_EXECUTOR_INLINE void ExecuteFullSpeedStep(TFrame& Frame, const executor_detail::TFullSpeedSteps<TFrame>& Steps,
                                                  const executor_detail::TOperationContext& C, TQueue& Queue) {
  std::int16_t pc;
  if (!Queue.DeQueue(pc)) return;
  executor_detail::EnQueueFollowOns(Queue, Steps[C.mCore[pc].mCompressed](Frame, C.mCore, C.mCoreSize, pc, C));
}

// One step of one warrior: at most one process of Queue executes one instruction.
// The frame is called around the six lock sections, for every mark, with the fetched
// instruction, and at the three action gates; a closed gate ends the step at once
// (the dequeued process is then lost, effects of earlier actions stay). Queue is the
// warrior's TSimulatorProcessQueue.
template <class TFrame, class TQueue>
HALVORN_EXECUTOR_INLINE void ExecuteStep(TFrame& Frame, Tinstruction* Core, int CoreSize, TQueue& Queue,
                                         std::int16_t* PSpace, int PSpaceSize) {
  if constexpr (std::is_same_v<TFrame, THeadlessFrame>) {
    // Every frame call is empty: the same sections without them, dispatched on the
    // whole instruction word. Any word may come here, so the table is the full one.
    (void)Frame;
    std::int16_t pc;
    if (!Queue.DeQueue(pc)) return;
    const executor_detail::TOperationContext context{Core, CoreSize, PSpace, PSpaceSize};
    executor_detail::EnQueueFollowOns(
        Queue, executor_detail::WordStepTable(true)[Core[pc].mCompressed](Core, CoreSize, pc, context));
  } else {
    TExecutorState state;
    Frame.Lock();
    if (!Queue.DeQueue(state.mPC)) {
      Frame.UnLock();
      return;
    }
    Frame.UnLock();

    // A frame that has StepProgress(stage, state) hears, inside the lock section,
    // how far the step has come; other frames compile without the calls.
    constexpr bool reports = requires { Frame.StepProgress(sts_fetched, state); };
    Frame.Lock();
    state.mInstructionRegister = Core[state.mPC];
    Frame.Mark(state.mPC, scv_cot_executed);
    if constexpr (reports) Frame.StepProgress(sts_fetched, state);
    Frame.UnLock();
    Frame.Fetched(state.mInstructionRegister);

    if (!Frame.PassActionGate()) return;
    Frame.Lock();
    {
      const TOperandSideEffect effect = EvaluateOperandA(Core, CoreSize, state);
      if (effect.mKind != scv_cot_none) Frame.Mark(effect.mCell, effect.mKind);
      if constexpr (reports) Frame.StepProgress(sts_addressed_a, state);
    }
    Frame.UnLock();
    Frame.ActionUsed();

    if (!Frame.PassActionGate()) return;
    Frame.Lock();
    {
      const TOperandSideEffect effect = EvaluateOperandB(Core, CoreSize, state);
      if (effect.mKind != scv_cot_none) Frame.Mark(effect.mCell, effect.mKind);
      if constexpr (reports) Frame.StepProgress(sts_addressed_b, state);
    }
    Frame.UnLock();
    Frame.ActionUsed();

    if (!Frame.PassActionGate()) return;
    Frame.ActionUsed();
    Frame.Lock();
    MarkByOpcode(Frame, state);
    Frame.UnLock();

    Frame.Lock();
    ExecuteOperation(state, Core, CoreSize, Queue, PSpace, PSpaceSize);
    if constexpr (reports) Frame.StepProgress(sts_done, state);
    Frame.UnLock();
  }
}

}  // namespace halvorn

#undef HALVORN_OPERATION_SWITCH
#undef HALVORN_FOR_EACH_OPCODE
#undef HALVORN_EXTENDED_CASES_OF
#undef HALVORN_ICWS_CASES_OF
#undef HALVORN_OPERATION_CASE
#undef HALVORN_EXECUTOR_INLINE
