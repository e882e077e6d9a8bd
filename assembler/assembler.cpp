/*
 * Turns the Redcode source of one warrior into numeric instructions, with a list of errors and
 * warnings tied to the user's lines and columns. Assemble drives a single TAssembler, whose first
 * pass walks the lines and calls itself for loop bodies and for EQUs that stand for whole lines.
 * That pass fills a shared symbol table and a list of instructions whose operands are still
 * tokens. The second pass runs once every label has its address: it evaluates operands, assertions
 * and the start. A result with an error loses its instructions, and the functions at the end write
 * a result out as text or bytes.
 */
#include "assembler/assembler.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

#include "assembler/expression.h"
#include "engine/instruction.h"

namespace halvorn {

namespace {

// Bounds that keep any input from running away in time or memory.
constexpr std::size_t MaxLineLength = 4096;
// Limit for a single loop; 65536 itself is accepted. Nested loops multiply their turns, so the
// total is held down by MaxProcessedLines instead.
constexpr std::int64_t MaxForCount = 65536;
// Each open loop is one more recursive call of ProcessLines, so this also limits the stack: 64
// loops may be open at once and the 65th is refused.
constexpr int MaxForNesting = 64;
// Checked for EQUs that stand for lines and for EQUs inside expressions. An EQU that names itself
// ends here with an error instead of recursing without end.
constexpr int MaxEquNesting = 64;
// The work of expansion is bounded as a whole: lines processed (every line read, every
// line skipped while looking for a ROF, every turn of a loop), tokens produced, bytes
// of text expanded (lines read, EQU text defined and substituted) and labels waiting
// for an instruction. The community corpus needs at most 866 lines, 15166 tokens,
// 10780 bytes and 2 waiting labels.
constexpr std::int64_t MaxProcessedLines = 1000000;
constexpr std::int64_t MaxTokens = 1000000;
constexpr std::int64_t MaxExpandedBytes = 32 * 1024 * 1024;
// The list may hold exactly 1000 names; the next one aborts the assembly.
constexpr std::size_t MaxPendingLabels = 1000;
// Counts distinct errors only. Warnings do not use it up.
constexpr int MaxErrors = 100;

// One line to process: its text and where the user wrote it. Lines that come out of
// a multi-line EQU point at the line and column where the EQU was used.
struct TSourceLine {
  std::string mText;
  int mLine = 1;
  int mFixedColumn = 0;  // 0: columns are positions in mText
};

// A label seen before the instruction it names.
struct TPendingLabel {
  std::string mName;
  int mLine = 1;
  int mColumn = 1;
};

// One running FOR loop, held on a stack with the innermost last. A loop without a counter name is
// pushed with an empty one, which is why lookups by '&' must rule out the empty name.
struct TLoopCounter {
  std::string mName;
  std::int64_t mValue;
};

// An instruction after the first pass: opcode and modifier known, operands as
// tokens with the loop counters and the EQUs known so far already substituted.
struct TPendingInstruction {
  // -1 marks an instruction already refused in the first pass. It stays in the list so that the
  // addresses of those after it do not shift.
  int mCode = 0;
  std::string mName;   // as written: CMP and SEQ differ in ICWS'88
  int mModifier = -1;  // -1: none written
  TTokenList mOperands;
  int mLine = 1;
  int mColumn = 1;     // of the opcode
  int mEndColumn = 1;  // just past the line's last token
};

// An expression kept for the second pass (ORG, END, PIN, ';assert').
struct TPendingExpression {
  TTokenList mTokens;
  int mLine = 1;
  int mColumn = 1;
  int mEndColumn = 1;
  int mCurrentLine = 0;  // CURLINE where it was written
};

enum TSymbolKind { sk_label, sk_equ };

// Labels and EQUs share one table, so a name is one or the other and the first definition holds.
struct TSymbol {
  TSymbolKind mKind = sk_label;
  // Index of the instruction from the start of the warrior; Evaluate makes it relative when the
  // label is used.
  int mAddress = 0;                // sk_label
  std::vector<std::string> mBody;  // sk_equ, one entry per line
  int mLine = 1;
};

struct TOpcodeName {
  const char* mName;
  int mCode;
};

// CMP and SEQ give the same number, so wherever the spelling matters the written name has to be
// looked at instead of the code.
constexpr TOpcodeName OpcodeNames[] = {
    {"DAT", op_dat}, {"MOV", op_mov}, {"ADD", op_add}, {"SUB", op_sub}, {"MUL", op_mul},
    {"DIV", op_div}, {"MOD", op_mod}, {"JMP", op_jmp}, {"JMZ", op_jmz}, {"JMN", op_jmn},
    {"DJN", op_djn}, {"SPL", op_spl}, {"SLT", op_slt}, {"SEQ", op_seq}, {"SNE", op_sne},
    {"NOP", op_nop}, {"LDP", op_ldp}, {"STP", op_stp}, {"CMP", op_seq}};

enum TPseudo { ps_none, ps_equ, ps_for, ps_rof, ps_end, ps_org, ps_pin };

// Changes only the ASCII letters a to z and does not depend on the locale; other bytes pass
// through as they are.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Takes the name, not the opcode number: CMP is allowed and SEQ is not, although both have the
// number op_seq.
bool Icws88Opcode(const std::string& upperName) {
  static const char* const Names[] = {"DAT", "MOV", "ADD", "SUB", "JMP", "JMZ", "JMN", "DJN", "CMP", "SLT", "SPL"};
  for (const char* n : Names)
    if (upperName == n) return true;
  return false;
}

// Whether name, in any case, is the upper-case word: every identifier of a line is
// looked up so, without a copy of its own.
bool IsWord(std::string_view name, std::string_view upper) {
  if (name.size() != upper.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
    if (c != upper[i]) return false;
  }
  return true;
}

int OpcodeNumber(const std::string& name) {
  for (const auto& op : OpcodeNames)
    if (IsWord(name, op.mName)) return op.mCode;
  return -1;
}

// Compares without the leading dot and the padding blank, so 'ab' finds '.AB' and 'a' finds '.A '.
// The index found is the modifier's number; -1 means there is no such modifier.
int ModifierNumber(const std::string& name) {
  for (int i = 0; i < ModifierCountDefined; ++i) {
    std::string_view m = ModifierName[i];  // ".AB", or ".A " with a trailing blank
    m.remove_prefix(1);
    while (!m.empty() && m.back() == ' ') m.remove_suffix(1);
    if (IsWord(name, m)) return i;
  }
  return -1;
}

TPseudo PseudoNumber(const std::string& name) {
  static constexpr std::pair<std::string_view, TPseudo> Pseudos[] = {
      {"EQU", ps_equ}, {"FOR", ps_for}, {"ROF", ps_rof}, {"END", ps_end}, {"ORG", ps_org}, {"PIN", ps_pin}};
  for (const auto& [word, pseudo] : Pseudos)
    if (IsWord(name, word)) return pseudo;
  return ps_none;
}

// A reserved word ends the labels at the front of a line, so it cannot be a label itself.
// Modifiers and predefined names such as CORESIZE are not reserved.
bool IsReserved(const std::string& name) {
  return OpcodeNumber(name) >= 0 || PseudoNumber(name) != ps_none;
}

// Gives -1 for anything but a one-character operator that names a mode. It is asked only about the
// first token of an operand, so the same character further on stays part of the expression.
int ModeNumber(const TToken& t) {
  if (t.mKind != tk_operator || t.mText.size() != 1) return -1;
  for (int i = 0; i < AddressingModeCountDefined; ++i)
    if (t.mText == AddressingModeName[i]) return i;
  return -1;
}

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Two digits are the least, not the most: 5 gives '05' and 123 gives '123'. Callers must use the
// length of the result and not assume 2.
std::string TwoDigits(std::int64_t v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02lld", static_cast<long long>(v));
  return buffer;
}

// Holds the whole state of one assembly. Nothing resets the symbols, counters or totals, so an
// object serves for one Run.
class TAssembler {
 public:
  TAssembler(const std::string& fileName, const AssemblerSettings& settings)
      : mFileName(fileName), mSettings(settings) {}

  AssembleResult Run(const std::string& source);
  // Read by Assemble after an exception, to say which line was being worked on when memory ran
  // out.
  int CurrentLine() const { return mCurrentLine; }

