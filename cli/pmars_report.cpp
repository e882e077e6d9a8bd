/*
 * Carries battle results and assembled warriors into pMARS's text, exit statuses and checksum.
 * PmarsFormula::Compile must succeed first, for at least as many warriors as fight, because
 * PmarsStandings looks up the points of each round in its table. PrintPmarsResults and
 * PmarsQueryAfterBattle then read those standings in the order they are given, so both follow the
 * sorting chosen there. The listing and the checksum use the assembled code instead and share
 * WrittenCmp to tell CMP from SEQ.
 */
#include "cli/pmars_report.h"

#include <algorithm>
#include <cstdio>

#include "assembler/expression.h"
#include "engine/instruction.h"

namespace halvorn::cli {

namespace {

// Folds a field value into the signed range around zero. In a core of 8000, 7999 becomes -1, 4000
// stays 4000 and 4001 becomes -3999. The remainder keeps the sign of the dividend, so negative
// values are lifted into 0..core-1 before the upper half is folded down.
int Listed(std::int64_t ParaValue, int ParaCoreSize) {
  std::int64_t v = ParaValue % ParaCoreSize;
  if (v < 0) v += ParaCoreSize;
  if (v > ParaCoreSize / 2) v -= ParaCoreSize;
  return static_cast<int>(v);
}

// CMP and SEQ share op_seq, so the instruction indices recorded in mWrittenCmp are all that tells
// which name the source used.
bool WrittenCmp(const AssembleResult& ParaWarrior, std::size_t ParaIndex) {
  return std::find(ParaWarrior.mWrittenCmp.begin(), ParaWarrior.mWrittenCmp.end(), ParaIndex) !=
         ParaWarrior.mWrittenCmp.end();
}

// pMARS numbers its opcodes in its own order, CMP apart from SEQ.
int PmarsOpcode(std::uint8_t ParaCode, bool ParaWrittenCmp) {
  switch (ParaCode) {
    case op_mov: return 0;
    case op_add: return 1;
    case op_sub: return 2;
    case op_mul: return 3;
    case op_div: return 4;
    case op_mod: return 5;
    case op_jmz: return 6;
    case op_jmn: return 7;
    case op_djn: return 8;
    case op_slt: return 10;
    case op_spl: return 11;
    case op_dat: return 12;
    case op_jmp: return 13;
    case op_seq: return ParaWrittenCmp ? 9 : 14;
    case op_sne: return 15;
    case op_nop: return 16;
    case op_ldp: return 17;
    case op_stp: return 18;
    default: return 0;
  }
}

// pMARS's modes: the B-field ones 0..4, the A-field indirect ones with bit 7 set.
int PmarsMode(std::uint8_t ParaMode) {
  // An A-field mode has the number of its B-field counterpart plus 0x80: B-indirect is 2,
  // A-indirect 0x82.
  switch (ParaMode) {
    case am_immediate: return 0;
    case am_direct: return 1;
    case am_b_indirect: return 2;
    case am_b_predecrement: return 3;
    case am_b_postincrement: return 4;
    case am_a_indirect: return 0x82;
    case am_a_predecrement: return 0x83;
    case am_a_postincrement: return 0x84;
    default: return 0;
  }
}

}  // namespace

// Tokenizes once and evaluates once per survivor count, leaving the value for S at index S - 1.
// The default (W*W-1)/S with two warriors gives 3 for S=1 and, by integer division, 1 for S=2.
bool PmarsFormula::Compile(const std::string& ParaFormula, int ParaWarriors, std::string& ParaError) {
  TTokenList tokens;
  Tokenize(ParaFormula, {}, 1, tokens);
  mPoints.clear();
  // At least one pass runs, even for zero warriors. The register file is created inside the loop,
  // so what the formula assigns for one S does not carry over to the next.
  for (int survivors = 1; survivors <= std::max(ParaWarriors, 1); ++survivors) {
    const TSymbolResolver resolve = [&](const std::string& ParaName, std::int64_t& ParaValue) {
      if (ParaName == "W") ParaValue = ParaWarriors;
      else if (ParaName == "S") ParaValue = survivors;
      else return false;
      return true;
    };
    // Letters other than W and S are registers that the formula may assign, as in pMARS.
    TRegisterFile registers;
    std::int64_t value = 0;
    TExpressionError error;
    if (!EvaluateExpression(tokens, 0, tokens.size(), resolve, static_cast<int>(ParaFormula.size()) + 1, value, error,
                            &registers)) {
      ParaError = "-= " + ParaFormula + ": " + error.mMessage + " (column " + std::to_string(error.mColumn) +
                  ", with W=" + std::to_string(ParaWarriors) + " S=" + std::to_string(survivors) + ")";
      // The table now holds only the points for smaller S, so Points() must not be used after a
      // failure.
      return false;
    }
    mPoints.push_back(value);
  }
  return true;
}

// Names and authors run in parallel, and the survivor indices must be below the number of names. A
// round must not name a warrior twice, because the length of its list is taken as the survivor
// count.
std::vector<PmarsStanding> PmarsStandings(const std::vector<std::string>& ParaNames,
                                          const std::vector<std::string>& ParaAuthors,
                                          const std::vector<std::vector<int>>& ParaRoundSurvivors,
                                          const PmarsFormula& ParaFormula, bool ParaOrdered) {
  const std::size_t warriors = ParaNames.size();
  std::vector<PmarsStanding> standings(warriors);
  for (std::size_t w = 0; w < warriors; ++w) {
    standings[w].mWarrior = static_cast<int>(w);
    standings[w].mName = ParaNames[w];
    standings[w].mAuthor = ParaAuthors[w];
    standings[w].mSurvived.assign(warriors, 0);
  }
  std::vector<char> alive(warriors);
  for (const std::vector<int>& survivors : ParaRoundSurvivors) {
    // The flags are cleared for each round, or survivors of an earlier round would still count as
    // alive.
    std::fill(alive.begin(), alive.end(), 0);
    for (int w : survivors) alive[static_cast<std::size_t>(w)] = 1;
    const int count = static_cast<int>(survivors.size());
    for (std::size_t w = 0; w < warriors; ++w) {
      // When nobody survives, everyone takes this branch, so the index count - 1 below is never
      // formed from a count of zero.
      if (!alive[w]) {
        ++standings[w].mLosses;
        continue;
      }
      ++standings[w].mSurvived[static_cast<std::size_t>(count - 1)];
      standings[w].mScore += ParaFormula.Points(count);
    }
  }
  // A stable sort keeps warriors with equal scores in command-line order; mWarrior still holds the
  // original position afterwards.
  if (ParaOrdered)
    std::stable_sort(standings.begin(), standings.end(),
                     [](const PmarsStanding& a, const PmarsStanding& b) { return a.mScore > b.mScore; });
  return standings;
}

void PrintPmarsResults(std::ostream& ParaOut, const std::vector<PmarsStanding>& ParaStandings, bool ParaKoth) {
  const std::size_t warriors = ParaStandings.size();
  if (ParaKoth) {
    for (const PmarsStanding& s : ParaStandings) {
      // Between two warriors a KotH line is just wins and ties: rounds survived alone, then rounds
      // survived together.
      if (warriors == 2) {
        ParaOut << s.mSurvived[0] << ' ' << s.mSurvived[1] << '\n';
        continue;
      }
      ParaOut << s.mScore;
      for (std::int64_t count : s.mSurvived) ParaOut << ' ' << count;
      ParaOut << ' ' << s.mLosses << '\n';
    }
    return;
  }
  for (const PmarsStanding& s : ParaStandings) {
    ParaOut << s.mName << " by " << s.mAuthor << " scores " << s.mScore << '\n';
    if (warriors > 2) {
      ParaOut << "  Results:";
      for (std::int64_t count : s.mSurvived) ParaOut << ' ' << count;
      ParaOut << ' ' << s.mLosses << '\n';
    }
  }
  // Wins of the first, wins of the second, ties. A tie is survived by both, so either standing
  // could supply the last number.
  if (warriors == 2)
    ParaOut << "Results: " << ParaStandings[0].mSurvived[0] << ' ' << ParaStandings[1].mSurvived[0] << ' '
            << ParaStandings[0].mSurvived[1] << '\n';
}

void PrintPmarsListing(std::ostream& ParaOut, const AssembleResult& ParaWarrior, int ParaCoreSize, bool ParaIcws88) {
  ParaOut << "Program \"" << ParaWarrior.mName << "\" (length " << ParaWarrior.mInstructions.size() << ") by \""
          << ParaWarrior.mAuthor << "\"\n\n";
  // The start is marked by ORG before the code here, but by END after it in ICWS'88 form, which
  // also drops the modifiers.
  if (!ParaIcws88) ParaOut << "       ORG      START\n";
  const std::size_t start = static_cast<std::size_t>(ParaWarrior.mStart);
  char line[96];
  for (std::size_t k = 0; k < ParaWarrior.mInstructions.size(); ++k) {
    const AssembledInstruction& in = ParaWarrior.mInstructions[k];
    std::string opcode = WrittenCmp(ParaWarrior, k) ? "CMP" : InstructionCodeName[in.mCode];
    if (!ParaIcws88) opcode += ModifierName[in.mModifier];
    std::snprintf(line, sizeof line, "%-7s%-6s %s%6d, %s%6d     \n", k == start ? "START" : "", opcode.c_str(),
                  AddressingModeName[in.mAddressingModeA], Listed(in.mValueA, ParaCoreSize),
                  AddressingModeName[in.mAddressingModeB], Listed(in.mValueB, ParaCoreSize));
    ParaOut << line;
  }
  if (ParaIcws88) ParaOut << "       END      START\n";
  ParaOut << '\n';
}

std::optional<int> PmarsQueryAfterBattle(int ParaCode, const std::vector<PmarsStanding>& ParaStandings) {
  const int warriors = static_cast<int>(ParaStandings.size());
  // Codes count from 1 in printed order. If -o puts the second warrior on top, code 1 returns its
  // score and code 101 returns 2, its command-line position.
  if (ParaCode >= 1 && ParaCode <= warriors)
    return static_cast<int>(ParaStandings[static_cast<std::size_t>(ParaCode - 1)].mScore);
  if (ParaCode >= 101 && ParaCode <= 100 + warriors)
    return ParaStandings[static_cast<std::size_t>(ParaCode - 101)].mWarrior + 1;
  return std::nullopt;
}

std::int32_t PmarsChecksum(const std::vector<const AssembleResult*>& ParaWarriors, int ParaCoreSize) {
  // A wrapping signed sum; each term is XORed with a counter that runs across everything.
  std::uint32_t sum = 0;
  std::uint32_t counter = 0;
  // The counter makes the sum depend on the order of terms, and it does not restart between
  // warriors. Changing the order or number of add() calls changes the checksum, and with it the
  // series drawn from it. Unsigned arithmetic keeps the wrapping well defined.
  const auto add = [&](std::int64_t ParaTerm) { sum += static_cast<std::uint32_t>(ParaTerm) ^ counter++; };
  for (const AssembleResult* warrior : ParaWarriors) {
    for (std::size_t k = 0; k < warrior->mInstructions.size(); ++k) {
      const AssembledInstruction& in = warrior->mInstructions[k];
      // Unlike Listed, this gives 0..core-1, so -1 and 7999 contribute the same value in a core of
      // 8000.
      const auto reduced = [&](std::int32_t ParaValue) {
        std::int64_t v = ParaValue % ParaCoreSize;
        return v < 0 ? v + ParaCoreSize : v;
      };
      // The factor 8 leaves room for the modifier below the opcode: with modifier 2, SEQ gives
      // 14*8+2 = 114, but CMP 9*8+2 = 74.
      add(PmarsOpcode(in.mCode, WrittenCmp(*warrior, k)) * 8 + in.mModifier);
      add(PmarsMode(in.mAddressingModeA));
      add(PmarsMode(in.mAddressingModeB));
      add(reduced(in.mValueA));
      add(reduced(in.mValueB));
    }
  }
  return static_cast<std::int32_t>(sum);
}

}  // namespace halvorn::cli
