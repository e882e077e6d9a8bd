// The threaded duel loop, once for the frames that run a duel's cycles in rings: the
// words warriors execute most have a body here for each of the two warriors, with the
// word's step inlined, and each body ends by queueing its follow-ons and jumping
// straight to the body of the other warrior's next word, which it read before its
// step. So core, rings and cycle stay in registers for the whole run, these steps are
// not called, the form of what each yields is known where it is queued, every body
// has its own jump, which the processor predicts from that body alone, and the jump's
// target is known early. Every other word is called, from a call site per opcode.
//
// A file that runs the loop defines HALVORN_DUEL_SANITIZER_FORMS(FORM, SIDE) (below),
// includes this header, and calls RunDuelLoop with its steps, a value that provides
//   template <unsigned Side, unsigned Code, unsigned Modifier, unsigned ModeA, unsigned ModeB>
//   std::int32_t Body(Tinstruction* Core, TWideAddress CoreSize, TWideAddress PC, const TOperationContext&);
//   template <unsigned Side>
//   std::int32_t Call(Tinstruction* Core, TWideAddress CoreSize, TWideAddress PC, const TOperationContext&);
//   static constexpr bool ReadsNextEarly;
// the follow-ons of warrior Side's step of a word with a body (inlined), and of any
// other word (a call through a table), and whether bodies read the next step early.
// The loop works on a copy of the value, so that what it holds can stay in registers,
// and hands it back at the end.
//
// Steps that watch each step (for breakpoints) also provide
//   static constexpr bool Watches = true;
//   template <unsigned Side>
//   bool AfterStep(std::uint32_t Cycle, TWideAddress PC, int ProcessesBefore, int ProcessesAfter);
//   bool SecondFirst() const;
// asked after each step, its follow-ons queued, whether it hit a breakpoint: then the
// loop ends right after it (TDuelCyclesEnd::mHeld). SecondFirst says the run begins
// with warrior 1's step of FirstCycle, warrior 0 having stepped in it already: the
// rest of the cycle a hit interrupted. Other steps are run without any of this.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "engine/duel_cycles.h"
#include "engine/executor.h"
#include "engine/process_queue.h"

// The (opcode, shared modifier) pairs whose words have bodies, FORM(SIDE, code,
// modifier) each: those that take most of the time in real battles (88 % of the words
// of the bench), 128 bodies each. Where every access is instrumented, one function of
// all of them takes minutes and gigabytes to compile: the sanitizer builds keep the
// forms the file lists in HALVORN_DUEL_SANITIZER_FORMS; the fuzz build (clang,
// instrumented too) runs no battles and keeps none, so every word is called.
#if defined(__clang__)
#define HALVORN_DUEL_FORMS(FORM, SIDE)
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HALVORN_DUEL_FORMS(FORM, SIDE) HALVORN_DUEL_SANITIZER_FORMS(FORM, SIDE)
#else
#define HALVORN_DUEL_FORMS(FORM, SIDE) \
  FORM(SIDE, op_mov, mod_i)            \
  FORM(SIDE, op_spl, mod_b)            \
  FORM(SIDE, op_dat, mod_b)            \
  FORM(SIDE, op_jmp, mod_b)
#endif

namespace halvorn {
namespace duel_loop_detail {

struct TDuelForm {
  unsigned mCode;
  unsigned mModifier;
};

constexpr std::size_t DuelModeForms = AddressingModeCountDefined * AddressingModeCountDefined;

template <class TSteps>
constexpr bool DuelStepsWatch = requires { requires TSteps::Watches; };

// The body of every packed word by warrior: a form's body for its words, the call
// site of its opcode for every other ICWS'94 word, one more call site for the rest.
// Only the ICWS'94 words are filled at first (a page per opcode and warrior): a
// battle without the modifiers on the C, M, Y and Z fields can make no other word.
// The others are filled once a battle has such modifiers, before it reads them.
struct TDuelDispatch {
  const void* mBody[2][std::size_t{1} << 16];
  std::once_flag mOtherWordsFilled;

