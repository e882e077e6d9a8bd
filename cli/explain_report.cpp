/*
 * Turns the battle runner's loss counts and death reports into JSON fragments, and the counts also
 * into a phrase for people. The pieces nest: a round's object holds an array of death objects,
 * each with its instructions as quoted text. The JSON goes straight to the caller's stream without
 * line breaks or a check of the stream, so layout and write errors are the caller's matter.
 */
#include "cli/explain_report.h"

#include "cli/text_format.h"

namespace halvorn::cli {

void PrintLossCausesJson(std::ostream& ParaOut, const TLossCauses& ParaLost) {
  ParaOut << "{\"opponent_written\": " << ParaLost.mOpponentWritten << ", \"self_written\": " << ParaLost.mSelfWritten
          << ", \"unwritten\": " << ParaLost.mUnwritten << ", \"division_by_zero\": " << ParaLost.mDivisionByZero
          << "}";
}

void PrintDeathJson(std::ostream& ParaOut, const TDeathReport& ParaDeath) {
  const TCellWriter& writer = ParaDeath.mWriter;
  ParaOut << "{\"warrior\": " << ParaDeath.mWarrior << ", \"cycle\": " << ParaDeath.mCycle
          << ", \"cell\": " << ParaDeath.mCell << ", \"instruction\": " << JsonQuoted(FormatInstruction(ParaDeath.mInstruction))
          << ", \"cause\": \"" << (ParaDeath.mCause == dc_division_by_zero ? "division_by_zero" : "executed") << "\""
          << ", \"cell_origin\": \""
          << (writer.mOrigin == co_written ? "written" : writer.mOrigin == co_loaded ? "loaded" : "empty") << "\"";
  // The origin decides which key follows: a written cell names its writer with that write's cycle,
  // address and instruction, a loaded one only a warrior, and an empty one gets neither key, so a
  // reader must look at cell_origin first.
  if (writer.mOrigin == co_written)
    ParaOut << ", \"writer\": {\"warrior\": " << int{writer.mWarrior} << ", \"cycle\": " << writer.mCycle
            << ", \"address\": " << writer.mAddress
            << ", \"instruction\": " << JsonQuoted(FormatInstruction(writer.mInstruction)) << "}";
  else if (writer.mOrigin == co_loaded)
    ParaOut << ", \"loaded_by\": " << int{writer.mWarrior};
  ParaOut << "}";
}

void PrintRoundDeathsJson(std::ostream& ParaOut, const TRoundDeaths& ParaRound) {
  ParaOut << "{\"out_of_cycles\": " << (ParaRound.mOutOfCycles ? "true" : "false") << ", \"deaths\": [";
  for (std::size_t d = 0; d < ParaRound.mDeaths.size(); ++d) {
    if (d) ParaOut << ", ";
    PrintDeathJson(ParaOut, ParaRound.mDeaths[d]);
  }
  ParaOut << "]}";
}

std::string LossCausesText(const TLossCauses& ParaLost) {
  return std::to_string(ParaLost.mOpponentWritten) + " on cells the opponent wrote, " +
         std::to_string(ParaLost.mSelfWritten) + " on its own, " + std::to_string(ParaLost.mUnwritten) +
         " on unwritten cells, " + std::to_string(ParaLost.mDivisionByZero) + " by division by zero";
}

}  // namespace halvorn::cli
