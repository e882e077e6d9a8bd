// The word steps of the writers' frames for the second half of the words warriors
// execute most.
#include "engine/cell_writers.h"

namespace halvorn::executor_detail {
template void FillFullSpeedWordSteps<TCellWriterFrame, CellWriterWordStepsSplit, FullSpeedWordFormCount>(
    TFullSpeedSteps<TCellWriterFrame>&);
template void FillFullSpeedWordSteps<TLastWriterFrame, CellWriterWordStepsSplit, FullSpeedWordFormCount>(
    TFullSpeedSteps<TLastWriterFrame>&);
}  // namespace halvorn::executor_detail