 private:
  // First pass.
  void ProcessLines(std::span<const TSourceLine> lines, int forDepth, int equDepth);
  bool HeaderComment(const TSourceLine& line, std::size_t semicolon);
  void SubstituteCounters(const TSourceLine& line, std::string& text, std::vector<int>& columns) const;
  const TLoopCounter* Counter(const std::string& name) const;
  std::string ReplaceCounterNames(const std::string& text) const;
  bool ScanForRof(const std::string& text, TPseudo& pseudo) const;
  std::size_t FindRof(std::span<const TSourceLine> lines, std::size_t from);
  bool Charge(std::int64_t lines, int line);
  bool ChargeTokens(std::size_t tokens, int line, int column);
  bool ChargeBytes(std::size_t bytes, int line, int column);
  void Tokenize(const std::string& text, const std::vector<int>& columns, int fixedColumn,
                TTokenList& tokens, int line);
  void AddPendingLabel(const std::string& name, int line, int column);
  void DefineLabel(const std::string& name, int address, int line, int column);
  void DefineEqu(const std::string& name, const std::string& body, int line, int column);
  void BindPendingLabels();

  // Token expansion: loop counters (first pass only) and EQUs.
  bool Expand(std::span<const TToken> in, TTokenList& out, bool withCounters, int depth, int line);
  bool ExpandEquBody(const TSymbol& symbol, const TToken& at, TTokenList& out,
                     bool withCounters, int depth, int line);
  bool Evaluate(const TTokenList& tokens, std::size_t begin, std::size_t end, int currentLine,
                int line, int endColumn, bool withCounters, std::int64_t& value);
  void JoinNumbers(TTokenList& tokens, int line);

  // Second pass.
  void AssembleInstruction(const TPendingInstruction& pending, int index);
  bool Icws88Allows(const TPendingInstruction& pending, int modeA, int columnA, int modeB, int columnB);
  int StartOffset();

  void Report(int line, int column, TDiagnosticSeverity severity, const std::string& message);
  void Error(int line, int column, const std::string& message) { Report(line, column, ds_error, message); }
  bool Stopped() const { return mEnded || mAborted; }

  std::string mFileName;
  AssemblerSettings mSettings;
  AssembleResult mResult;

  // Names are kept as written, so case matters. Entries are added but not erased, and an
  // unordered_map leaves its elements in place when it grows; mLastEqu relies on both.
  std::unordered_map<std::string, TSymbol> mSymbols;
  // Lives as long as the assembler and is handed to each evaluation, so what the registers hold
  // carries over from one expression to the next. The order of evaluation is therefore part of the
  // result.
  TRegisterFile mRegisters;
  std::set<std::string> mRegistersWarned;  // upper-case letters
  // Pushed and popped around each turn of a loop, so it is empty again by the second pass. Tokens
  // that need a counter's value must have it put in during the first.
  std::vector<TLoopCounter> mCounters;
  // Survives the end of a loop turn or of an EQU expansion, so a label can name an instruction
  // that only comes out of a later line.
  std::vector<TPendingLabel> mPendingLabels;
  TSymbol* mLastEqu = nullptr;  // an EQU line without a name continues this one
  // Its size is the address of the next instruction, which is what labels, CURLINE and the length
  // check go by.
  std::vector<TPendingInstruction> mInstructions;
  std::optional<TPendingExpression> mOrg;
  std::optional<TPendingExpression> mEndStart;
  std::vector<TPendingExpression> mPins;
  std::vector<TPendingExpression> mAsserts;
  bool mAssertSeen = false;
  // A regular end of the warrior: reading stops at every level of recursion, but the second pass
  // still runs.
  bool mEnded = false;
  // A bound was passed or the source cannot be followed further. Reading stops and the second pass
  // is skipped or broken off.
  bool mAborted = false;
  bool mTooLong = false;
  std::int64_t mProcessedLines = 0;
  std::int64_t mTokens = 0;
  std::int64_t mExpandedBytes = 0;
  int mCurrentLine = 1;  // of the statement at work, for a report of running out of memory
  int mErrorCount = 0;
  // Position, severity and text of what was already said, used to drop repeats.
  std::set<std::tuple<int, int, int, std::string>> mReported;
};

void TAssembler::Report(int line, int column, TDiagnosticSeverity severity, const std::string& message) {
  // A fault inside a loop is the same fault at every turn: say it once.
  if (!mReported.emplace(line, column, static_cast<int>(severity), message).second) return;
  if (severity == ds_error) {
    // With 100 errors in the list, the next distinct one is replaced by the closing message. The
    // count then moves on to 101, so later errors fall to the test below and the closing message
    // appears once.
    if (mErrorCount == MaxErrors) {
      mResult.mDiagnostics.push_back({mFileName, line, column, ds_error, "too many errors; giving up"});
      mAborted = true;
      ++mErrorCount;
      return;
    }
    if (mErrorCount > MaxErrors) return;
    ++mErrorCount;
  }
  mResult.mDiagnostics.push_back({mFileName, line, column, severity, message});
}

AssembleResult TAssembler::Run(const std::string& source) {
  // Split into lines. A line ends with LF, CR LF or a lone CR (the editor writes any of
  // them); a UTF-8 byte-order mark in front is not part of the text.
  std::vector<TSourceLine> lines;
  {
    // The mark is three bytes long. Skipping it here keeps column 1 at the first real character of
    // the first line.
    std::size_t start = source.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    int number = 1;
    for (;;) {
      std::size_t end = source.find_first_of("\r\n", start);
      if (end == std::string::npos) end = source.size();
      // A line end at the very end of the source does not open another line: 'a' with LF gives one
      // line, not two. An empty source still gives one empty line, because number is then 1.
      if (!(end == source.size() && start == end && number > 1)) {
        TSourceLine l;
        l.mLine = number;
        l.mText = source.substr(start, end - start);
        lines.push_back(std::move(l));
      }
      if (end == source.size()) break;
      // CR LF is stepped over as a unit. Taken as two ends it would double the line numbers shown
      // to the user.
      start = end + (source.compare(end, 2, "\r\n") == 0 ? 2 : 1);
      ++number;
    }
  }
  // Text before a ';redcode' line is not part of the warrior (mail headers and the like).
  std::size_t first = 0;
  // The first such line counts and blanks in front of it are allowed. Only the first eight
  // characters are compared, so ';redcode-94' matches too. Without one, first stays 0 and the
  // whole source is the warrior.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string t = Trim(lines[i].mText);
    if (t.size() >= 8 && t[0] == ';' && Upper(t.substr(1, 7)) == "REDCODE") {
      first = i + 1;
      break;
    }
  }
  for (std::size_t i = first; i < lines.size(); ++i) {
    TSourceLine& l = lines[i];
    // Only lines of the source are measured, not those built from EQUs. A line that is too long is
    // emptied rather than removed, so assembly goes on and finds further errors.
    if (l.mText.size() > MaxLineLength) {
      Error(l.mLine, static_cast<int>(MaxLineLength) + 1,
            "line longer than " + std::to_string(MaxLineLength) + " characters");
      l.mText.clear();
    }
  }

  // The spans passed down refer to this vector, so it must not change until the first pass is
  // over.
  ProcessLines(std::span<const TSourceLine>(lines).subspan(first), 0, 0);
  // Labels still waiting at the end get the address just past the last instruction: after three
  // instructions, that is 3.
  BindPendingLabels();

