// The table of headless steps by packed instruction word. The steps of the ICWS'94
// words are spread over several files (word_steps_*.cpp), one or more opcodes each,
// so that no single file takes long to compile.

#include <mutex>

#include "engine/executor.h"

namespace halvorn::executor_detail {

// The code behind these templates is generated by explicit instantiations elsewhere; extern keeps
// it from being compiled again here. An opcode in this list without such an instantiation fails at
// link time.
extern template void FillWordSteps<op_dat>(TWordStep*);
extern template void FillWordSteps<op_mov>(TWordStep*);
extern template void FillWordSteps<op_add>(TWordStep*);
extern template void FillWordSteps<op_sub>(TWordStep*);
extern template void FillWordSteps<op_mul>(TWordStep*);
extern template void FillWordSteps<op_div>(TWordStep*);
extern template void FillWordSteps<op_mod>(TWordStep*);
extern template void FillWordSteps<op_jmp>(TWordStep*);
extern template void FillWordSteps<op_jmz>(TWordStep*);
extern template void FillWordSteps<op_jmn>(TWordStep*);
extern template void FillWordSteps<op_djn>(TWordStep*);
extern template void FillWordSteps<op_spl>(TWordStep*);
extern template void FillWordSteps<op_slt>(TWordStep*);
extern template void FillWordSteps<op_seq>(TWordStep*);
extern template void FillWordSteps<op_sne>(TWordStep*);
extern template void FillWordSteps<op_nop>(TWordStep*);
extern template void FillWordSteps<op_ldp>(TWordStep*);
extern template void FillWordSteps<op_stp>(TWordStep*);

// Fallback for words without a step of their own, working from the instruction instead of a
// prebuilt word. The instruction is copied before the operands are evaluated, so a change they
// make to the cell at PC does not alter what runs.
std::int32_t OtherWordStep(Tinstruction* Core, TWideAddress CoreSize, TWideAddress PC, const TOperationContext& C) {
  TExecutorState state;
  state.mPC = static_cast<std::int16_t>(PC);
  state.mInstructionRegister = Core[PC];
  EvaluateOperandA(Core, static_cast<int>(CoreSize), state);
  EvaluateOperandB(Core, static_cast<int>(CoreSize), state);
  return OperationFollowOns(state, C);
}

namespace {

// Hands each opcode's filler a pointer to that opcode's first packed word, so the filler indexes
// from its own start.
template <unsigned... Codes>
void BuildWordSteps(TWordSteps& Table) {
  (FillWordSteps<Codes>(Table.mStep + PackInstructionWord(Codes, 0, 0, 0)), ...);
}

}  // namespace

const TWordSteps& WordStepTable(bool OtherWords) {
  // Static storage: only the pages written are ever touched.
  static TWordSteps table;
  // A static's initialiser runs once, and threads arriving meanwhile wait for it, so none sees a
  // half-built table.
  static const bool built = (BuildWordSteps<op_dat, op_mov, op_add, op_sub, op_mul, op_div, op_mod, op_jmp,
                                            op_jmz, op_jmn, op_djn, op_spl, op_slt, op_seq, op_sne, op_nop,
                                            op_ldp, op_stp>(table),
                             true);
  (void)built;
  if (OtherWords) {
    static std::once_flag filled;
    std::call_once(filled, [] {
      // This visits the entire table, pages of undefined words included, so it is done only on
      // request.
      for (TWordStep& step : table.mStep)
        if (step == nullptr) step = &OtherWordStep;
    });
  }
  return table;
}

// An undefined modifier or opcode in one instruction is enough; an empty range gives false.
bool HoldsOtherWords(const Tinstruction* Code, std::size_t Count) {
  for (std::size_t i = 0; i < Count; ++i)
    if (Code[i].Modifier() > mod_i || Code[i].InstructionCode() >= InstructionCodeCountDefined) return true;
  return false;
}

// Answers yes for undefined words too, without looking at what they do.
bool CanWritePSpace(const Tinstruction* Code, std::size_t Count) {
  if (HoldsOtherWords(Code, Count)) return true;
  for (std::size_t i = 0; i < Count; ++i)
    if (Code[i].InstructionCode() == op_stp) return true;
  return false;
}

}  // namespace halvorn::executor_detail
