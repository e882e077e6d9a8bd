// The forms of a batch's result: a table for the terminal, JSON (which --merge reads
// back) and CSV.
#pragma once

#include <ostream>
#include <string>

#include "cli/batch.h"

namespace halvorn::cli {

void PrintBatchTable(std::ostream& ParaOut, const TBatchResult& ParaResult);
void PrintBatchJson(std::ostream& ParaOut, const TBatchResult& ParaResult);
void PrintBatchCsv(std::ostream& ParaOut, const TBatchResult& ParaResult);

// Reads what PrintBatchJson wrote. Empty when it worked; otherwise what is wrong.
std::string ReadBatchJson(const std::string& ParaText, TBatchResult& ParaResult);

}  // namespace halvorn::cli