  if (!mAborted) {
    // Sized before the loop because AssembleInstruction stores by index. An instruction it refuses
    // leaves its default entry in place and the others keep their positions.
    mResult.mInstructions.resize(mInstructions.size());
    mResult.mInstructionLines.reserve(mInstructions.size());
    for (const TPendingInstruction& pending : mInstructions) mResult.mInstructionLines.push_back(pending.mLine);
    for (std::size_t i = 0; i < mInstructions.size() && !mAborted; ++i)
      AssembleInstruction(mInstructions[i], static_cast<int>(i));
    // pMARS shares P-space among warriors of one PIN; here every warrior keeps its
    // own, so a PIN is read (and a number past the number type refused, as anywhere)
    // but changes nothing, and the player is told so.
    for (const auto& pin : mPins) {
      std::int64_t v = 0;
      if (Evaluate(pin.mTokens, 0, pin.mTokens.size(), 0, pin.mLine, pin.mEndColumn, false, v))
        Report(pin.mLine, pin.mColumn, ds_warning,
               "PIN " + std::to_string(v) + " has no effect: every warrior keeps a P-space of its own");
    }
    // Evaluated only now, so an assertion may use names defined further down. If the expression
    // itself is faulty, Evaluate has already reported that and 'assertion failed' is not added.
    for (const auto& a : mAsserts) {
      std::int64_t v = 0;
      if (Evaluate(a.mTokens, 0, a.mTokens.size(), a.mCurrentLine, a.mLine, a.mEndColumn, false, v) &&
          v == 0)
        Error(a.mLine, a.mColumn, "assertion failed");
    }
    mResult.mStart = StartOffset();
    if (mInstructions.empty() && !mTooLong)
      Error(lines.empty() ? 1 : lines.back().mLine, 1, "no instructions");
  }
  // Placed outside the block above, so the warning is also given when the assembly was broken off.
  if (!mAssertSeen)
    Report(first < lines.size() ? lines[first].mLine : 1, 1, ds_warning, "Missing ';assert'");

  // The two passes report in their own order, so the list is sorted by position for the reader.
  // The stable sort keeps messages for the same place in the order they arose.
  std::stable_sort(mResult.mDiagnostics.begin(), mResult.mDiagnostics.end(),
                   [](const AssemblerDiagnostic& a, const AssemblerDiagnostic& b) {
                     return std::tie(a.mLine, a.mColumn) < std::tie(b.mLine, b.mColumn);
                   });
  // One error is enough to withhold the whole program; warnings alone leave it as it is.
  if (mResult.HasErrors()) {
    mResult.mInstructions.clear();
    mResult.mInstructionLines.clear();
  }
  return mResult;
}

// Replaces '&name' of every active loop counter by its value in two digits, keeping
// for every byte of the result the column where the user wrote it.
void TAssembler::SubstituteCounters(const TSourceLine& line, std::string& text,
                                    std::vector<int>& columns) const {
  const std::string& in = line.mText;
  // From here on, text and columns grow together, one column per byte. In turn 5 of n, 'a&n'
  // becomes 'a05' with the columns 1, 2, 2.
  text.clear();
  columns.clear();
  text.reserve(in.size());
  columns.reserve(in.size());
  // For text that comes from an EQU every byte gets the column where the EQU was used, since its
  // own positions would mean nothing to the user.
  auto col = [&](std::size_t i) { return line.mFixedColumn ? line.mFixedColumn : static_cast<int>(i) + 1; };
  std::size_t i = 0;
  while (i < in.size()) {
    // Up to the next '&' the text stays as it is.
    const std::size_t stop = std::min(in.find('&', i), in.size());
    text.append(in, i, stop - i);
    for (; i < stop; ++i) columns.push_back(col(i));
    if (i == in.size()) break;
    // '&&' is copied as a pair, so the second '&' is not taken for the start of a counter name.
    if (i + 1 < in.size() && in[i + 1] == '&') {
      text += "&&";
      columns.push_back(col(i));
      columns.push_back(col(i + 1));
      i += 2;
      continue;
    }
    // The name runs as far as identifier characters go, so in 'x&nb' the counter looked for is
    // 'nb' and not 'n'.
    std::size_t j = i + 1;
    while (j < in.size() && IsIdentifierChar(in[j])) ++j;
    const std::string name = in.substr(i + 1, j - i - 1);
    const TLoopCounter* counter = Counter(name);
    // The test for an empty name is needed because an unnamed loop has an empty counter name,
    // which a lone '&' would otherwise match.
    if (counter != nullptr && !name.empty()) {
      const std::string digits = TwoDigits(counter->mValue);
      text += digits;
      for (std::size_t k = 0; k < digits.size(); ++k) columns.push_back(col(i));
      i = j;
      continue;
    }
    // No such counter is running: the '&' is kept and the characters after it are handled as
    // ordinary text.
    text += in[i];
    columns.push_back(col(i));
    ++i;
  }
}

// Searches from the innermost loop outwards, so an inner counter hides an outer one of the same
// name. The pointer holds only until mCounters changes.
const TLoopCounter* TAssembler::Counter(const std::string& name) const {
  for (auto it = mCounters.rbegin(); it != mCounters.rend(); ++it)
    if (it->mName == name) return &*it;
  return nullptr;
}

// Replaces whole words only: with n at 3, 'n+n1' becomes '3+n1'. A word that does not begin like
// an identifier is copied unchanged. Unlike TwoDigits, this writes the value without a leading
// zero.
std::string TAssembler::ReplaceCounterNames(const std::string& text) const {
  std::string out;
  std::size_t p = 0;
  while (p < text.size()) {
    if (IsIdentifierChar(text[p])) {
      std::size_t q = p;
      while (q < text.size() && IsIdentifierChar(text[q])) ++q;
      const std::string word = text.substr(p, q - p);
      const TLoopCounter* counter = IsIdentifierStart(text[p]) ? Counter(word) : nullptr;
      out += counter ? std::to_string(counter->mValue) : word;
      p = q;
    } else {
      out += text[p++];
    }
  }
  return out;
}

// Looks past the labels of a line for the first reserved word; true when it is FOR or ROF.
bool TAssembler::ScanForRof(const std::string& raw, TPseudo& pseudo) const {
  // Works on the raw line: counters are not substituted and EQUs are not expanded, so a FOR or ROF
  // that only an EQU would bring in is not seen. The free Tokenize is called, so these tokens are
  // not charged.
  std::string text = raw.substr(0, raw.find(';'));
  TTokenList tokens;
  halvorn::Tokenize(text, {}, 1, tokens);
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const TToken& t = tokens[k];
    // Only identifiers and their colons may stand before the reserved word; anything else means
    // the line is neither FOR nor ROF.
    if (t.mKind != tk_identifier) return false;
    if (IsReserved(t.mText)) {
      pseudo = PseudoNumber(t.mText);
      return pseudo == ps_for || pseudo == ps_rof;
    }
    if (k + 1 < tokens.size() && tokens[k + 1].Is(":")) ++k;
  }
  return false;
}

// Counts work against the bound on processed lines: every line read, every line
// skipped while looking for a ROF and every turn of a loop.
bool TAssembler::Charge(std::int64_t lines, int line) {
  // The total is for the whole assembly. The first call to pass the bound reports it and aborts;
  // later calls only return false, so callers need to do no more than stop.
  mProcessedLines += lines;
  if (mProcessedLines <= MaxProcessedLines) return true;
  if (!mAborted)
    Error(line, 1, "the source expands to more than " + std::to_string(MaxProcessedLines) + " lines");
  mAborted = true;
  return false;
}

// Called for the tokens of each text that is split up and again for each token Expand handles, so
// long chains of EQUs use up the bound even if little text comes out.
bool TAssembler::ChargeTokens(std::size_t tokens, int line, int column) {
  mTokens += static_cast<std::int64_t>(tokens);
  if (mTokens <= MaxTokens) return true;
  if (!mAborted)
    Error(line, column, "the source expands to more than " + std::to_string(MaxTokens) +
                            " tokens (the assembler's bound on expansion)");
  mAborted = true;
  return false;
}

// Charged before a line or an EQU body is worked on, so one small body used many times is paid for
// at each use.
bool TAssembler::ChargeBytes(std::size_t bytes, int line, int column) {
  mExpandedBytes += static_cast<std::int64_t>(bytes);
  if (mExpandedBytes <= MaxExpandedBytes) return true;
  if (!mAborted)
    Error(line, column, "the source expands to more than " + std::to_string(MaxExpandedBytes) +
                            " bytes of text (the assembler's bound on expansion)");
  mAborted = true;
  return false;
}

// Tokenizes and charges the tokens; after the bound is passed, gives no tokens.
void TAssembler::Tokenize(const std::string& text, const std::vector<int>& columns, int fixedColumn,
                          TTokenList& tokens, int line) {
  // Tokens may already contain some from an earlier call. Only the new ones are charged, and only
  // those are taken away when the bound is passed.
  const std::size_t before = tokens.size();
  halvorn::Tokenize(text, columns, fixedColumn, tokens);
  if (!ChargeTokens(tokens.size() - before, line, before < tokens.size() ? tokens[before].mColumn : fixedColumn))
    tokens.resize(before);
}

