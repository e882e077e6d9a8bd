/*
 * Splits Redcode text into tokens and evaluates a range of them as a signed 64-bit expression.
 * Tokenize gives each token its source column, so that errors found later can point into the
 * original line. The parser then works by recursive descent, computing values as it goes instead
 * of building a tree: Binary handles the operator levels, Unary the prefix signs, Primary the
 * numbers, names and parentheses. They share one position and one error, and the first failure
 * moves the position to the end, which makes the whole recursion unwind.
 */
#include "assembler/expression.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace halvorn {

// Plain ASCII ranges, not isalpha: the result does not depend on the locale, and bytes above 127
// may be negative as char.
bool IsIdentifierStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsIdentifierChar(char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9'); }

// Every control character counts as a blank: files carry CR, form feeds and the odd
// end-of-file mark.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; }

// Expects digits only. The text is kept whole for messages even when the value does not fit.
void SetNumberDigits(TToken& ParaToken, std::string ParaDigits) {
  std::uint64_t value = 0;
  bool tooLarge = false;
  for (char d : ParaDigits) {
    const unsigned digit = static_cast<unsigned>(d - '0');
    // Checks before multiplying whether value * 10 + digit would pass 9223372036854775807. With
    // value 922337203685477580 a last digit of 7 still fits, while 8 lowers the limit to
    // 922337203685477579 and sets the flag. Once set, the flag freezes the value for the remaining
    // digits.
    if (value > (static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - digit) / 10)
      tooLarge = true;
    else if (!tooLarge)
      value = value * 10 + digit;
  }
  ParaToken.mText = std::move(ParaDigits);
  ParaToken.mValue = static_cast<std::int64_t>(value);
  ParaToken.mTooLarge = tooLarge;
}

// Appends to ParaTokens. ParaColumns gives the column of each byte; bytes beyond its end get
// ParaFixedColumn, so an empty list puts every token at one column.
void Tokenize(const std::string& ParaText, const std::vector<int>& ParaColumns,
              int ParaFixedColumn, TTokenList& ParaTokens) {
  static const char* const TwoCharOperators[] = {"==", "!=", "<=", ">=", "&&", "||"};
  static const char SingleCharOperators[] = "+-*/%(),.:#$@<>{}!&=";
  const std::size_t n = ParaText.size();
  // Room for a line's tokens at once (a token takes a byte at least).
  if (ParaTokens.empty()) ParaTokens.reserve(std::min<std::size_t>(n, 32));
  auto column = [&](std::size_t i) {
    return i < ParaColumns.size() ? ParaColumns[i] : ParaFixedColumn;
  };
  std::size_t i = 0;
  while (i < n) {
    const char c = ParaText[i];
    if (IsBlank(c)) {
      ++i;
      continue;
    }
    TToken& token = ParaTokens.emplace_back();
    token.mColumn = column(i);
    token.mOffset = i;
    token.mBlankBefore = i > 0 && IsBlank(ParaText[i - 1]);
    if (IsIdentifierStart(c)) {
      std::size_t j = i;
      while (j < n && IsIdentifierChar(ParaText[j])) ++j;
      token.mKind = tk_identifier;
      token.mText.assign(ParaText, i, j - i);
      i = j;
    } else if (c >= '0' && c <= '9') {
      // A number ends at the first non-digit, so "12ab" gives the number 12 and the identifier ab,
      // with no blank noted between them.
      std::size_t j = i;
      while (j < n && ParaText[j] >= '0' && ParaText[j] <= '9') ++j;
      token.mKind = tk_number;
      SetNumberDigits(token, ParaText.substr(i, j - i));
      i = j;
    } else {
      // Pairs are tried first; otherwise "<=" would split into "<" and "=".
      bool matched = false;
      if (i + 1 < n) {
        for (const char* op : TwoCharOperators) {
          if (ParaText[i] == op[0] && ParaText[i + 1] == op[1]) {
            token.mKind = tk_operator;
            token.mText.assign(op, 2);
            i += 2;
            matched = true;
            break;
          }
        }
      }
      if (!matched) {
        token.mText.assign(1, c);
        // strchr would also find the terminating zero byte, but a zero byte counts as a blank and
        // was skipped above.
        token.mKind = std::strchr(SingleCharOperators, c) != nullptr ? tk_operator : tk_other;
        ++i;
      }
    }
    token.mBlankAfter = i < n && IsBlank(ParaText[i]);
  }
}

namespace {

// Parentheses, prefix signs and assignments all recurse, so this bound keeps a long run of them
// from exhausting the stack.
constexpr int MaxNesting = 200;

// Arithmetic on the unsigned image, so that overflow wraps instead of being undefined.
std::int64_t Wrap(std::uint64_t v) { return static_cast<std::int64_t>(v); }
std::int64_t Add(std::int64_t a, std::int64_t b) {
  return Wrap(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
std::int64_t Sub(std::int64_t a, std::int64_t b) {
  return Wrap(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
std::int64_t Mul(std::int64_t a, std::int64_t b) {
  return Wrap(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}
// The smallest 64-bit value has no positive counterpart and comes back unchanged.
std::int64_t Neg(std::int64_t a) { return Wrap(0u - static_cast<std::uint64_t>(a)); }

// Serves one evaluation: it holds references to the tokens and the resolver, which must outlive
// it, and is not reset after a run.
class TParser {
 public:
  TParser(const TTokenList& tokens, std::size_t begin, std::size_t end,
          const TSymbolResolver& resolver, int endColumn, TRegisterFile* registers)
      : mTokens(tokens), mPos(begin), mEnd(end), mResolver(resolver), mEndColumn(endColumn),
        mRegisters(registers) {}

  bool Run(std::int64_t& value, TExpressionError& error) {
    if (mPos >= mEnd) {
      Fail(mEndColumn, "missing expression");
    } else {
      value = Binary(0, true);
      // Binary stops at the first token that is no operator of its levels. For "1 2" it returns 1
      // with the 2 left over, which is an error here.
      if (!mFailed && mPos < mEnd) Fail(mTokens[mPos].mColumn, "unexpected '" + mTokens[mPos].mText + "' in expression");
    }
    if (mFailed) error = mError;
    return !mFailed;
  }

 private:
  // Binary operator levels from the loosest: || && (== !=) (< > <= >=) (+ -) (* / %).
  // Asked at every level after every operand: by characters, not by string compares.
  static int Level(const TToken& t) {
    const std::string& s = t.mText;
    if (t.mKind != tk_operator || s.empty() || s.size() > 2) return -1;
    const char second = s.size() == 2 ? s[1] : '\0';
    switch (s[0]) {
      case '|': return second == '|' ? 0 : -1;
      case '&': return second == '&' ? 1 : -1;
      case '=': case '!': return second == '=' ? 2 : -1;
      case '<': case '>': return second == '\0' || second == '=' ? 3 : -1;
      case '+': case '-': return second == '\0' ? 4 : -1;
      case '*': case '/': case '%': return second == '\0' ? 5 : -1;
      default: return -1;
    }
  }

  // Each level reads its operands from the next tighter one and loops over its own operators, so
  // equal levels group from the left: 10-4-3 gives 6, then 3. When live is false the operand is
  // parsed but its value does not count.
  std::int64_t Binary(int level, bool live) {
    if (level > 5) return Unary(live);
    std::int64_t left = Binary(level + 1, live);
    while (!mFailed && mPos < mEnd && Level(mTokens[mPos]) == level) {
      const TToken& op = mTokens[mPos++];
      // && and || evaluate their right side only when it decides the result, as in C.
      bool rightLive = live;
      // The right side must be parsed even when it is dead, to move past its tokens. So "0 && 1/0"
      // gives 0 without a division error, while a syntax error there is still reported.
      if (op.mText == "&&") rightLive = live && left != 0;
      if (op.mText == "||") rightLive = live && left == 0;
      const std::int64_t right = Binary(level + 1, rightLive);
      if (mFailed) return 0;
      left = Apply(op, left, right, rightLive);
    }
    return left;
  }

  std::int64_t Apply(const TToken& op, std::int64_t a, std::int64_t b, bool live) {
    const std::string& s = op.mText;
    if (s == "||") return (a != 0 || b != 0) ? 1 : 0;
    if (s == "&&") return (a != 0 && b != 0) ? 1 : 0;
    if (s == "==") return a == b;
    if (s == "!=") return a != b;
    if (s == "<") return a < b;
    if (s == ">") return a > b;
    if (s == "<=") return a <= b;
    if (s == ">=") return a >= b;
    if (s == "+") return Add(a, b);
    if (s == "-") return Sub(a, b);
    if (s == "*") return Mul(a, b);
    // Only / and % get this far, so both zero and -1 are dealt with before the machine division.
    if (b == 0) {
      if (live) Fail(op.mColumn, "division by zero");
      return 0;
    }
    // The remainder is covered too: in C++ it is undefined whenever the quotient overflows. Any
    // number modulo -1 is 0.
    if (b == -1) return s == "/" ? Neg(a) : 0;  // the one quotient that overflows wraps
    // Division truncates towards zero, so -7 / 2 is -3 and -7 % 2 is -1.
    return s == "/" ? a / b : a % b;
  }

  // Prefix operators bind tighter than every binary one: "!1 == 0" is (!1) == 0 and gives 1.
  std::int64_t Unary(bool live) {
    if (mPos >= mEnd) {
      Fail(mEndColumn, "expression ends too early");
      return 0;
    }
    const TToken& t = mTokens[mPos];
    if (t.Is("-") || t.Is("+") || t.Is("!")) {
      if (!Enter(t)) return 0;
      ++mPos;
      const std::int64_t v = Unary(live);
      --mDepth;
      if (t.Is("-")) return Neg(v);
      if (t.Is("!")) return v == 0 ? 1 : 0;
      return v;
    }
    return Primary(live);
  }

  std::int64_t Primary(bool live) {
    const TToken& t = mTokens[mPos];
    switch (t.mKind) {
      case tk_number:
        ++mPos;
        if (t.mTooLarge) Fail(t.mColumn, "number '" + t.mText + "' is too large");
        return t.mValue;
      case tk_identifier: {
        ++mPos;
        std::int64_t v = 0;
        // The resolver is asked first, so a defined symbol with a one-letter name hides the
        // register of that letter.
        if (mResolver(t.mText, v)) return v;
        // A negative index also covers a null register file, so mRegisters can be used without a
        // test below.
        const int r = RegisterIndex(t.mText);
        if (r < 0) {
          Fail(t.mColumn, "undefined symbol '" + t.mText + "'");
          return 0;
        }
        // Noted for reading and assigning alike, before it is known which of the two this is.
        mRegisters->mUses.push_back({t.mColumn, t.mText});
        if (mPos < mEnd && mTokens[mPos].Is("=")) {
          // An assignment takes the whole rest of the expression, as in pMARS.
          if (!Enter(mTokens[mPos])) return 0;
          ++mPos;
          // Starting again at the loosest level gives the assignment everything to its right:
          // "2*a=3+4" stores 7 in a and yields 14, and "a=b=3" sets both.
          v = Binary(0, live);
          --mDepth;
          if (!mFailed) mRegisters->mValues[static_cast<std::size_t>(r)] = v;
          return v;
        }
        return mRegisters->mValues[static_cast<std::size_t>(r)];
      }
      case tk_operator:
        if (t.Is("(")) {
          if (!Enter(t)) return 0;
          ++mPos;
          const std::int64_t v = Binary(0, live);
          --mDepth;
          if (mFailed) return 0;
          // At the end of the range there is no token to point at, so the error takes the end
          // column.
          if (mPos >= mEnd || !mTokens[mPos].Is(")")) {
            Fail(mPos < mEnd ? mTokens[mPos].mColumn : mEndColumn, "missing ')'");
            return 0;
          }
          ++mPos;
          return v;
        }
        break;
      case tk_other:
        break;
    }
    Fail(t.mColumn, "unexpected '" + t.mText + "' in expression");
    return 0;
  }

  // Gives 0 to 25 for a single letter, with upper and lower case naming the same register, and -1
  // for anything else.
  int RegisterIndex(const std::string& name) const {
    if (mRegisters == nullptr || name.size() != 1) return -1;
    const char c = name[0];
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    return -1;
  }

  // The caller lowers mDepth again after a successful entry. Level 200 is still allowed, 201
  // fails; no lowering is needed then, as parsing is over.
  bool Enter(const TToken& t) {
    if (++mDepth > MaxNesting) {
      Fail(t.mColumn, "expression nested too deeply");
      return false;
    }
    return true;
  }

  // Keeps the first error, since later ones would merely follow from it. Moving mPos to mEnd
  // leaves the callers no tokens to go on with.
  void Fail(int column, std::string message) {
    if (mFailed) return;
    mFailed = true;
    mError.mColumn = column;
    mError.mMessage = std::move(message);
    mPos = mEnd;
  }

  const TTokenList& mTokens;
  std::size_t mPos;
  std::size_t mEnd;
  const TSymbolResolver& mResolver;
  int mEndColumn;
  TRegisterFile* mRegisters;
  int mDepth = 0;
  bool mFailed = false;
  TExpressionError mError;
};

}  // namespace

// Evaluates the tokens from ParaBegin up to but not including ParaEnd. ParaRegisters may be null,
// and then one-letter names are ordinary symbols. ParaValue is meaningful when the result is true,
// ParaError when it is false.
bool EvaluateExpression(const TTokenList& ParaTokens, std::size_t ParaBegin, std::size_t ParaEnd,
                        const TSymbolResolver& ParaResolver, int ParaEndColumn,
                        std::int64_t& ParaValue, TExpressionError& ParaError,
                        TRegisterFile* ParaRegisters) {
  TParser parser(ParaTokens, ParaBegin, ParaEnd, ParaResolver, ParaEndColumn, ParaRegisters);
  return parser.Run(ParaValue, ParaError);
}

}  // namespace halvorn
