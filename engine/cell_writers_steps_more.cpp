// The word steps of the writers' frame for the second half of the words warriors
// execute most.
#include "engine/cell_writers.h"

namespace halvorn::executor_detail {
template void FillFullSpeedWordSteps<TCellWriterFrame, CellWriterWordStepsSplit, FullSpeedWordFormCount>(
    TFullSpeedSteps<TCellWriterFrame>&);
}  // namespace halvorn::executor_detail