void TAssembler::AddPendingLabel(const std::string& name, int line, int column) {
  if (mPendingLabels.size() >= MaxPendingLabels) {
    if (!mAborted)
      Error(line, column, "more than " + std::to_string(MaxPendingLabels) +
                              " labels wait for an instruction (the assembler's bound)");
    mAborted = true;
    return;
  }
  mPendingLabels.push_back({name, line, column});
}

// Finds the ROF that closes the loop whose body starts at from, skipping inner pairs: for FOR,
// ROF, ROF it goes to depth 1, back to 0 and returns the last. The search stays inside the given
// lines, so a loop opened in an EQU must close there. npos means either no ROF or a bound passed;
// the caller tells them apart by mAborted.
std::size_t TAssembler::FindRof(std::span<const TSourceLine> lines, std::size_t from) {
  int depth = 0;
  for (std::size_t i = from; i < lines.size(); ++i) {
    // An inner loop is searched again at every turn of the outer one, so the search has to be paid
    // for like reading.
    if (!Charge(1, lines[i].mLine) || !ChargeBytes(lines[i].mText.size(), lines[i].mLine, 1))
      return std::string::npos;
    TPseudo p = ps_none;
    if (!ScanForRof(lines[i].mText, p)) continue;
    if (p == ps_for) {
      ++depth;
    } else if (depth == 0) {
      return i;
    } else {
      --depth;
    }
  }
  return std::string::npos;
}

// A name given twice to the same instruction (or a pending label that an EQU took
// meanwhile) keeps its first meaning; a label written again later is caught where it
// is written (see ProcessLines).
void TAssembler::DefineLabel(const std::string& name, int address, int line, int /*column*/) {
  auto [it, inserted] = mSymbols.try_emplace(name);
  if (!inserted) return;
  it->second.mKind = sk_label;
  it->second.mAddress = address;
  it->second.mLine = line;
}

void TAssembler::DefineEqu(const std::string& name, const std::string& body, int line, int column) {
  auto [it, inserted] = mSymbols.try_emplace(name);
  if (!inserted) {
    Error(line, column, "'" + name + "' is already defined (line " + std::to_string(it->second.mLine) + ")");
    // Without this, nameless EQU lines after the refused one would be added to whichever EQU came
    // before it.
    mLastEqu = nullptr;
    return;
  }
  it->second.mKind = sk_equ;
  it->second.mBody = {body};
  it->second.mLine = line;
  mLastEqu = &it->second;
}

// Must run before the instruction is appended, while the size of the list is still that
// instruction's address.
void TAssembler::BindPendingLabels() {
  const int address = static_cast<int>(mInstructions.size());
  for (const auto& l : mPendingLabels) DefineLabel(l.mName, address, l.mLine, l.mColumn);
  mPendingLabels.clear();
}

bool TAssembler::HeaderComment(const TSourceLine& line, std::size_t semicolon) {
  const std::string& text = line.mText;
  // The keyword has to follow the semicolon directly. In '; name x' the keyword is empty and the
  // line is a plain comment.
  std::size_t k = semicolon + 1;
  std::size_t e = k;
  while (e < text.size() && IsIdentifierChar(text[e])) ++e;
  const std::string keyword = Upper(text.substr(k, e - k));
  const bool separated = e == text.size() || IsBlank(text[e]);
  // Tested before the check for a separator, so that ';redcode-94' counts as well.
  if (keyword == "REDCODE") {
    // A second ';redcode' line starts another warrior: this one ends here.
    mEnded = true;
    return true;
  }
  // Any other keyword must be followed by a blank or the end of the line; ';name: x' is just a
  // comment.
  if (!separated) return true;
  // Name and author keep trailing blanks, as pMARS does; leading ones go.
  std::size_t restAt = e;
  while (restAt < text.size() && IsBlank(text[restAt])) ++restAt;
  if (keyword == "NAME") {
    // When the line is given more than once, the last one stands.
    mResult.mName = text.substr(restAt);
  } else if (keyword == "AUTHOR") {
    mResult.mAuthor = text.substr(restAt);
  } else if (keyword == "ASSERT") {
    // Set before the expression is looked at, so a faulty assertion is not also reported as
    // missing.
    mAssertSeen = true;
    // In ';assert CORESIZE==8000' the first seven characters become blanks and CORESIZE stays at
    // column 9. Without a further ';', find gives npos, and npos minus e is still more than what
    // is left, so substr takes the rest.
    TSourceLine exprLine = line;
    // Blanks in front keep the columns; a further ';' starts a comment.
    exprLine.mText = std::string(e, ' ') + text.substr(e, text.find(';', e) - e);
    std::string subst;
    std::vector<int> columns;
    SubstituteCounters(exprLine, subst, columns);
    TTokenList raw;
    Tokenize(subst, columns, line.mFixedColumn ? line.mFixedColumn : static_cast<int>(subst.size()) + 1, raw,
             line.mLine);
    if (mAborted) return true;
    TPendingExpression a;
    a.mLine = line.mLine;
    a.mColumn = line.mFixedColumn ? line.mFixedColumn : static_cast<int>(semicolon) + 1;
    a.mEndColumn = line.mFixedColumn ? line.mFixedColumn : static_cast<int>(text.size()) + 1;
    a.mCurrentLine = static_cast<int>(mInstructions.size());
    if (raw.empty()) {
      Error(a.mLine, a.mColumn, "';assert' without an expression");
      return true;
    }
    // Counters are put in here because they are gone when the assertion is evaluated; names not
    // known yet remain as tokens for the second pass.
    if (Expand(raw, a.mTokens, true, 0, line.mLine)) mAsserts.push_back(std::move(a));
  }
  return true;
}

bool TAssembler::ExpandEquBody(const TSymbol& symbol, const TToken& at, TTokenList& out,
                               bool withCounters, int depth, int line) {
  // Depth counts the EQUs opened on the way to this one, not all those of the line, so many EQUs
  // side by side are fine.
  if (depth >= MaxEquNesting) {
    Error(line, at.mColumn, "EQU '" + at.mText + "' nested too deeply (recursive definition?)");
    return false;
  }
  // Inside an expression there is no place for a line break, so only a body of a single line can
  // be put in.
  if (symbol.mBody.size() != 1) {
    Error(line, at.mColumn, "multi-line EQU '" + at.mText + "' used inside an expression");
    return false;
  }
  if (!ChargeBytes(symbol.mBody.front().size(), line, at.mColumn)) return false;
  // The body takes on the line and column of its use, so an error inside it points at what the
  // user wrote there.
  TSourceLine bodyLine{symbol.mBody.front(), line, at.mColumn};
  std::string text;
  std::vector<int> columns;
  if (withCounters) {
    SubstituteCounters(bodyLine, text, columns);
  } else {
    text = bodyLine.mText;
  }
  TTokenList tokens;
  Tokenize(text, {}, at.mColumn, tokens, line);
  if (mAborted) return false;
  return Expand(tokens, out, withCounters, depth + 1, line);
}

// Appends to out and calls itself through ExpandEquBody until no known EQU is left. After a false
// return, out may hold part of the result and should not be used.
bool TAssembler::Expand(std::span<const TToken> in, TTokenList& out, bool withCounters, int depth, int line) {
  for (const TToken& t : in) {
    if (!ChargeTokens(1, line, t.mColumn)) return false;
    if (t.mKind == tk_identifier) {
      // Counters are looked up before symbols, so a running counter hides an EQU of the same name.
      if (const TLoopCounter* counter = withCounters ? Counter(t.mText) : nullptr) {
        TToken n = t;
        n.mKind = tk_number;
        SetNumberDigits(n, TwoDigits(counter->mValue));
        // The blank after a counter is marked as kept, so JoinNumbers does not join its digits to
        // a number that follows. Blanks after numbers written in the source do not get this mark
        // here.
        n.mBlankKept = t.mBlankAfter;
        out.push_back(std::move(n));
        continue;
      }
      auto s = mSymbols.find(t.mText);
      if (s != mSymbols.end() && s->second.mKind == sk_equ) {
        const std::size_t before = out.size();
        if (!ExpandEquBody(s->second, t, out, withCounters, depth, line)) return false;
        // The same mark goes on the last token of an EQU's body. If the body was empty, out.back()
        // would be a token from before the EQU, hence the comparison of sizes.
        if (out.size() > before && t.mBlankAfter) out.back().mBlankKept = true;
        continue;
      }
    }
    // Labels and names not defined yet pass through unchanged. That lets an EQU written further
    // down be found when the operands are expanded again in the second pass.
    out.push_back(t);
  }
  return true;
}

