// Headless steps of some opcodes' words (see word_step_table.cpp).
#include "engine/executor.h"

namespace halvorn::executor_detail {
template void FillWordSteps<op_jmn>(TWordStep*);
template void FillWordSteps<op_sub>(TWordStep*);
}  // namespace halvorn::executor_detail
