// Headless steps of some opcodes' words (see word_step_table.cpp).
#include "engine/executor.h"

namespace halvorn::executor_detail {
template void FillWordSteps<op_div>(TWordStep*);
template void FillWordSteps<op_ldp>(TWordStep*);
}  // namespace halvorn::executor_detail
