// A threaded loop: the words warriors execute most have a body here for each of the
// two warriors, with the word's step inlined, and each body ends by queueing its
// follow-ons and jumping straight to the body of the other warrior's next word. So
// core, rings and cycle stay in registers for the whole run, these steps are not
// called, the form of what each yields is known where it is queued, and every body
// has its own jump, which the processor predicts from that body alone. Every other
// word goes through the word step table as a call.

#include "engine/duel_cycles.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <mutex>

// Label addresses are a GNU extension, which GCC and Clang both have.
#pragma GCC diagnostic ignored "-Wpedantic"

namespace halvorn {

namespace {

using namespace executor_detail;

// The (opcode, shared modifier) pairs whose words have bodies: those that take most of
// the time in real battles, 128 bodies each. Where every access is instrumented, one
// function of all of them takes minutes and gigabytes to compile: the sanitizer builds
// keep three forms, one for each kind of follow-on (one, two, none); the fuzz build
// (clang, instrumented too) runs no battles and keeps none, so every word is called.
#if defined(__clang__)
#define HALVORN_DUEL_FORMS(FORM, SIDE)
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HALVORN_DUEL_FORMS(FORM, SIDE) \
  FORM(SIDE, op_mov, mod_i)            \
  FORM(SIDE, op_spl, mod_b)            \
  FORM(SIDE, op_dat, mod_b)
#else
#define HALVORN_DUEL_FORMS(FORM, SIDE) \
  FORM(SIDE, op_mov, mod_i)            \
  FORM(SIDE, op_spl, mod_b)            \
  FORM(SIDE, op_dat, mod_b)            \
  FORM(SIDE, op_jmp, mod_b)
#endif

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

struct TDuelForm {
  unsigned mCode;
  unsigned mModifier;
};
#define HALVORN_DUEL_FORM_COUNT(SIDE, CODE, MODIFIER) +1
#define HALVORN_DUEL_FORM_ENTRY(SIDE, CODE, MODIFIER) TDuelForm{CODE, MODIFIER},
constexpr std::array<TDuelForm, 0 HALVORN_DUEL_FORMS(HALVORN_DUEL_FORM_COUNT, 0)> DuelForms{
    {HALVORN_DUEL_FORMS(HALVORN_DUEL_FORM_ENTRY, 0)}};
#undef HALVORN_DUEL_FORM_ENTRY
#undef HALVORN_DUEL_FORM_COUNT

constexpr std::size_t DuelModeForms = AddressingModeCountDefined * AddressingModeCountDefined;
// Both warriors' bodies: the first warrior's in the order of the forms, each form's by
// A mode and then B mode, then the second warrior's.
using TDuelBodies = std::array<const void*, 2 * DuelForms.size() * DuelModeForms>;

// Each warrior's calls of the other ICWS'94 words, a call site per opcode: a site that
// calls the steps of one opcode only is predicted better than one for all.
using TDuelFallbacks = std::array<const void*, 2 * InstructionCodeCountDefined>;

// The body of every packed word by warrior: a form's body for its words, the call
// site of its opcode for every other ICWS'94 word, one more call site for the rest.
// Only the ICWS'94 words are filled at first (a page per opcode and warrior): a
// battle without the modifiers on the C, M, Y and Z fields can make no other word.
// The others are filled once a battle has such modifiers, before it reads them.
struct TDuelDispatch {
  const void* mBody[2][std::size_t{1} << 16];
  std::once_flag mOtherWordsFilled;

  TDuelDispatch(const TDuelBodies& Bodies, const TDuelFallbacks& Fallbacks) {
    const void* const* body = Bodies.data();
    for (unsigned side = 0; side < 2; ++side) {
      for (unsigned code = 0; code < InstructionCodeCountDefined; ++code)
        for (unsigned modifier = 0; modifier <= mod_i; ++modifier)
          for (unsigned modes = 0; modes < DuelModeForms; ++modes)
            mBody[side][Word(code, modifier, modes)] = Fallbacks[side * InstructionCodeCountDefined + code];
      for (const TDuelForm& form : DuelForms)
        for (unsigned modes = 0; modes < DuelModeForms; ++modes, ++body)
          for (unsigned modifier = 0; modifier <= mod_i; ++modifier)
            if (SharedModifier(form.mCode, modifier) == form.mModifier)
              mBody[side][Word(form.mCode, modifier, modes)] = *body;
    }
  }

