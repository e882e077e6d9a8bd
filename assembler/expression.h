// Tokens of a Redcode line and the evaluator of its integer expressions, with C
// semantics on 64-bit integers: truncating division, wrap-around on overflow,
// comparisons and logic giving 0 or 1. Division by zero is an error, never a trap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace halvorn {

enum TTokenKind { tk_number, tk_identifier, tk_operator, tk_other };

struct TToken {
  TTokenKind mKind = tk_other;
  std::string mText;       // identifier, operator or the offending character(s)
  std::int64_t mValue = 0; // tk_number
  bool mTooLarge = false;  // tk_number whose digits do not fit in 64 bits
  int mColumn = 1;         // 1-based column in the line the user wrote
  std::size_t mOffset = 0; // byte offset in the tokenized text
  bool mBlankBefore = false;  // a blank precedes it in the tokenized text
  bool mBlankAfter = false;   // a blank follows it in the tokenized text
  // A number that stands for a name (a loop counter, the end of an EQU) written
  // before a blank: pMARS keeps that blank, so no number that follows joins it.
  bool mBlankKept = false;

  // An operator is one or two characters: compared at the literal's own length.
  template <std::size_t N>
  bool Is(const char (&ParaOperator)[N]) const {
    return mKind == tk_operator && mText.size() == N - 1 && mText.compare(0, N - 1, ParaOperator, N - 1) == 0;
  }
};

using TTokenList = std::vector<TToken>;

bool IsIdentifierStart(char c);
bool IsIdentifierChar(char c);
bool IsBlank(char c);

// Splits text into tokens. ParaColumns gives the source column of every byte of the
// text (it may be shorter, then ParaFixedColumn is used for the rest).
void Tokenize(const std::string& ParaText, const std::vector<int>& ParaColumns,
              int ParaFixedColumn, TTokenList& ParaTokens);

// Gives a number token new digits: its text, value and mTooLarge.
void SetNumberDigits(TToken& ParaToken, std::string ParaDigits);

struct TExpressionError {
  int mColumn = 1;
  std::string mMessage;
};

// Resolves an identifier to a value; false when the name is not defined.
using TSymbolResolver = std::function<bool(const std::string&, std::int64_t&)>;

// pMARS's registers: a single letter that names nothing is one of 26 registers
// (a and A alike), 0 until an expression assigns it with 'x=VALUE'. They keep their
// values from one expression to the next within one warrior.
struct TRegisterFile {
  struct TUse {
    int mColumn = 1;
    std::string mName;
  };
  std::array<std::int64_t, 26> mValues{};
  std::vector<TUse> mUses;  // every register read or assigned, added by each evaluation
};

// Evaluates tokens [ParaBegin, ParaEnd) as one expression. On failure returns false
// with the first error in ParaError. ParaEndColumn is the column reported for an
// expression that ends too early. Without ParaRegisters a name that the resolver does
// not know is an error.
bool EvaluateExpression(const TTokenList& ParaTokens, std::size_t ParaBegin, std::size_t ParaEnd,
                        const TSymbolResolver& ParaResolver, int ParaEndColumn,
                        std::int64_t& ParaValue, TExpressionError& ParaError,
                        TRegisterFile* ParaRegisters = nullptr);

}  // namespace halvorn