bool TAssembler::Evaluate(const TTokenList& tokens, std::size_t begin, std::size_t end,
                          int currentLine, int line, int endColumn, bool withCounters,
                          std::int64_t& value) {
  // The order matters: numbers can come to stand side by side only after expansion, and they must
  // be joined before the expression is evaluated. Each failure on the way is reported here or
  // below, so callers need only check the return value.
  TTokenList expanded;
  expanded.reserve(end - begin);
  if (!Expand(std::span<const TToken>(tokens).subspan(begin, end - begin), expanded, withCounters, 0, line))
    return false;
  JoinNumbers(expanded, line);
  const TSymbolResolver resolve = [&](const std::string& name, std::int64_t& v) {
    auto s = mSymbols.find(name);
    if (s != mSymbols.end() && s->second.mKind == sk_label) {
      // Addresses are relative to the instruction being assembled: a label at 2 used in
      // instruction 5 is worth -3. With currentLine 0 the result is the plain address.
      v = static_cast<std::int64_t>(s->second.mAddress) - currentLine;
      return true;
    }
    // Reached only if no label has this name, so a label called CORESIZE wins over the predefined
    // value. The predefined names must be written in upper case.
    if (name == "CURLINE") v = currentLine;
    else if (name == "CORESIZE") v = mSettings.mCoreSize;
    else if (name == "MAXPROCESSES") v = mSettings.mMaxProcesses;
    else if (name == "MAXCYCLES") v = mSettings.mMaxCycles;
    else if (name == "MAXLENGTH") v = mSettings.mMaxLength;
    else if (name == "MINDISTANCE") v = mSettings.mMinDistance;
    else if (name == "ROUNDS") v = mSettings.mRounds;
    else if (name == "PSPACESIZE") v = mSettings.mPSpaceSize;
    else if (name == "WARRIORS") v = mSettings.mWarriors;
    else if (name == "VERSION") v = 94;
    else return false;
    return true;
  };
  TExpressionError error;
  // Only the list of uses is emptied, so the warnings below concern this expression alone.
  mRegisters.mUses.clear();
  const bool ok = EvaluateExpression(expanded, 0, expanded.size(), resolve, endColumn, value, error, &mRegisters);
  // Done before the result is checked, so the hint also appears when the evaluation failed. Each
  // register is mentioned once in the whole assembly, whatever its case.
  for (const auto& use : mRegisters.mUses)
    if (mRegistersWarned.insert(Upper(use.mName)).second)
      Report(line, use.mColumn, ds_warning,
             "'" + use.mName + "' names nothing: it is pMARS's register " + Upper(use.mName) +
                 ", worth 0 unless assigned");
  if (!ok) {
    Error(line, error.mColumn, error.mMessage);
    return false;
  }
  return true;
}

// pMARS writes an operand out as text with no blank after a number and reads it back,
// so a number followed by another one is a single number made of both digit strings:
// '#-12n' inside 'n for 3' is -1201, and '1 2' is 12.
void TAssembler::JoinNumbers(TTokenList& tokens, int line) {
  // Compacts the list in place: the first kept tokens are final and kept does not overtake i. A
  // joined number stays the left neighbour, so '1 2 3' becomes 12 and then 123.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (kept > 0) {
      TToken& left = tokens[kept - 1];
      const TToken& right = tokens[i];
      if (left.mKind == tk_number && !left.mBlankKept && right.mKind == tk_number) {
        if (left.mBlankAfter || right.mBlankBefore)
          Report(line, right.mColumn, ds_warning,
                 "two numbers written apart are read as one, their digits joined, as pMARS reads them");
        SetNumberDigits(left, left.mText + right.mText);
        // The joined number now ends where the right one did, so it takes over the right one's
        // blanks for the comparison with the next token.
        left.mBlankKept = right.mBlankKept;
        left.mBlankAfter = right.mBlankAfter;
        continue;
      }
    }
    // Skipped while nothing has been joined yet, because the token would be moved onto itself.
    if (kept != i) tokens[kept] = std::move(tokens[i]);
    ++kept;
  }
  tokens.resize(kept);
}

