// The word steps of the writers' frames (the full record's and the lean one's) for the
// first half of the words warriors execute most (cell_writers_steps_more.cpp has the
// rest), so that the two files compile alongside each other.
#include "engine/cell_writers.h"

namespace halvorn::executor_detail {
template void FillFullSpeedWordSteps<TCellWriterFrame, 0, CellWriterWordStepsSplit>(TFullSpeedSteps<TCellWriterFrame>&);
template void FillFullSpeedWordSteps<TLastWriterFrame, 0, CellWriterWordStepsSplit>(TFullSpeedSteps<TLastWriterFrame>&);
}  // namespace halvorn::executor_detail
