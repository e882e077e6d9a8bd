// Headless steps of some opcodes' words (see word_step_table.cpp).
#include "engine/executor.h"

namespace halvorn::executor_detail {
template void FillWordSteps<op_dat>(TWordStep*);
template void FillWordSteps<op_spl>(TWordStep*);
template void FillWordSteps<op_jmp>(TWordStep*);
template void FillWordSteps<op_nop>(TWordStep*);
template void FillWordSteps<op_add>(TWordStep*);
}  // namespace halvorn::executor_detail
