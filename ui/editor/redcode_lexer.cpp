/*
 * Cuts Redcode lines into tokens and hands their styles to Scintilla. styleText moves the asked
 * range back to a line start, reads its bytes and passes them line by line to TokenizeRedcodeLine,
 * which keeps no state from one line to the next. The tokens come back in rising order without
 * overlap, and styleText fills the gaps between them with the default style. Positions and lengths
 * are bytes throughout, as Scintilla counts them.
 */
#include "ui/editor/redcode_lexer.h"

#include <Qsci/qsciscintilla.h>

#include <QByteArray>
#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "ui/editor/editor_font.h"

namespace halvorn {

namespace {

bool EqualsIgnoringCase(std::string_view ParaA, std::string_view ParaB) {
  return ParaA.size() == ParaB.size() &&
         std::equal(ParaA.begin(), ParaA.end(), ParaB.begin(), [](char a, char b) {
           return std::toupper(static_cast<unsigned char>(a)) ==
                  std::toupper(static_cast<unsigned char>(b));
         });
}

// Compares the whole word, so an empty word or a mere prefix matches nothing.
template <std::size_t N>
bool IsOneOf(std::string_view ParaWord, const std::array<const char*, N>& ParaWords) {
  return std::any_of(ParaWords.begin(), ParaWords.end(),
                     [&](const char* word) { return EqualsIgnoringCase(ParaWord, word); });
}

// The array sizes here and below must equal the number of words: a missing one would leave a null
// pointer, which IsOneOf cannot turn into a string_view.
const std::array<const char*, 19> Opcodes = {"DAT", "MOV", "ADD", "SUB", "MUL", "DIV", "MOD",
                                             "JMP", "JMZ", "JMN", "DJN", "SPL", "SLT", "SEQ",
                                             "SNE", "NOP", "LDP", "STP", "CMP"};
const std::array<const char*, 27> Modifiers = {
    "A",  "B",  "AB", "BA", "F",  "X",  "I",  "C",  "CA", "CB", "AC", "BC", "M",  "MA",
    "MB", "AM", "BM", "Y",  "YA", "YB", "AY", "BY", "Z",  "ZA", "ZB", "AZ", "BZ"};
const std::array<const char*, 6> Directives = {"EQU", "ORG", "END", "FOR", "ROF", "PIN"};
const std::array<const char*, 10> Constants = {"CORESIZE",   "MAXPROCESSES", "MAXCYCLES",
                                               "MAXLENGTH",  "MINDISTANCE",  "ROUNDS",
                                               "PSPACESIZE", "WARRIORS",     "VERSION",
                                               "CURLINE"};
const std::array<const char*, 10> HeaderWords = {"redcode", "name", "author", "assert",
                                                 "strategy", "date", "version", "kill",
                                                 "password", "url"};

// The casts matter: isalpha and isalnum are undefined for the negative values that bytes from 0x80
// have where char is signed.
bool IsWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsWordPart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
// '*', '<' and '>' are operators as well; the tokenizer tells the two uses apart by their place in
// the operand.
bool IsModeSymbol(char c) { return std::string_view("#$@<>*{}").find(c) != std::string_view::npos; }

bool IsHeaderComment(std::string_view ParaComment) {
  // ParaComment starts after the ';'; ";redcode-94" counts as ";redcode".
  std::size_t end = 0;
  // The word ends at the first byte that is not a letter: "name Imp" yields "name", while " name"
  // with a leading blank yields nothing and stays a plain comment.
  while (end < ParaComment.size() && std::isalpha(static_cast<unsigned char>(ParaComment[end])))
    ++end;
  return end > 0 && IsOneOf(ParaComment.substr(0, end), HeaderWords);
}

}  // namespace

// One pass from left to right. "MOV.I #0, 1" gives opcode (0,3), modifier (3,2), mode (6,1),
// number (7,1), operator (8,1) and number (10,1), as start and length; the blanks get no token.
std::vector<TRedcodeToken> TokenizeRedcodeLine(std::string_view ParaLine) {
  std::vector<TRedcodeToken> tokens;
  const int length = static_cast<int>(ParaLine.size());
  bool onlyBlanksSoFar = true;
  bool afterOpcode = false;     // operands follow
  bool operandStart = false;    // the next token begins an operand
  int i = 0;
  const auto add = [&](int start, int count, TRedcodeStyle style) {
    tokens.push_back({start, count, style});
  };
  while (i < length) {
    const char c = ParaLine[static_cast<std::size_t>(i)];
    // Blanks leave operandStart as it is, so the mode symbol is still found after them. CR counts
    // as a blank because styleText cuts lines at LF only.
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // A comment takes the rest of the line. It is a header only when nothing but blanks precede
    // it: in "MOV 0, 1 ;name x" it is a plain comment.
    if (c == ';') {
      const bool header = onlyBlanksSoFar && IsHeaderComment(ParaLine.substr(static_cast<std::size_t>(i) + 1));
      add(i, length - i, header ? rs_header_comment : rs_comment);
      break;
    }
    onlyBlanksSoFar = false;
    const int start = i;
    if (IsWordStart(c)) {
      while (i < length && IsWordPart(ParaLine[static_cast<std::size_t>(i)])) ++i;
      const std::string_view word = ParaLine.substr(static_cast<std::size_t>(start),
                                                    static_cast<std::size_t>(i - start));
      // Only the first opcode name on a line counts as one. In "loop MOV 0, 1" the word before it
      // becomes a label and MOV is still recognized; a second opcode name would be a label.
      if (!afterOpcode && IsOneOf(word, Opcodes)) {
        add(start, i - start, rs_opcode);
        afterOpcode = true;
        operandStart = true;
        // A modifier follows the opcode directly: ".AB".
        if (i + 1 < length && ParaLine[static_cast<std::size_t>(i)] == '.') {
          int end = i + 1;
          while (end < length && std::isalpha(static_cast<unsigned char>(ParaLine[static_cast<std::size_t>(end)])))
            ++end;
          const std::string_view modifier = ParaLine.substr(static_cast<std::size_t>(i) + 1,
                                                            static_cast<std::size_t>(end - i - 1));
          // With an unknown modifier i stays on the dot. In "MOV.Q" the dot then gets no token and
          // Q is read as a label.
          if (IsOneOf(modifier, Modifiers)) {
            add(i, end - i, rs_modifier);
            i = end;
          }
        }
        continue;
      }
      // Directives are recognized anywhere on the line, also after a label. No mode symbol is
      // expected right after one, but a comma later on the line allows it again.
      if (IsOneOf(word, Directives)) {
        add(start, i - start, rs_directive);
        afterOpcode = true;
        operandStart = false;
        continue;
      }
      // A name uses up the operand's start, so the '*' in "MOV a*2, b" is an operator.
      add(start, i - start, IsOneOf(word, Constants) ? rs_constant : rs_label);
      operandStart = false;
      continue;
    }
    // Letters that follow a digit belong to the number: "12ab" is one token.
    if (std::isdigit(static_cast<unsigned char>(c))) {
      while (i < length && std::isalnum(static_cast<unsigned char>(ParaLine[static_cast<std::size_t>(i)]))) ++i;
      add(start, i - start, rs_number);
      operandStart = false;
      continue;
    }
    ++i;
    // Must come before the operator test, as some symbols are in both sets: in "MOV *5, 2*3" the
    // first '*' is a mode, the second an operator.
    if (operandStart && IsModeSymbol(c)) {
      add(start, 1, rs_mode);
      operandStart = false;
      continue;
    }
    // A comma opens the next operand only after an opcode or directive.
    if (c == ',') operandStart = afterOpcode;
    // Other characters, such as a '.' or a '#' inside an operand, get no token and show in the
    // default style.
    if (std::string_view("+-*/%()!=<>&|,").find(c) != std::string_view::npos)
      add(start, 1, rs_operator);
  }
  return tokens;
}

TRedcodeLexer::TRedcodeLexer(QObject* ParaParent) : QsciLexerCustom(ParaParent) {
  setDefaultFont(EditorFont());
  // Each style gets its own font, since bold and italic differ between them. A style added to the
  // enum before rs_style_count is covered by this loop.
  for (int style = 0; style < rs_style_count; ++style) setFont(defaultFont(style), style);
}

const char* TRedcodeLexer::language() const { return "Redcode"; }

// QScintilla takes an empty description to mean that the style does not exist, so a new style
// needs a name here for its colour and font to be applied.
QString TRedcodeLexer::description(int ParaStyle) const {
  switch (ParaStyle) {
    case rs_default: return QStringLiteral("Default");
    case rs_comment: return QStringLiteral("Comment");
    case rs_header_comment: return QStringLiteral("Header comment");
    case rs_opcode: return QStringLiteral("Opcode");
    case rs_modifier: return QStringLiteral("Modifier");
    case rs_mode: return QStringLiteral("Addressing mode");
    case rs_label: return QStringLiteral("Label");
    case rs_number: return QStringLiteral("Number");
    case rs_directive: return QStringLiteral("Directive");
    case rs_operator: return QStringLiteral("Operator");
    case rs_constant: return QStringLiteral("Predefined constant");
    default: return QString();
  }
}

QColor TRedcodeLexer::defaultColor(int ParaStyle) const {
  switch (ParaStyle) {
    case rs_comment: return QColor(0x00, 0x80, 0x00);
    case rs_header_comment: return QColor(0x00, 0x70, 0x90);
    case rs_opcode: return QColor(0x00, 0x00, 0xA0);
    case rs_modifier: return QColor(0x80, 0x00, 0x80);
    case rs_mode: return QColor(0xB0, 0x30, 0x00);
    case rs_label: return QColor(0x50, 0x40, 0x00);
    case rs_number: return QColor(0xA0, 0x00, 0x50);
    case rs_directive: return QColor(0x00, 0x60, 0xC0);
    case rs_operator: return QColor(0x50, 0x50, 0x50);
    case rs_constant: return QColor(0x80, 0x60, 0x00);
    default: return QColor(Qt::black);
  }
}

QFont TRedcodeLexer::defaultFont(int ParaStyle) const {
  QFont font = EditorFont();
  if (ParaStyle == rs_opcode || ParaStyle == rs_directive || ParaStyle == rs_header_comment)
    font.setBold(true);
  // Header comments stay upright; they are bold instead.
  if (ParaStyle == rs_comment) font.setItalic(true);
  return font;
}

void TRedcodeLexer::styleText(int ParaStart, int ParaEnd) {
  QsciScintilla* pane = editor();
  // The lexer has no editor until it is set on a pane.
  if (pane == nullptr || ParaEnd <= ParaStart) return;
  // Redcode has no construct spanning lines: restyle whole lines.
  const long firstLine = pane->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, ParaStart);
  // Tokenizing from the middle of a line would take an operand for a label or miss an opcode, so
  // start may lie before ParaStart. With a line start at 10, ParaStart 12 and ParaEnd 20, ten
  // bytes are read.
  const int start = static_cast<int>(
      pane->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, firstLine));
  // Room for the terminating NUL that Scintilla writes.
  QByteArray bytes(ParaEnd - start + 1, '\0');
  pane->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, start, ParaEnd, bytes.data());
  bytes.chop(1);

  // Each setStyling call goes on where the last one ended, so the lengths passed below must add up
  // to the bytes read, or later colours would shift.
  startStyling(start);
  int lineStart = 0;
  while (lineStart < bytes.size()) {
    int lineEnd = static_cast<int>(bytes.indexOf('\n', lineStart));
    // The last line of the range may have no LF; it then ends with the bytes.
    if (lineEnd < 0) lineEnd = static_cast<int>(bytes.size());
    const std::string_view line(bytes.constData() + lineStart, static_cast<std::size_t>(lineEnd - lineStart));
    int styled = 0;
    for (const TRedcodeToken& token : TokenizeRedcodeLine(line)) {
      // The gap before this token: blanks and characters without a style.
      if (token.mStart > styled) setStyling(token.mStart - styled, rs_default);
      setStyling(token.mLength, token.mStyle);
      styled = token.mStart + token.mLength;
    }
    // The rest of the line and its line end.
    const int rest = std::min(lineEnd + 1, static_cast<int>(bytes.size())) - lineStart - styled;
    // "DAT 0" with its LF has tokens up to 5, so min(6, 6) - 0 - 5 = 1 byte is left, the LF.
    // Without an LF at the end nothing is left.
    if (rest > 0) setStyling(rest, rs_default);
    lineStart = lineEnd + 1;
  }
}

}  // namespace halvorn