  void FillOtherWords(const void* FirstFallback, const void* SecondFallback) {
    std::call_once(mOtherWordsFilled, [&] {
      for (unsigned word = 0; word < (1u << 16); ++word) {
        const Tinstruction cell{0, 0, static_cast<std::uint16_t>(word)};
        if (cell.InstructionCode() >= InstructionCodeCountDefined || cell.Modifier() > mod_i) {
          mBody[0][word] = FirstFallback;
          mBody[1][word] = SecondFallback;
        }
      }
    });
  }

 private:
  static std::uint16_t Word(unsigned Code, unsigned Modifier, unsigned Modes) {
    return PackInstructionWord(Code, Modifier, Modes / AddressingModeCountDefined, Modes % AddressingModeCountDefined);
  }
};

}  // namespace

TDuelCyclesEnd RunDuelCycles(TDuelRings& Rings, Tinstruction* Core, int CoreSize,
                             const TOperationContext (&Contexts)[2], bool OtherWords, std::uint32_t FirstCycle,
                             std::uint32_t LastCycle) {
#define HALVORN_DUEL_LABEL(SIDE, CODE, MODIFIER, A, B) duel_##SIDE##_##CODE##_##MODIFIER##_##A##_##B
#define HALVORN_DUEL_ADDRESS(SIDE, CODE, MODIFIER, A, B) &&HALVORN_DUEL_LABEL(SIDE, CODE, MODIFIER, A, B),
#define HALVORN_DUEL_FORM_ADDRESSES(SIDE, CODE, MODIFIER) HALVORN_DUEL_MODES(HALVORN_DUEL_ADDRESS, SIDE, CODE, MODIFIER)
  static const TDuelBodies bodies{
      {HALVORN_DUEL_FORMS(HALVORN_DUEL_FORM_ADDRESSES, 0) HALVORN_DUEL_FORMS(HALVORN_DUEL_FORM_ADDRESSES, 1)}};
#define HALVORN_DUEL_OPCODES(EACH, SIDE)                                                                    \
  EACH(SIDE, 0) EACH(SIDE, 1) EACH(SIDE, 2) EACH(SIDE, 3) EACH(SIDE, 4) EACH(SIDE, 5) EACH(SIDE, 6) EACH(SIDE, 7) \
  EACH(SIDE, 8) EACH(SIDE, 9) EACH(SIDE, 10) EACH(SIDE, 11) EACH(SIDE, 12) EACH(SIDE, 13) EACH(SIDE, 14)        \
  EACH(SIDE, 15) EACH(SIDE, 16) EACH(SIDE, 17)
  static_assert(InstructionCodeCountDefined == 18, "a fallback site for each opcode");
#define HALVORN_DUEL_FALLBACK_LABEL(SIDE, CODE) duel_fallback_##SIDE##_##CODE
#define HALVORN_DUEL_FALLBACK_ADDRESS(SIDE, CODE) &&HALVORN_DUEL_FALLBACK_LABEL(SIDE, CODE),
  static const TDuelFallbacks fallbacks{{HALVORN_DUEL_OPCODES(HALVORN_DUEL_FALLBACK_ADDRESS, 0)
                                             HALVORN_DUEL_OPCODES(HALVORN_DUEL_FALLBACK_ADDRESS, 1)}};
  static TDuelDispatch dispatch(bodies, fallbacks);
#undef HALVORN_DUEL_FALLBACK_ADDRESS
#undef HALVORN_DUEL_FORM_ADDRESSES
#undef HALVORN_DUEL_ADDRESS
  if (OtherWords) dispatch.FillOtherWords(&&duel_fallback_0_other, &&duel_fallback_1_other);
  const TWordSteps& steps = WordStepTable(OtherWords);
  const void* const* const firstBodies = dispatch.mBody[0];
  const void* const* const secondBodies = dispatch.mBody[1];

  // A local copy, so that the compiler keeps the rings' tails in registers.
  TDuelRings rings = Rings;
  Tinstruction* const core = Core;
  const TWideAddress coreSize = CoreSize;
  std::uint32_t cycle = FirstCycle;
  TWideAddress pc;
  int emptied = -1;

  // Warrior SIDE's step yielded FOLLOW_ONS: they are queued, and the next step's body
  // is jumped to. Warrior 1's step ends the cycle, and the last cycle ends the run; a
  // step that empties its warrior's ring ends it at once.
#define HALVORN_DUEL_NEXT(SIDE, BODIES)               \
  pc = TDuelRings::TSide<SIDE>(rings, cycle).Taken(); \
  goto* BODIES[core[pc].mCompressed]
#define HALVORN_DUEL_QUEUE(SIDE, FOLLOW_ONS)                                                       \
  if (TDuelRings::TSide<SIDE> side(rings, cycle); !EnQueueFollowOnsAfterTake(side, FOLLOW_ONS)) { \
    emptied = (SIDE);                                                                              \
    goto end;                                                                                      \
  }
#define HALVORN_DUEL_AFTER_0(FOLLOW_ONS) \
  {                                      \
    HALVORN_DUEL_QUEUE(0, FOLLOW_ONS)    \
    HALVORN_DUEL_NEXT(1, secondBodies);  \
  }
#define HALVORN_DUEL_AFTER_1(FOLLOW_ONS) \
  {                                      \
    HALVORN_DUEL_QUEUE(1, FOLLOW_ONS)    \
    if (cycle == LastCycle) goto end;    \
    ++cycle;                             \
    HALVORN_DUEL_NEXT(0, firstBodies);   \
  }
#define HALVORN_DUEL_BODY(SIDE, CODE, MODIFIER, A, B) \
  HALVORN_DUEL_LABEL(SIDE, CODE, MODIFIER, A, B)      \
      : HALVORN_DUEL_AFTER_##SIDE((WordFollowOns<CODE, MODIFIER, A, B>(core, coreSize, pc, Contexts[SIDE])))
#define HALVORN_DUEL_FORM_BODIES(SIDE, CODE, MODIFIER) HALVORN_DUEL_MODES(HALVORN_DUEL_BODY, SIDE, CODE, MODIFIER)

  HALVORN_DUEL_NEXT(0, firstBodies);
  HALVORN_DUEL_FORMS(HALVORN_DUEL_FORM_BODIES, 0)
  HALVORN_DUEL_FORMS(HALVORN_DUEL_FORM_BODIES, 1)
#define HALVORN_DUEL_FALLBACK(SIDE, CODE)    \
  HALVORN_DUEL_FALLBACK_LABEL(SIDE, CODE) : \
      HALVORN_DUEL_AFTER_##SIDE(steps[core[pc].mCompressed](core, coreSize, pc, Contexts[SIDE]))
  HALVORN_DUEL_OPCODES(HALVORN_DUEL_FALLBACK, 0)
  HALVORN_DUEL_OPCODES(HALVORN_DUEL_FALLBACK, 1)
  HALVORN_DUEL_FALLBACK(0, other)
  HALVORN_DUEL_FALLBACK(1, other)
#undef HALVORN_DUEL_FALLBACK
#undef HALVORN_DUEL_FALLBACK_LABEL
#undef HALVORN_DUEL_OPCODES

#undef HALVORN_DUEL_FORM_BODIES
#undef HALVORN_DUEL_BODY
#undef HALVORN_DUEL_AFTER_1
#undef HALVORN_DUEL_AFTER_0
#undef HALVORN_DUEL_QUEUE
#undef HALVORN_DUEL_NEXT
#undef HALVORN_DUEL_LABEL
end:
  Rings = rings;
  return {cycle, emptied};
}

TDuelCyclesEnd RunDuelRound(TDuelRings& Rings, Tinstruction* Core, int CoreSize,
                            const TOperationContext (&Contexts)[2], bool OtherWords, bool EndSettledTies,
                            std::uint32_t LastCycle) {
  if (!EndSettledTies) return RunDuelCycles(Rings, Core, CoreSize, Contexts, OtherWords, 1, LastCycle);
  // Each look runs on to the first cycle at which the round could be settled: in a
  // cycle the fewer processes grow by at most one while the cycles left fall by one,
  // so a gap of G between them closes in no fewer than G / 2 + 1 cycles.
  std::uint32_t cycle = 0;
  for (;;) {
    const std::uint32_t left = LastCycle - cycle;
    const auto processes = static_cast<std::uint32_t>(
        std::min(TDuelRings::TSide<0>(Rings, cycle).Processes(), TDuelRings::TSide<1>(Rings, cycle).Processes()));
    if (processes > left) return {cycle, -1, left};
    const std::uint32_t look = cycle + (left - processes) / 2 + 1;
    const TDuelCyclesEnd end = RunDuelCycles(Rings, Core, CoreSize, Contexts, OtherWords, cycle + 1, look);
    if (end.mEmptied >= 0 || look == LastCycle) return end;
    cycle = look;
  }
}

}  // namespace halvorn