// The first pass over a run of lines: the source, the body of a loop or the expansion of an EQU.
// The two depths count the open loops and EQUs, and the rest of the state is in members, so
// definitions made at one level are seen at the others.
void TAssembler::ProcessLines(std::span<const TSourceLine> lines, int forDepth, int equDepth) {
  std::size_t i = 0;
  while (i < lines.size() && !Stopped()) {
    const TSourceLine& line = lines[i];
    if (!Charge(1, line.mLine) || !ChargeBytes(line.mText.size(), line.mLine, 1)) return;
    mCurrentLine = line.mLine;
    // Whole-line comments may carry a header keyword.
    std::size_t firstChar = 0;
    while (firstChar < line.mText.size() && IsBlank(line.mText[firstChar])) ++firstChar;
    if (firstChar < line.mText.size() && line.mText[firstChar] == ';') {
      HeaderComment(line, firstChar);
      ++i;
      continue;
    }
    // The comment is cut off before counters are substituted, so an '&' inside it has no effect.
    // The length left also gives endColumn, where something missing at the end of the line is
    // reported.
    const TSourceLine code{line.mText.substr(0, line.mText.find(';')), line.mLine, line.mFixedColumn};
    std::string text;
    std::vector<int> columns;
    SubstituteCounters(code, text, columns);
    const int endColumn = line.mFixedColumn ? line.mFixedColumn : static_cast<int>(code.mText.size()) + 1;
    TTokenList tokens;
    Tokenize(text, columns, endColumn, tokens, line.mLine);
    if (mAborted) return;
    if (tokens.empty()) {
      ++i;
      continue;
    }

    // Labels, each with or without a colon, up to the first reserved word.
    std::vector<std::pair<std::string, int>> labels;  // name, column
    std::size_t k = 0;
    bool expandedEqu = false;
    bool ignored = false;
    while (k < tokens.size() && tokens[k].mKind == tk_identifier && !IsReserved(tokens[k].mText)) {
      auto s = mSymbols.find(tokens[k].mText);
      if (s != mSymbols.end() && s->second.mKind == sk_label) {
        // pMARS ignores the whole line, and the labels in front of it name the next instruction.
        Report(line.mLine, tokens[k].mColumn, ds_warning,
               "label '" + tokens[k].mText + "' is already defined (line " + std::to_string(s->second.mLine) +
                   "): this line is ignored, as pMARS ignores it");
        ignored = true;
        break;
      }
      // An existing EQU name directly before EQU is an attempt to define it again. It is then
      // treated as a label and DefineEqu reports it, instead of being replaced by its own body.
      const bool redefined = k + 1 < tokens.size() && tokens[k + 1].mKind == tk_identifier &&
                             PseudoNumber(tokens[k + 1].mText) == ps_equ;
      if (s != mSymbols.end() && s->second.mKind == sk_equ && !redefined) {
        // An EQU in the opcode position stands for the lines it names.
        if (equDepth >= MaxEquNesting) {
          Error(line.mLine, tokens[k].mColumn, "EQU '" + tokens[k].mText + "' nested too deeply (recursive definition?)");
          expandedEqu = true;
          break;
        }
        // The names in front must be waiting before the expansion is processed, so that they bind
        // to the first instruction it produces.
        for (const auto& [name, column] : labels)
          AddPendingLabel(name, line.mLine, column);
        const int at = tokens[k].mColumn;
        std::vector<TSourceLine> expansion;
        for (const std::string& b : s->second.mBody) expansion.push_back(TSourceLine{b, line.mLine, at});
        // What follows the name on the line continues its last line.
        const std::size_t restAt = tokens[k].mOffset + tokens[k].mText.size();
        // The offset counts in text, the line after '&' substitution. With the body 'MOV 0,' a
        // line 'step 1' is processed as 'MOV 0,  1'; the blank added below keeps the two parts
        // from running into one word.
        const std::string rest = restAt < text.size() ? text.substr(restAt) : std::string();
        expansion.back().mText += " " + rest;
        mLastEqu = nullptr;
        ProcessLines(expansion, forDepth, equDepth + 1);
        expandedEqu = true;
        break;
      }
      labels.push_back({tokens[k].mText, tokens[k].mColumn});
      ++k;
      if (k < tokens.size() && tokens[k].Is(":")) ++k;
    }
    if (expandedEqu) {
      ++i;
      continue;
    }
    if (ignored) {
      for (const auto& [name, column] : labels)
        AddPendingLabel(name, line.mLine, column);
      mLastEqu = nullptr;
      ++i;
      continue;
    }

    if (k == tokens.size()) {
      // Labels alone name the next instruction.
      for (const auto& [name, column] : labels)
        AddPendingLabel(name, line.mLine, column);
      mLastEqu = nullptr;
      ++i;
      continue;
    }

    const TToken& word = tokens[k];
    if (word.mKind != tk_identifier) {
      // An unknown word is first collected as a label. In 'MVO 0, 1' the 0 after it shows that it
      // was meant as an opcode, so the last label is the one named in the message.
      if (!labels.empty())
        Error(line.mLine, labels.back().second, "unknown opcode '" + labels.back().first + "'");
      else
        Error(line.mLine, word.mColumn, "unexpected '" + word.mText + "' at the start of a statement");
      mLastEqu = nullptr;
      ++i;
      continue;
    }

    const TPseudo pseudo = PseudoNumber(word.mText);
    // Leaves the first count labels waiting for the next instruction; the pseudo-operations that
    // make no instruction use it.
    const auto keepLabels = [&](std::size_t count) {
      for (std::size_t l = 0; l < count && l < labels.size(); ++l)
        AddPendingLabel(labels[l].first, line.mLine, labels[l].second);
    };
    // Stores what follows the pseudo-operation for the second pass, with counters already put in
    // and the present address recorded. Returns false after an error, and then the expression must
    // not be kept.
    const auto expression = [&](TPendingExpression& e) {
      e.mLine = line.mLine;
      e.mColumn = word.mColumn;
      e.mEndColumn = endColumn;
      e.mCurrentLine = static_cast<int>(mInstructions.size());
      return Expand(std::span<const TToken>(tokens).subspan(k + 1), e.mTokens, true, 0, line.mLine);
    };

    if (pseudo == ps_equ) {
      // The body is the rest of the line as written (after '&' substitution), with
      // the loop counters replaced now so that an EQU made in a loop keeps its turn's value.
      const std::size_t bodyAt = word.mOffset + word.mText.size();
      const std::string body = Trim(ReplaceCounterNames(bodyAt < text.size() ? text.substr(bodyAt) : std::string()));
      if (labels.empty()) {
        if (mLastEqu == nullptr) {
          Error(line.mLine, word.mColumn, "EQU without a name");
        } else {
          // Each nameless EQU line adds one more line to the body, and from the second on the EQU
          // can no longer be used inside an expression.
          mLastEqu->mBody.push_back(body);
        }
      } else {
        // Every name on the line gets the body. mLastEqu then points at the last one, so
        // continuation lines are added to that one only.
        for (const auto& [name, column] : labels) DefineEqu(name, body, line.mLine, column);
      }
      ++i;
      continue;
    }
    // Any other statement ends a multi-line EQU. Empty lines and comment lines do not get this
    // far, so they may stand between its parts.
    mLastEqu = nullptr;

    if (pseudo == ps_for) {
      std::string counterName;
      if (!labels.empty()) {
        // The last name before FOR is the counter; those before it are ordinary labels. In 'start
        // n for 3', start names the next instruction and n counts.
        counterName = labels.back().first;
        keepLabels(labels.size() - 1);
      }
      // Looked up before the count is evaluated, because the body has to be stepped over even when
      // the count is zero or faulty.
      const std::size_t rof = FindRof(lines, i + 1);
      if (mAborted) return;
      if (rof == std::string::npos) {
        Error(line.mLine, word.mColumn, "FOR without ROF");
        // Without a ROF there is no telling which lines belong to the loop, so nothing after it
        // can be processed sensibly.
        mAborted = true;
        return;
      }
      std::int64_t count = 0;
      TTokenList rest(tokens.begin() + static_cast<std::ptrdiff_t>(k + 1), tokens.end());
      // The count is needed at once, unlike other expressions, so it can use only names defined
      // above the loop.
      if (Evaluate(rest, 0, rest.size(), static_cast<int>(mInstructions.size()), line.mLine,
                   endColumn, true, count)) {
        if (count > MaxForCount) {
          Error(line.mLine, word.mColumn, "FOR count " + std::to_string(count) + " is larger than " +
                                              std::to_string(MaxForCount));
        } else if (forDepth >= MaxForNesting) {
          Error(line.mLine, word.mColumn, "FOR nested too deeply");
        } else {
          const std::span<const TSourceLine> bodyLines = lines.subspan(i + 1, rof - (i + 1));
          // Turns count from 1, and a count of zero or less gives none. Each turn is charged by
          // itself, since nested loops with empty bodies would otherwise run for a long time at no
          // cost. An END in the body stops the remaining turns through Stopped.
          for (std::int64_t turn = 1; turn <= count && !Stopped() && Charge(1, line.mLine); ++turn) {
            mCounters.push_back({counterName, turn});
            ProcessLines(bodyLines, forDepth + 1, equDepth);
            mCounters.pop_back();
          }
        }
      }
      // An EQU defined in the body must not be continued by a nameless one after the ROF.
      mLastEqu = nullptr;
      i = rof + 1;
      continue;
    }
    // FindRof steps over the ROF of each loop it matches, so one met here has no FOR in the same
    // run of lines.
    if (pseudo == ps_rof) {
      Error(line.mLine, word.mColumn, "ROF without FOR");
      ++i;
      continue;
    }
    if (pseudo == ps_end) {
      // With nothing more to come, these labels are bound by Run and get the address just past the
      // last instruction.
      keepLabels(labels.size());
      if (k + 1 < tokens.size()) {
        TPendingExpression e;
        if (expression(e)) mEndStart = std::move(e);
      }
      mEnded = true;
      return;
    }
    if ((pseudo == ps_org || pseudo == ps_pin) && mSettings.mIcws88) {
      Error(line.mLine, word.mColumn, "ICWS'88 has no " + Upper(word.mText));
      ++i;
      continue;
    }
    if (pseudo == ps_org) {
      keepLabels(labels.size());
      TPendingExpression e;
      if (k + 1 == tokens.size()) {
        Error(line.mLine, endColumn, "ORG without a start");
      } else if (expression(e)) {
        if (mOrg) Report(line.mLine, word.mColumn, ds_warning, "ORG given again; this one counts");
        mOrg = std::move(e);
      }
      ++i;
      continue;
    }
    if (pseudo == ps_pin) {
      keepLabels(labels.size());
      TPendingExpression e;
      if (k + 1 == tokens.size()) {
        Error(line.mLine, endColumn, "PIN without a value");
      } else if (expression(e)) {
        mPins.push_back(std::move(e));
      }
      ++i;
      continue;
    }

    // An instruction.
    TPendingInstruction instruction;
    // Not -1 here: the word is reserved, and the pseudo-operations have been dealt with above.
    instruction.mCode = OpcodeNumber(word.mText);
    instruction.mName = Upper(word.mText);
    instruction.mLine = line.mLine;
    instruction.mColumn = word.mColumn;
    instruction.mEndColumn = endColumn;
    // From here p is the index of the first token that belongs to the operands; a valid modifier
    // moves it on by two, past the dot and the name.
    std::size_t p = k + 1;
    bool bad = false;
    if (mSettings.mIcws88 && !Icws88Opcode(instruction.mName)) {
      Error(line.mLine, word.mColumn, "ICWS'88 has no opcode " + instruction.mName);
      bad = true;
    }
    if (p < tokens.size() && tokens[p].Is(".") && mSettings.mIcws88) {
      Error(line.mLine, tokens[p].mColumn, "ICWS'88 has no modifiers");
      bad = true;
    } else if (p < tokens.size() && tokens[p].Is(".")) {
      if (p + 1 < tokens.size() && tokens[p + 1].mKind == tk_identifier &&
          ModifierNumber(tokens[p + 1].mText) >= 0) {
        instruction.mModifier = ModifierNumber(tokens[p + 1].mText);
        p += 2;
      } else {
        Error(line.mLine, tokens[p].mColumn,
              "unknown modifier '." + (p + 1 < tokens.size() ? tokens[p + 1].mText : std::string()) + "'");
        bad = true;
      }
    }
    const int address = static_cast<int>(mInstructions.size());
    // Binding comes before the instruction is appended, so waiting labels and those of this line
    // all get its own address.
    BindPendingLabels();
    for (const auto& [name, column] : labels) DefineLabel(name, address, line.mLine, column);
    // Address is also the number of instructions so far. With MAXLENGTH 100 the addresses 0 to 99
    // fit and the next instruction ends the assembly.
    if (address >= mSettings.mMaxLength) {
      Error(line.mLine, word.mColumn, "more than MAXLENGTH (" + std::to_string(mSettings.mMaxLength) +
                                          ") instructions");
      mTooLong = true;
      mAborted = true;
      return;
    }
    if (!bad) {
      instruction.mOperands.reserve(tokens.size() - p);
      // Counters must be replaced now, while the loop is running. EQUs known so far go in as well;
      // later ones are left for AssembleInstruction.
      if (!Expand(std::span<const TToken>(tokens).subspan(p), instruction.mOperands, true, 0, line.mLine)) bad = true;
    }
    // A faulty instruction still takes its place in the list, so labels after it keep their
    // addresses and do not cause errors of their own.
    if (bad) instruction.mCode = -1;
    mInstructions.push_back(std::move(instruction));
    ++i;
  }
}

