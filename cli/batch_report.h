// The forms of a batch's result: a table for the terminal, JSON (which --merge reads
// back) and CSV.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "cli/batch.h"

namespace halvorn::cli {

void PrintBatchTable(std::ostream& ParaOut, const TBatchResult& ParaResult);
void PrintBatchJson(std::ostream& ParaOut, const TBatchResult& ParaResult);
// CSV rows, one per warrior and opponent, closed by a line "# end: R rows, D of P
// pairings" (", partial" when D < P) that says the file is whole.
void PrintBatchCsv(std::ostream& ParaOut, const TBatchResult& ParaResult);
std::string CsvEndLine(std::size_t ParaRows, std::size_t ParaDone, std::size_t ParaPairings);

// True when CSV text ends with its closing line and holds as many rows as it says.
bool CsvIsWhole(const std::string& ParaText);

// Results larger than this are refused before reading: far above any tournament a
// machine plays (500 warriors write about 29 MB), far below what would exhaust memory,
// since reading one costs about half its size.
constexpr std::size_t MaxResultBytes = std::size_t{1} << 30;

// Reads what PrintBatchJson wrote. Empty when it worked; otherwise what is wrong: not
// our JSON, a member missing or given twice, or counts that no batch can produce.
std::string ReadBatchJson(const std::string& ParaText, TBatchResult& ParaResult);

// The same from a file, read as it streams by; the message names the file.
std::string ReadBatchJsonFile(const std::string& ParaFile, TBatchResult& ParaResult);

}  // namespace halvorn::cli
