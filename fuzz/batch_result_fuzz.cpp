// Feeds arbitrary bytes to the reader of batch results (what --merge reads): it must
// neither crash nor allocate without bound, and whatever it accepts must be a result
// whose counts can be scored and written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "cli/batch.h"
#include "cli/batch_report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* ParaData, std::size_t ParaSize) {
  const std::string text(reinterpret_cast<const char*>(ParaData), ParaSize);
  halvorn::cli::TBatchResult result;
  if (!halvorn::cli::ReadBatchJson(text, result).empty()) return 0;
  // Accepted: every count lies within its rounds, so scoring and printing are defined,
  // and what is written reads back as the same result.
  std::ostringstream json;
  halvorn::cli::PrintBatchJson(json, result);
  std::ostringstream table, csv;
  halvorn::cli::PrintBatchTable(table, result);
  halvorn::cli::PrintBatchCsv(csv, result);
  halvorn::cli::TBatchResult again;
  if (!halvorn::cli::ReadBatchJson(json.str(), again).empty() || !(again == result)) std::abort();
  return 0;
}
