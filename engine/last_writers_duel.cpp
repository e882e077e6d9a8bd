// The duel loop over the lean record's frame.
#include "engine/cell_writers_duel.h"

namespace halvorn {
// Explicit instantiation: the compiler emits the loop for TCellLastWriter here, so the template's
// definition must be visible through the include and this parameter list must match its
// declaration.
template TDuelCyclesEnd RunCellWriterDuelCycles<TCellLastWriter>(TCellLastWriter*, TCellWriterStashOf<TCellLastWriter>&,
                                                                 unsigned, std::uint32_t, TDuelRings&,
                                                                 const executor_detail::TOperationContext (&)[2], bool,
                                                                 std::uint32_t, std::uint32_t);
}  // namespace halvorn