// Picks the modifier for an instruction written without one, from the opcode and both modes. An
// immediate A operand is tested first: MOV #1, 2 gets AB, MOV 1, #2 gets B and MOV 1, 2 gets I.
// ADD and its kind differ only in the last case, where they get F.
std::uint8_t DefaultModifierImpl(int code, int modeA, int modeB) {
  switch (code) {
    case op_dat:
    case op_nop:
      return mod_f;
    case op_mov:
    case op_seq:
    case op_sne:
      if (modeA == am_immediate) return mod_ab;
      if (modeB == am_immediate) return mod_b;
      return mod_i;
    case op_add:
    case op_sub:
    case op_mul:
    case op_div:
    case op_mod:
      if (modeA == am_immediate) return mod_ab;
      if (modeB == am_immediate) return mod_b;
      return mod_f;
    case op_slt:
    case op_ldp:
    case op_stp:
      return modeA == am_immediate ? mod_ab : mod_b;
    default:
      return mod_b;
  }
}

void TAssembler::AssembleInstruction(const TPendingInstruction& pending, int index) {
  // Its error was reported in the first pass.
  if (pending.mCode < 0) return;
  mCurrentLine = pending.mLine;
  // EQUs defined after the line were not known in the first pass.
  TTokenList tokens;
  tokens.reserve(pending.mOperands.size());
  // Expanded again without counters, which have been replaced already, and before the split at
  // commas, since an EQU may contain a comma and so supply both operands.
  if (!Expand(pending.mOperands, tokens, false, 0, pending.mLine)) return;

  struct TOperand {
    int mMode = am_direct;
    std::int64_t mValue = 0;
    int mColumn = 0;  // of the operand; 0 for one the source does not write
  };
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  std::size_t start = 0;
  // Runs one step past the last token to close the final range. 'a, b' is three tokens and gives
  // the ranges 0 to 1 and 2 to 3, ends not included.
  for (std::size_t t = 0; t <= tokens.size(); ++t) {
    if (t == tokens.size() || tokens[t].Is(",")) {
      ranges.push_back({start, t});
      start = t + 1;
    }
  }
  const std::string_view opName = InstructionCodeName[pending.mCode];
  if (tokens.empty()) {
    Error(pending.mLine, pending.mEndColumn, "missing operand: " + std::string(opName) + " needs an operand");
    return;
  }
  if (ranges.size() > 2) {
    // The end of the second range is the second comma, and that is where the message points.
    Error(pending.mLine, tokens[ranges[1].second].mColumn, "too many operands");
    return;
  }
  std::vector<TOperand> operands;
  bool ok = true;
  for (const auto& [b, e] : ranges) {
    TOperand o;
    std::size_t from = b;
    const int where = b < tokens.size() ? tokens[b].mColumn : pending.mEndColumn;
    o.mColumn = where;
    if (from < e && ModeNumber(tokens[from]) >= 0) {
      o.mMode = ModeNumber(tokens[from]);
      ++from;
    }
    // Nothing is left after the mode, as in '#' alone, or there is nothing between two commas. The
    // loop goes on, so a fault in the other operand is reported in the same run.
    if (from == e) {
      Error(pending.mLine, from < tokens.size() ? tokens[from].mColumn : where, "missing operand value");
      ok = false;
      continue;
    }
    const int endColumn = e < tokens.size() ? tokens[e].mColumn : pending.mEndColumn;
    // The index of this instruction is passed as the current line, which makes labels relative to
    // it.
    if (!Evaluate(tokens, from, e, index, pending.mLine, endColumn, false, o.mValue)) ok = false;
    operands.push_back(o);
  }
  if (!ok) return;

  TOperand a, b;
  // A lone operand of DAT is its B value, with A set to immediate 0. For JMP, SPL and NOP it is A,
  // and B stays direct 0. All other opcodes need both.
  if (operands.size() == 1) {
    switch (pending.mCode) {
      case op_dat:
        a.mMode = am_immediate;
        b = operands[0];
        break;
      case op_jmp:
      case op_spl:
      case op_nop:
        a = operands[0];
        break;
      default:
        Error(pending.mLine, pending.mEndColumn, "incomplete operand: " + std::string(opName) + " needs two operands");
        return;
    }
  } else {
    a = operands[0];
    b = operands[1];
  }
  if (mSettings.mIcws88 && !Icws88Allows(pending, a.mMode, a.mColumn, b.mMode, b.mColumn)) return;
  AssembledInstruction out;
  out.mCode = static_cast<std::uint8_t>(pending.mCode);
  out.mAddressingModeA = static_cast<std::uint8_t>(a.mMode);
  out.mAddressingModeB = static_cast<std::uint8_t>(b.mMode);
  out.mModifier = pending.mModifier >= 0 ? static_cast<std::uint8_t>(pending.mModifier)
                                         : DefaultModifierImpl(pending.mCode, a.mMode, b.mMode);
  // A value beyond 32 bits keeps its meaning in this core only.
  const auto narrow = [&](std::int64_t v) {
    // Values that fit are stored as they are, negative or larger than the core. Others are reduced
    // to 0 up to the core size less one: with a core of 8000, 3000000001 becomes 1 and -3000000001
    // becomes 7999.
    if (v >= INT32_MIN && v <= INT32_MAX) return static_cast<std::int32_t>(v);
    std::int64_t r = v % mSettings.mCoreSize;
    if (r < 0) r += mSettings.mCoreSize;
    return static_cast<std::int32_t>(r);
  };
  out.mValueA = narrow(a.mValue);
  out.mValueB = narrow(b.mValue);
  mResult.mInstructions[static_cast<std::size_t>(index)] = out;
  // Both spellings have the same code in the result, so the places where CMP was written are
  // listed separately.
  if (pending.mName == "CMP") mResult.mWrittenCmp.push_back(static_cast<std::size_t>(index));
}