  // Bodies: the first warrior's in the order of Forms, each form's by A mode and then
  // B mode, then the second warrior's. Calls: each warrior's call site of each opcode.
  TDuelDispatch(const TDuelForm* Forms, std::size_t FormCount, const void* const* Bodies,
                const void* const* Calls) {
    const void* const* body = Bodies;
    for (unsigned side = 0; side < 2; ++side) {
      for (unsigned code = 0; code < InstructionCodeCountDefined; ++code)
        for (unsigned modifier = 0; modifier <= mod_i; ++modifier)
          for (unsigned modes = 0; modes < DuelModeForms; ++modes)
            mBody[side][Word(code, modifier, modes)] = Calls[side * InstructionCodeCountDefined + code];
      for (std::size_t f = 0; f < FormCount; ++f)
        for (unsigned modes = 0; modes < DuelModeForms; ++modes, ++body)
          for (unsigned modifier = 0; modifier <= mod_i; ++modifier)
            if (executor_detail::SharedModifier(Forms[f].mCode, modifier) == Forms[f].mModifier)
              mBody[side][Word(Forms[f].mCode, modifier, modes)] = *body;
    }
  }

  void FillOtherWords(const void* FirstCall, const void* SecondCall) {
    std::call_once(mOtherWordsFilled, [&] {
      for (unsigned word = 0; word < (1u << 16); ++word) {
        const Tinstruction cell{0, 0, static_cast<std::uint16_t>(word)};
        if (cell.InstructionCode() >= InstructionCodeCountDefined || cell.Modifier() > mod_i) {
          mBody[0][word] = FirstCall;
          mBody[1][word] = SecondCall;
        }
      }
    });
  }

