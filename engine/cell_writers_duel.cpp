// The duel loop over the full record's frame.
#include "engine/cell_writers_duel.h"

namespace halvorn {
template TDuelCyclesEnd RunCellWriterDuelCycles<TCellWriter>(TCellWriter*, TCellWriterStashOf<TCellWriter>&, unsigned,
                                                             std::uint32_t, TDuelRings&,
                                                             const executor_detail::TOperationContext (&)[2], bool,
                                                             std::uint32_t, std::uint32_t);
}  // namespace halvorn