// The operand forms ICWS'88 allows, as pMARS -8 checks them: four modes, and per
// opcode the modes its operands may take.
bool TAssembler::Icws88Allows(const TPendingInstruction& pending, int modeA, int columnA, int modeB,
                              int columnB) {
  const int line = pending.mLine;
  bool ok = true;
  for (const auto& [mode, column] : {std::pair{modeA, columnA}, std::pair{modeB, columnB}}) {
    if (mode != am_immediate && mode != am_direct && mode != am_b_indirect && mode != am_b_predecrement) {
      // A column of 0 means the operand was filled in rather than written, so the message points
      // at the opcode instead.
      Error(line, column ? column : pending.mColumn,
            std::string("ICWS'88 has no mode '") + AddressingModeName[mode] + "'");
      ok = false;
    }
  }
  if (!ok) return false;
  const std::string& name = pending.mName;
  const char* form = nullptr;
  // The form stays null when the modes fit. SLT has no branch here: after the test above it may
  // take any of the four modes for both operands.
  if (name == "DAT") {
    const auto fits = [](int m) { return m == am_immediate || m == am_b_predecrement; };
    if (!fits(modeA) || !fits(modeB)) form = "DAT [#<] [#<]";
  } else if (name == "MOV" || name == "ADD" || name == "SUB" || name == "CMP") {
    if (modeB == am_immediate) form = "[#$@<] [$@<]";
  } else if (name == "JMP" || name == "JMZ" || name == "JMN" || name == "DJN" || name == "SPL") {
    if (modeA == am_immediate) form = "[$@<] [#$@<]";
  }
  if (form == nullptr) return true;
  Error(line, pending.mColumn,
        "ICWS'88 does not allow these modes: " + (name == "DAT" ? std::string(form) : name + " " + form));
  return false;
}

// The start as pMARS finds it: ORG's value; END's value when it is not 0 and ORG gave
// none or 0. A start outside the warrior is kept, reduced into the core, with a warning.
int TAssembler::StartOffset() {
  const auto value = [&](const TPendingExpression& e, std::int64_t& v) {
    return Evaluate(e.mTokens, 0, e.mTokens.size(), 0, e.mLine, e.mEndColumn, false, v);
  };
  const auto reduced = [&](std::int64_t v) {
    const std::int64_t r = v % mSettings.mCoreSize;
    return r < 0 ? r + mSettings.mCoreSize : r;
  };
  std::int64_t start = 0, given = 0;
  const TPendingExpression* from = nullptr;
  if (mOrg) {
    // The error is already reported and will empty the result, so the value returned does not
    // matter.
    if (!value(*mOrg, given)) return 0;
    start = reduced(given);
    from = &*mOrg;
  }
  if (mEndStart) {
    std::int64_t v = 0;
    if (!value(*mEndStart, v)) return 0;
    // ORG is compared after reduction and END before it. In a core of 8000, ORG 8000 gives 0 and
    // so leaves the choice to END.
    if (v != 0 && start != 0) {
      Report(mEndStart->mLine, mEndStart->mColumn, ds_warning, "both ORG and END give a start; ORG is used");
    } else if (v != 0) {
      given = v;
      start = reduced(v);
      from = &*mEndStart;
    }
  }
  const std::int64_t size = static_cast<std::int64_t>(mInstructions.size());
  // Valid starts run from 0 to size less one. The message shows the value as given, not the
  // reduced one, so the user can recognise it.
  if (from != nullptr && start >= size && size > 0)
    Report(from->mLine, from->mColumn, ds_warning,
           "start " + std::to_string(given) + " lies outside the warrior; the first process starts there all the same");
  return static_cast<int>(start);
}

// Writes the lowest byte first whatever the machine's own order: 258 in two bytes is 2, then 1.
void PutLE(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string AssemblerDiagnostic::Text() const {
  return mFile + ":" + std::to_string(mLine) + ":" + std::to_string(mColumn) + ": " +
         (mSeverity == ds_error ? "error: " : "warning: ") + mMessage;
}

bool AssembleResult::HasErrors() const {
  return std::any_of(mDiagnostics.begin(), mDiagnostics.end(),
                     [](const AssemblerDiagnostic& d) { return d.mSeverity == ds_error; });
}

std::string AssembleResult::DiagnosticsText() const {
  std::string text;
  for (const auto& d : mDiagnostics) text += d.Text() + "\n";
  return text;
}

AssembleResult Assemble(const std::string& source, const std::string& fileName,
                        const AssemblerSettings& settings) {
  AssemblerSettings s = settings;
  // The core size is a divisor wherever values are reduced, so it must not be 0. Limits are
  // applied to a copy; the caller's settings stay as they are.
  if (s.mCoreSize < 1) s.mCoreSize = 1;
  if (s.mMaxLength < 0) s.mMaxLength = 0;
  // Kept in an optional so that it outlives the try block: its current line is still needed in the
  // handlers, and after that it can be destroyed early.
  std::optional<TAssembler> assembler(std::in_place, fileName, s);
  int line = 1;
  try {
    return assembler->Run(source);
  } catch (const std::bad_alloc&) {
    line = assembler->CurrentLine();
  } catch (const std::length_error&) {
    line = assembler->CurrentLine();
  }
  assembler.reset();  // gives its memory back before the result is made
  AssembleResult result;
  result.mOutOfMemory = true;
  result.mDiagnostics.push_back({fileName, line, 1, ds_error, "out of memory while assembling"});
  return result;
}

std::uint8_t DefaultModifier(std::uint8_t code, std::uint8_t modeA, std::uint8_t modeB) {
  return DefaultModifierImpl(code, modeA, modeB);
}

// Writes the result as Redcode again, with the start as an ORG line and modes and modifiers
// spelled out. After errors there are no instructions, and only the header, ORG and END remain.
std::string LoadFileText(const AssembleResult& result) {
  std::string text = ";redcode-94\n;name " + result.mName + "\n;author " + result.mAuthor + "\n";
  text += "ORG " + std::to_string(result.mStart) + "\n";
  char line[128];
  for (const auto& i : result.mInstructions) {
    // Numbers outside the name tables are printed as question marks instead of being used as an
    // index.
    std::string op = i.mCode < InstructionCodeCountDefined ? InstructionCodeName[i.mCode] : "???";
    std::string mod = i.mModifier < ModifierCountDefined ? ModifierName[i.mModifier] : ".? ";
    std::snprintf(line, sizeof line, "       %s%s %s%6ld, %s%6ld\n", op.c_str(), mod.c_str(),
                  i.mAddressingModeA < 8 ? AddressingModeName[i.mAddressingModeA] : "?",
                  static_cast<long>(i.mValueA),
                  i.mAddressingModeB < 8 ? AddressingModeName[i.mAddressingModeB] : "?",
                  static_cast<long>(i.mValueB));
    text += line;
  }
  text += "END\n";
  return text;
}

// One number per instruction, in order. Instructions from a loop or an EQU repeat the source line
// they came from, so numbers can recur or go back.
std::string InstructionLinesText(const AssembleResult& result) {
  std::string text;
  for (const int line : result.mInstructionLines) text += std::to_string(line) + "\n";
  return text;
}

// Layout: name and author, each as a two-byte length and its bytes, then start and count in four
// bytes each, then twelve bytes per instruction. With the name 'Imp', the author 'A' and one
// instruction that makes 5 + 3 + 8 + 12 = 28 bytes.
std::string BinaryImage(const AssembleResult& result) {
  std::string out;
  const auto text = [&](const std::string& s) {
    // Longer texts are cut so that the length also fits a signed 16-bit number.
    const std::size_t n = std::min<std::size_t>(s.size(), 32767);
    PutLE(out, n, 2);
    out.append(s, 0, n);
  };
  text(result.mName);
  text(result.mAuthor);
  PutLE(out, static_cast<std::uint32_t>(result.mStart), 4);
  PutLE(out, static_cast<std::uint32_t>(result.mInstructions.size()), 4);
  for (const auto& i : result.mInstructions) {
    out += static_cast<char>(i.mCode);
    out += static_cast<char>(i.mModifier);
    out += static_cast<char>(i.mAddressingModeA);
    out += static_cast<char>(i.mAddressingModeB);
    // The cast keeps the bit pattern of a negative value, so -1 is written as four bytes of 255.
    PutLE(out, static_cast<std::uint32_t>(i.mValueA), 4);
    PutLE(out, static_cast<std::uint32_t>(i.mValueB), 4);
  }
  return out;
}

}  // namespace halvorn