 private:
  static std::uint16_t Word(unsigned Code, unsigned Modifier, unsigned Modes) {
    return PackInstructionWord(Code, Modifier, Modes / AddressingModeCountDefined, Modes % AddressingModeCountDefined);
  }
};

}  // namespace duel_loop_detail

// Label addresses are a GNU extension, which GCC and Clang both have.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"

// RunDuelCycles (see there) with Steps' bodies and calls.
template <class TSteps>
TDuelCyclesEnd RunDuelLoop(TSteps& Steps, TDuelRings& Rings, Tinstruction* Core, int CoreSize,
                           const executor_detail::TOperationContext (&Contexts)[2], bool OtherWords,
                           std::uint32_t FirstCycle, std::uint32_t LastCycle) {
  using duel_loop_detail::DuelModeForms;
  using duel_loop_detail::TDuelForm;
  using executor_detail::EnQueueFollowOnsAfterTake;
  constexpr bool watches = duel_loop_detail::DuelStepsWatch<TSteps>;

// Every pair of modes of a form, A mode outer.
#define HALVORN_DUEL_MODES_B(EACH, SIDE, CODE, MODIFIER, A)                                          \
  EACH(SIDE, CODE, MODIFIER, A, 0) EACH(SIDE, CODE, MODIFIER, A, 1) EACH(SIDE, CODE, MODIFIER, A, 2) \
  EACH(SIDE, CODE, MODIFIER, A, 3) EACH(SIDE, CODE, MODIFIER, A, 4) EACH(SIDE, CODE, MODIFIER, A, 5) \
  EACH(SIDE, CODE, MODIFIER, A, 6) EACH(SIDE, CODE, MODIFIER, A, 7)
#define HALVORN_DUEL_MODES(EACH, SIDE, CODE, MODIFIER)                                                    \
  HALVORN_DUEL_MODES_B(EACH, SIDE, CODE, MODIFIER, 0) HALVORN_DUEL_MODES_B(EACH, SIDE, CODE, MODIFIER, 1) \
  HALVORN_DUEL_MODES_B(EACH, SIDE, CODE, MODIFIER, 2) HALVORN_DUEL_MODES_B(EACH, SIDE, CODE, MODIFIER, 3) \
  HALVORN_DUEL_MODES_B(EACH, SIDE, CODE, MODIFIER, 4) HALVORN_DUEL_MODES_B(EACH, SIDE, CODE, MODIFIER, 5) \
  HALVORN_DUEL_MODES_B(EACH, SIDE, CODE, MODIFIER, 6) HALVORN_DUEL_MODES_B(EACH, SIDE, CODE, MODIFIER, 7)
#define HALVORN_DUEL_FORM_COUNT(SIDE, CODE, MODIFIER) +1
#define HALVORN_DUEL_FORM_ENTRY(SIDE, CODE, MODIFIER) TDuelForm{CODE, MODIFIER},
  static constexpr std::array<TDuelForm, 0 HALVORN_DUEL_FORMS(HALVORN_DUEL_FORM_COUNT, 0)> forms{
      {HALVORN_DUEL_FORMS(HALVORN_DUEL_FORM_ENTRY, 0)}};
#undef HALVORN_DUEL_FORM_ENTRY
#undef HALVORN_DUEL_FORM_COUNT

#define HALVORN_DUEL_LABEL(SIDE, CODE, MODIFIER, A, B) duel_##SIDE##_##CODE##_##MODIFIER##_##A##_##B
#define HALVORN_DUEL_ADDRESS(SIDE, CODE, MODIFIER, A, B) &&HALVORN_DUEL_LABEL(SIDE, CODE, MODIFIER, A, B),
#define HALVORN_DUEL_FORM_ADDRESSES(SIDE, CODE, MODIFIER) HALVORN_DUEL_MODES(HALVORN_DUEL_ADDRESS, SIDE, CODE, MODIFIER)
  static const std::array<const void*, 2 * forms.size() * DuelModeForms> bodies{
      {HALVORN_DUEL_FORMS(HALVORN_DUEL_FORM_ADDRESSES, 0) HALVORN_DUEL_FORMS(HALVORN_DUEL_FORM_ADDRESSES, 1)}};
#define HALVORN_DUEL_OPCODES(EACH, SIDE)                                                                    \
  EACH(SIDE, 0) EACH(SIDE, 1) EACH(SIDE, 2) EACH(SIDE, 3) EACH(SIDE, 4) EACH(SIDE, 5) EACH(SIDE, 6) EACH(SIDE, 7) \
  EACH(SIDE, 8) EACH(SIDE, 9) EACH(SIDE, 10) EACH(SIDE, 11) EACH(SIDE, 12) EACH(SIDE, 13) EACH(SIDE, 14)        \
  EACH(SIDE, 15) EACH(SIDE, 16) EACH(SIDE, 17)
  static_assert(InstructionCodeCountDefined == 18, "a call site for each opcode");
#define HALVORN_DUEL_CALL_LABEL(SIDE, CODE) duel_call_##SIDE##_##CODE
#define HALVORN_DUEL_CALL_ADDRESS(SIDE, CODE) &&HALVORN_DUEL_CALL_LABEL(SIDE, CODE),
  static const std::array<const void*, 2 * InstructionCodeCountDefined> calls{
      {HALVORN_DUEL_OPCODES(HALVORN_DUEL_CALL_ADDRESS, 0) HALVORN_DUEL_OPCODES(HALVORN_DUEL_CALL_ADDRESS, 1)}};
  static duel_loop_detail::TDuelDispatch dispatch(forms.data(), forms.size(), bodies.data(), calls.data());
#undef HALVORN_DUEL_CALL_ADDRESS
#undef HALVORN_DUEL_FORM_ADDRESSES
#undef HALVORN_DUEL_ADDRESS
  if (OtherWords) dispatch.FillOtherWords(&&duel_call_0_other, &&duel_call_1_other);
  const void* const* const bodies0 = dispatch.mBody[0];
  const void* const* const bodies1 = dispatch.mBody[1];

  // Local copies, so that the compiler keeps the rings' tails and the steps' fields
  // in registers.
  TDuelRings rings = Rings;
  TSteps steps = Steps;
  Tinstruction* const core = Core;
  const TWideAddress coreSize = CoreSize;
  std::uint32_t cycle = FirstCycle;
  // The step's process and the word its body was chosen by; the next step's, with its
  // body (read before the step, below).
  TWideAddress pc;
  std::uint16_t word;
  [[maybe_unused]] TWideAddress nextPc;
  [[maybe_unused]] std::uint16_t nextWord;
  [[maybe_unused]] const void* next;
  int emptied = -1;
  [[maybe_unused]] int held = -1;

  // Warrior SIDE's step yielded FOLLOW_ONS: they are queued, and JUMP goes on to the
  // next step's body. Warrior 1's step ends the cycle, and the last cycle ends the run;
  // a step that empties its warrior's ring ends it at once, and so does, watched, a
  // step that hits a breakpoint (the processes before it: those after its take, and
  // the one taken).
#define HALVORN_DUEL_QUEUE(SIDE, FOLLOW_ONS)                                                         \
  if constexpr (watches) {                                                                           \
    TDuelRings::TSide<SIDE> side(rings, cycle);                                                      \
    const int before = side.Processes() + 1;                                                         \
    const bool lives = EnQueueFollowOnsAfterTake(side, FOLLOW_ONS);                                  \
    if (!lives) emptied = (SIDE);                                                                    \
    if (__builtin_expect(steps.template AfterStep<SIDE>(cycle, pc, before, side.Processes()), 0)) {  \
      held = (SIDE);                                                                                 \
      goto end;                                                                                      \
    }                                                                                                \
    if (!lives) goto end;                                                                            \
  } else if (TDuelRings::TSide<SIDE> side(rings, cycle); !EnQueueFollowOnsAfterTake(side, FOLLOW_ONS)) { \
    emptied = (SIDE);                                                                                \
    goto end;                                                                                        \
  }
#define HALVORN_DUEL_AFTER_0(FOLLOW_ONS, JUMP) \
  {                                            \
    HALVORN_DUEL_QUEUE(0, FOLLOW_ONS)          \
    JUMP;                                      \
  }
#define HALVORN_DUEL_AFTER_1(FOLLOW_ONS, JUMP) \
  {                                            \
    HALVORN_DUEL_QUEUE(1, FOLLOW_ONS)          \
    if (cycle == LastCycle) goto end;          \
    ++cycle;                                   \
    JUMP;                                      \
  }
  // The next step, read when it is taken: warrior SIDE's process at the cycle.
#define HALVORN_DUEL_NEXT(SIDE)                       \
  pc = TDuelRings::TSide<SIDE>(rings, cycle).Taken(); \
  word = core[pc].mCompressed;                        \
  goto* bodies##SIDE[word]
#define HALVORN_DUEL_NEXT_AFTER_0 HALVORN_DUEL_NEXT(1)
#define HALVORN_DUEL_NEXT_AFTER_1 HALVORN_DUEL_NEXT(0)
  // Where the steps ask for it (TSteps::ReadsNextEarly), a body reads the next step
  // before its own (the other warrior's next process, its word and body), so that the
  // jump's target is known long before the jump: one the processor mispredicted is
  // found out sooner. The step may change that cell, so a body first checks that its
  // cell still holds the word it was chosen by, and else goes to the body of the word
  // the cell holds now. Steps with larger bodies (the simulator thread's) lose more to
  // the registers this holds than they gain: they read the next step after their own.
#define HALVORN_DUEL_READ_NEXT(OTHER, HEAD)                  \
  nextPc = TDuelRings::TSide<OTHER>(rings, HEAD).Taken(); \
  nextWord = core[nextPc].mCompressed;                     \
  next = bodies##OTHER[nextWord]
#define HALVORN_DUEL_READ_NEXT_0 HALVORN_DUEL_READ_NEXT(1, cycle)
#define HALVORN_DUEL_READ_NEXT_1 HALVORN_DUEL_READ_NEXT(0, cycle + 1)
#define HALVORN_DUEL_GO_ON \
  pc = nextPc;             \
  word = nextWord;         \
  goto* next
#define HALVORN_DUEL_STEP(SIDE, CODE, MODIFIER, A, B) \
  (steps.template Body<SIDE, CODE, MODIFIER, A, B>(core, coreSize, pc, Contexts[SIDE]))
#define HALVORN_DUEL_BODY(SIDE, CODE, MODIFIER, A, B)                                      \
  HALVORN_DUEL_LABEL(SIDE, CODE, MODIFIER, A, B) : if constexpr (TSteps::ReadsNextEarly) { \
    if (__builtin_expect(core[pc].mCompressed != word, 0)) goto redispatch_##SIDE;         \
    HALVORN_DUEL_READ_NEXT_##SIDE;                                                         \
    HALVORN_DUEL_AFTER_##SIDE(HALVORN_DUEL_STEP(SIDE, CODE, MODIFIER, A, B), HALVORN_DUEL_GO_ON) \
  }                                                                                        \
  else HALVORN_DUEL_AFTER_##SIDE(HALVORN_DUEL_STEP(SIDE, CODE, MODIFIER, A, B), HALVORN_DUEL_NEXT_AFTER_##SIDE)
#define HALVORN_DUEL_FORM_BODIES(SIDE, CODE, MODIFIER) HALVORN_DUEL_MODES(HALVORN_DUEL_BODY, SIDE, CODE, MODIFIER)

  if constexpr (watches) {
    if (steps.SecondFirst()) {
      HALVORN_DUEL_NEXT(1);
    }
  }
  HALVORN_DUEL_NEXT(0);
  HALVORN_DUEL_FORMS(HALVORN_DUEL_FORM_BODIES, 0)
  HALVORN_DUEL_FORMS(HALVORN_DUEL_FORM_BODIES, 1)
  // A body whose cell no longer holds its word goes on to the word's body (unused where
  // bodies read the next step late).
redispatch_0:
  __attribute__((unused));
  word = core[pc].mCompressed;
  goto* bodies0[word];
redispatch_1:
  __attribute__((unused));
  word = core[pc].mCompressed;
  goto* bodies1[word];
#define HALVORN_DUEL_CALL(SIDE, CODE)    \
  HALVORN_DUEL_CALL_LABEL(SIDE, CODE) : \
      HALVORN_DUEL_AFTER_##SIDE((steps.template Call<SIDE>(core, coreSize, pc, Contexts[SIDE])), HALVORN_DUEL_NEXT_AFTER_##SIDE)
  HALVORN_DUEL_OPCODES(HALVORN_DUEL_CALL, 0)
  HALVORN_DUEL_OPCODES(HALVORN_DUEL_CALL, 1)
  HALVORN_DUEL_CALL(0, other)
  HALVORN_DUEL_CALL(1, other)
#undef HALVORN_DUEL_CALL
#undef HALVORN_DUEL_CALL_LABEL
#undef HALVORN_DUEL_OPCODES

#undef HALVORN_DUEL_FORM_BODIES
#undef HALVORN_DUEL_BODY
#undef HALVORN_DUEL_STEP
#undef HALVORN_DUEL_GO_ON
#undef HALVORN_DUEL_READ_NEXT_1
#undef HALVORN_DUEL_READ_NEXT_0
#undef HALVORN_DUEL_READ_NEXT
#undef HALVORN_DUEL_NEXT_AFTER_1
#undef HALVORN_DUEL_NEXT_AFTER_0
#undef HALVORN_DUEL_NEXT
#undef HALVORN_DUEL_AFTER_1
#undef HALVORN_DUEL_AFTER_0
#undef HALVORN_DUEL_QUEUE
#undef HALVORN_DUEL_LABEL
#undef HALVORN_DUEL_MODES
#undef HALVORN_DUEL_MODES_B
end:
  Rings = rings;
  Steps = steps;
  return {cycle, emptied, 0, held};
}

#pragma GCC diagnostic pop

}  // namespace halvorn
