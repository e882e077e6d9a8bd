// Headless steps of some opcodes' words (see word_step_table.cpp).
#include "engine/executor.h"

namespace halvorn::executor_detail {
template void FillWordSteps<op_mul>(TWordStep*);
template void FillWordSteps<op_div>(TWordStep*);
template void FillWordSteps<op_mod>(TWordStep*);
template void FillWordSteps<op_ldp>(TWordStep*);
template void FillWordSteps<op_stp>(TWordStep*);
}  // namespace halvorn::executor_detail
