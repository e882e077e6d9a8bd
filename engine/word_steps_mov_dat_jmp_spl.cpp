// Headless steps of some opcodes' words (see word_step_table.cpp).
#include "engine/executor.h"

namespace halvorn::executor_detail {
template void FillWordSteps<op_mov>(TWordStep*);
template void FillWordSteps<op_dat>(TWordStep*);
template void FillWordSteps<op_jmp>(TWordStep*);
template void FillWordSteps<op_spl>(TWordStep*);
}  // namespace halvorn::executor_detail
