// Headless steps of some opcodes' words (see word_step_table.cpp).
#include "engine/executor.h"

namespace halvorn::executor_detail {
template void FillWordSteps<op_seq>(TWordStep*);
template void FillWordSteps<op_sne>(TWordStep*);
template void FillWordSteps<op_slt>(TWordStep*);
}  // namespace halvorn::executor_detail
