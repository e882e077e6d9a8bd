// The Redcode rules the assembler follows (pMARS's reading of the dialect plus the
// extended modifiers) and the diagnostics it gives, one small source per case.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/command_line.h"
#include "engine/instruction.h"

namespace halvorn {
namespace {

// Turns a case's flags into settings by running the command-line parser on a made-up argument
// list, so a case with flags tests the option parsing along with the assembler. An empty string
// leaves just the two fixed arguments, and the settings are then whatever the parser gives when no
// option is named.
AssemblerSettings SettingsFromFlags(const std::string& flags) {
  std::vector<std::string> args{"pmarsw95", "t.red"};
  std::istringstream in(flags);
  // Splits on blanks, so a flag and its value become separate arguments: "-s 800 -p 64" adds four.
  // There is no quoting, so a value holding a blank cannot be written in a case.
  for (std::string f; in >> f;) args.push_back(f);
  // The pointers borrow the strings' own buffers, so they are taken after args has stopped
  // growing. A later push_back could move the strings and leave these pointers dangling.
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  AssemblerCommandLine options;
  std::string error;
  // A fatal ASSERT needs a void function, and this one returns a value, so a parse failure is
  // recorded here and the caller goes on with whatever settings the parser left.
  EXPECT_TRUE(ParseAssemblerCommandLine(static_cast<int>(argv.size()), argv.data(), options, error)) << error;
  return options.mSettings;
}

// Cuts trailing blanks from a table name so that padding does not reach the rendered text or a
// generated source. The empty check comes first because back() on an empty string is undefined.
// The pointer must not be null.
std::string Trimmed(const char* name) {
  std::string s = name;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// "OPCODE.MOD mA, mB" per instruction, values as assembled (not reduced).
std::string Render(const AssembleResult& r) {
  std::string text;
  for (const auto& i : r.mInstructions) {
    // The line feed goes before each instruction but the first, so expected texts have no line
    // feed at the end, and a result without instructions renders as an empty string.
    if (!text.empty()) text += "\n";
    // The mode character is written even when the source left it out, and the number is printed
    // with its sign. "jmp a" one instruction after label a therefore reads "JMP.B $-1, $0", not
    // $7999. The modifier name brings its own dot.
    text += std::string(InstructionCodeName[i.mCode]) + Trimmed(ModifierName[i.mModifier]) + " " +
            AddressingModeName[i.mAddressingModeA] + std::to_string(i.mValueA) + ", " +
            AddressingModeName[i.mAddressingModeB] + std::to_string(i.mValueB);
  }
  return text;
}

// One source that must assemble without errors, with the code and start it must give. Warnings are
// not looked at here: many of these sources have no ;assert line, which is a warning and not an
// error.
struct RuleCase {
  // Shown beside the parameter when a case fails. It is not part of the test's name, so it may
  // hold blanks and punctuation and need not be unique.
  const char* mWhat;
  const char* mSource;
  const char* mExpected;  // rendered instructions
  // Index of the first instruction to run, counted from 0. With "s" on the second of three
  // instructions, "end s+1" gives 1 + 1 = 2.
  int mStart;
  // Blank-separated flags for SettingsFromFlags. They matter where a source reads the settings:
  // with "-l 4", a FOR after one instruction sees MAXLENGTH-CURLINE = 4 - 1 and makes three turns.
  // With "-s 800 -l 20" and neither size given, the case expects MINDISTANCE 20, the length, and
  // PSPACESIZE 50, which is 800 / 16.
  const char* mFlags;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints. Without it a failing case would be shown as the raw bytes of the struct, mostly
// pointers.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.mWhat; }

// Holds no state: it ties the parameter type to the suite name that TEST_P and the instantiation
// below both use.
class RuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleTest, Assembles) {
  const RuleCase& c = GetParam();
  const AssembleResult r = Assemble(c.mSource, "t.red", SettingsFromFlags(c.mFlags));
  // Stops the case here, because a result with errors carries no instructions and the comparisons
  // below would add nothing but noise. The diagnostics go into the failure message.
  ASSERT_FALSE(r.HasErrors()) << r.DiagnosticsText();
  EXPECT_EQ(Render(r), c.mExpected);
  EXPECT_EQ(r.mStart, c.mStart);
}

// Examples worth tracing. In "i for 3", lab&i makes lab01, lab02 and lab03; lab02 is instruction
// 1, so the three references to it are 1, 0 and -1. Written straight after digits, the counter
// joins them: 7n+3 in turn 1 is 701+3 = 704. In the overflow case, 9223372036854775807+1 wraps to
// -9223372036854775808, which reduced modulo 8000 is 192, while 9000 and -8001 fit in 32 bits and
// stay as written. The byte-order mark is a literal of its own because the following "a" would
// otherwise be read as another hex digit.
const RuleCase RuleCases[] = {
    {"comments", "; whole line\n  mov 0, 1 ; after code\n", "MOV.I $0, $1", 0, ""},
    {"text before ;redcode is ignored", "From: someone\nSubject: my warrior (((\n;redcode-94\n mov 0, 1\n",
     "MOV.I $0, $1", 0, ""},
    {"labels with and without colon, several on a line",
     "a: b c mov a, b\n   jmp c\n", "MOV.I $0, $0\nJMP.B $-1, $0", 0, ""},
    {"labels on lines of their own bind to the next instruction",
     "x\ny:\n  dat x, y\nz\n", "DAT.F $0, $0", 0, ""},
    {"a label after the last instruction is the end",
     "  dat 0, last\nlast\n", "DAT.F $0, $1", 0, ""},
    {"opcodes in any letter case, CMP as SEQ",
     "dAt.a 1,2\nMov.a 1,2\nadd.a 1,2\nSUB.a 1,2\nmul.a 1,2\ndiv.a 1,2\nmod.a 1,2\njmp.a 1,2\n"
     "jmz.a 1,2\njmn.a 1,2\ndjn.a 1,2\nspl.a 1,2\nslt.a 1,2\nseq.a 1,2\nsne.a 1,2\nnop.a 1,2\n"
     "ldp.a 1,2\nstp.a 1,2\ncmp.a 1,2\n",
     "DAT.A $1, $2\nMOV.A $1, $2\nADD.A $1, $2\nSUB.A $1, $2\nMUL.A $1, $2\nDIV.A $1, $2\n"
     "MOD.A $1, $2\nJMP.A $1, $2\nJMZ.A $1, $2\nJMN.A $1, $2\nDJN.A $1, $2\nSPL.A $1, $2\n"
     "SLT.A $1, $2\nSEQ.A $1, $2\nSNE.A $1, $2\nNOP.A $1, $2\nLDP.A $1, $2\nSTP.A $1, $2\nSEQ.A $1, $2",
     0, ""},
    {"the eight modes, $ when none is written",
     "mov #1, $2\nmov @1, <2\nmov >1, *2\nmov {1, }2\nmov 1, 2\n",
     "MOV.AB #1, $2\nMOV.I @1, <2\nMOV.I >1, *2\nMOV.I {1, }2\nMOV.I $1, $2", 0, ""},
    {"default modifiers of MOV SEQ SNE CMP",
     "mov #1, 2\nmov #1, #2\nmov 1, #2\nmov 1, 2\nseq #1, 2\nsne 1, #2\ncmp 1, 2\n",
     "MOV.AB #1, $2\nMOV.AB #1, #2\nMOV.B $1, #2\nMOV.I $1, $2\nSEQ.AB #1, $2\nSNE.B $1, #2\nSEQ.I $1, $2",
     0, ""},
    {"default modifiers of ADD SUB MUL DIV MOD",
     "add #1, 2\nsub 1, #2\nmul 1, 2\ndiv #1, #2\nmod @1, <2\n",
     "ADD.AB #1, $2\nSUB.B $1, #2\nMUL.F $1, $2\nDIV.AB #1, #2\nMOD.F @1, <2", 0, ""},
    {"default modifiers of SLT LDP STP",
     "slt #1, 2\nslt 1, #2\nldp 1, 2\nstp #1, #2\n",
     "SLT.AB #1, $2\nSLT.B $1, #2\nLDP.B $1, $2\nSTP.AB #1, #2", 0, ""},
    {"default modifiers of jumps, DAT and NOP",
     "jmp #1, #2\njmz 1, 2\njmn 1, #2\ndjn #1, 2\nspl 1, 2\ndat 1, 2\nnop #1, #2\n",
     "JMP.B #1, #2\nJMZ.B $1, $2\nJMN.B $1, #2\nDJN.B #1, $2\nSPL.B $1, $2\nDAT.F $1, $2\nNOP.F #1, #2",
     0, ""},
    {"one-operand DAT puts the operand in B",
     "dat 5\ndat #5\ndat <3\n", "DAT.F #0, $5\nDAT.F #0, #5\nDAT.F #0, <3", 0, ""},
    {"one-operand JMP SPL NOP put the operand in A",
     "jmp 2\nspl @1\nnop #3\n", "JMP.B $2, $0\nSPL.B @1, $0\nNOP.F #3, $0", 0, ""},
    {"operator precedence and parentheses",
     "dat 1+2*3, (1+2)*3\ndat 1700-(80+15)*4-1, 10-2-3\n", "DAT.F $7, $9\nDAT.F $1319, $5", 0, ""},
    {"C truncating division and remainder",
     "dat -7/2, -7%3\ndat 7%-3, 7/-2\n", "DAT.F $-3, $-1\nDAT.F $1, $-3", 0, ""},
    {"comparisons, negation and logic give 0 or 1",
     "dat 3>2, 2>=3\ndat 1==1, 1!=1\ndat !0, !5\ndat 2&&3, 0||0\ndat 2<3, 3<=2\ndat 1+1==2, 0||2&&3\n",
     "DAT.F $1, $0\nDAT.F $1, $0\nDAT.F $1, $0\nDAT.F $1, $0\nDAT.F $1, $0\nDAT.F $1, $1", 0, ""},
    {"unary minus and plus",
     "dat -(-3), +4\ndat - - 2, -!0\n", "DAT.F $3, $4\nDAT.F $2, $-1", 0, ""},
    {"&& and || skip the side that does not decide",
     "dat 0 && 1/0, 1 || 1%0\n", "DAT.F $0, $1", 0, ""},
    {"labels are relative to the instruction",
     "a dat 0, b\nb dat a, 0\n", "DAT.F $0, $1\nDAT.F $-1, $0", 0, ""},
    {"EQU is plain text substitution",
     "step equ (2*3+1)\nexpr equ step*2-1\n mov #expr/2, 1\n", "MOV.AB #14, $1", 0, ""},
    {"EQU may be used before it is defined",
     " dat x, 0\nx equ 5\n", "DAT.F $5, $0", 0, ""},
    {"labels inside an EQU count from where it is used",
     "far equ (top+5)\ntop dat 0, 0\n dat far, far\n", "DAT.F $0, $0\nDAT.F $4, $4", 0, ""},
    {"an EQU may stand for the opcode or carry the mode",
     "op equ mov.ab\nsig equ {x\n op #1, 2\nx jmp sig\n", "MOV.AB #1, $2\nJMP.B {0, $0", 0, ""},
    {"multi-line EQU",
     "pair equ mov 0, 1\n     equ jmp -1\n pair\n pair\n",
     "MOV.I $0, $1\nJMP.B $-1, $0\nMOV.I $0, $1\nJMP.B $-1, $0", 0, ""},
    {"multi-line EQU holding a FOR block",
     "fill equ for 2\n     equ dat 0, 0\n     equ rof\n fill\n", "DAT.F $0, $0\nDAT.F $0, $0", 0, ""},
    {"FOR with a counter and & concatenation",
     "i for 3\nlab&i dat i, lab02\n rof\n", "DAT.F $1, $1\nDAT.F $2, $0\nDAT.F $3, $-1", 0, ""},
    {"FOR 0 emits nothing and serves as a block comment",
     "for 0\nthis is prose, (not code\nrof\n dat 1, 2\n", "DAT.F $1, $2", 0, ""},
    {"nested FOR with text after ROF",
     "i for 2\nj for 2\n dat i, j\n rof j\n rof i\n",
     "DAT.F $1, $1\nDAT.F $1, $2\nDAT.F $2, $1\nDAT.F $2, $2", 0, ""},
    {"FOR counted from CURLINE and MAXLENGTH",
     " jmp 0\n for MAXLENGTH-CURLINE\n dat CURLINE, 0\n rof\n",
     "JMP.B $0, $0\nDAT.F $1, $0\nDAT.F $2, $0\nDAT.F $3, $0", 0, "-l 4"},
    {"a label on the FOR line's left of the counter names the first instruction",
     "first i for 2\n dat i, first\n rof\n", "DAT.F $1, $0\nDAT.F $2, $-1", 0, ""},
    {"ORG with a label", " dat 0, 0\nstart mov 0, 1\n org start\n", "DAT.F $0, $0\nMOV.I $0, $1", 1, ""},
    {"ORG with a number", " org 2\n dat 0, 0\n dat 0, 0\n dat 0, 0\n",
     "DAT.F $0, $0\nDAT.F $0, $0\nDAT.F $0, $0", 2, ""},
    {"END with a label", " dat 0, 0\ns dat 0, 0\n end s\n", "DAT.F $0, $0\nDAT.F $0, $0", 1, ""},
    {"END with an expression", " dat 0, 0\ns dat 0, 0\n dat 0, 0\n end s+1\n",
     "DAT.F $0, $0\nDAT.F $0, $0\nDAT.F $0, $0", 2, ""},
    {"ORG wins over END", " org 1\n dat 0, 0\n dat 0, 0\n end 0\n", "DAT.F $0, $0\nDAT.F $0, $0", 1, ""},
    // pMARS's listing: END counts when ORG gives 0.
    {"END after ORG 0", " org 0\n dat 0, 0\n dat 0, 1\n end 1\n", "DAT.F $0, $0\nDAT.F $0, $1", 1, ""},
    {"text after END is ignored", " dat 0, 0\n end\n garbage (((\n", "DAT.F $0, $0", 0, ""},
    {"PIN is accepted", " pin 12\n dat 0, 0\n", "DAT.F $0, $0", 0, ""},
    {"an '88 source",
     ";redcode\nimp mov imp, imp+1\n  djn -1, #7\n  cmp @1, <2\n  spl 0\n  dat #4\n  end imp\n",
     "MOV.I $0, $1\nDJN.B $-1, #7\nSEQ.I @1, <2\nSPL.B $0, $0\nDAT.F #0, #4", 0, ""},
    {"letter case and blanks inside operands are free",
     " Mov.Ab  # 3 , @ lbl\nlbl dat 0,0\n", "MOV.AB #3, @1\nDAT.F $0, $0", 0, ""},
    {"predefined names see the battle's settings",
     "dat CORESIZE, MAXPROCESSES\ndat MAXCYCLES, MAXLENGTH\ndat MINDISTANCE, ROUNDS\n"
     "dat PSPACESIZE, WARRIORS\ndat VERSION, CURLINE\n",
     "DAT.F $800, $64\nDAT.F $8000, $20\nDAT.F $20, $3\nDAT.F $50, $1\nDAT.F $94, $4", 0,
     "-s 800 -p 64 -c 8000 -l 20 -r 3"},
    {"P-space size and minimum distance given explicitly",
     "dat #PSPACESIZE, #MINDISTANCE\n", "DAT.F #7, #33", 0, "-S 7 -d 33 -8"},
    {"values keep the meaning the source gives them", "dat 9000, -8001\n", "DAT.F $9000, $-8001", 0, ""},
    {"64-bit overflow wraps; a value beyond 32 bits is reduced modulo the core size",
     "dat 9223372036854775807+1, 4294967296+3\n", "DAT.F $192, $7299", 0, ""},
    {"reduction of a value beyond 32 bits in a core larger than 16 bits",
     "dat 4294967296*3+70000, 0\n", "DAT.F $4464, $0", 0, "-s 65536"},
    {"CR LF line ends", "a mov 0, a\r\n jmp a\r\n", "MOV.I $0, $0\nJMP.B $-1, $0", 0, ""},
    {"CR line ends", "a mov 0, a\r jmp a\r dat 1\r", "MOV.I $0, $0\nJMP.B $-1, $0\nDAT.F #0, $1", 0, ""},
    {"CR, LF and CR LF mixed", "a mov 0, a\r\n jmp a\r dat 1\n dat 2", "MOV.I $0, $0\nJMP.B $-1, $0\nDAT.F #0, $1\nDAT.F #0, $2",
     0, ""},
    {"a UTF-8 byte-order mark in front", "\xEF\xBB\xBF" "a mov 0, a\n", "MOV.I $0, $0", 0, ""},
    {"a second ;redcode line ends the warrior", ";redcode\n dat 1, 1\n;redcode\n dat 2, 2\n",
     "DAT.F $1, $1", 0, ""},
    {"labels made in a loop may be used before the loop",
     " jmp x02\ni for 2\nx&i dat 0, 0\n rof\n", "JMP.B $2, $0\nDAT.F $0, $0\nDAT.F $0, $0", 0, ""},
    {"an EQU body picks up the loop counter where it is used",
     "far equ n*10\nn for 2\n dat far, 0\n rof\n", "DAT.F $10, $0\nDAT.F $20, $0", 0, ""},
    // pMARS's listing: the counter's two digits are appended to the digits before it.
    {"a loop counter right after digits joins them",
     "n for 3\n dat #-12n, <5n\n dat 7n+3, 0n\n rof\nm for 11\n for m==10 || m==1\n dat 1m, 0\n rof\n rof\n",
     "DAT.F #-1201, <501\nDAT.F $704, $1\nDAT.F #-1202, <502\nDAT.F $705, $2\nDAT.F #-1203, <503\n"
     "DAT.F $706, $3\nDAT.F $101, $0\nDAT.F $110, $0",
     0, ""},
    {"an '88 source under -8",
     ";redcode\nimp mov imp, imp+1\n  djn -1, #7\n  cmp @1, <2\n  spl 0\n  dat #4\n  slt 1, #2\n  end imp\n",
     "MOV.I $0, $1\nDJN.B $-1, #7\nSEQ.I @1, <2\nSPL.B $0, $0\nDAT.F #0, #4\nSLT.B $1, #2", 0, "-8"},
};

// ValuesIn copies the structs but not the texts they point to, which is sound because those are
// string literals and live as long as the program.
INSTANTIATE_TEST_SUITE_P(Rules, RuleTest, ::testing::ValuesIn(RuleCases),
                         [](const ::testing::TestParamInfo<RuleCase>& info) {
                           // Test names may hold just letters, digits and underscores and must be
                           // unique, so the position is used instead of mWhat. It counts from 0,
                           // and inserting a case in the middle of the table renumbers those after
                           // it.
                           return "case" + std::to_string(info.index);
                         });

// Every modifier, the twenty extended ones among them, in any letter case.
TEST(AssemblerModifiers, EveryModifierAssemblesToItsNumber) {
  // Builds one program with a line per modifier, so instruction m must come out with modifier
  // number m. The program has to fit the default MAXLENGTH, or the assembler would report too many
  // instructions.
  std::string source;
  for (int m = 0; m < ModifierCountDefined; ++m) {
    std::string name = Trimmed(ModifierName[m]);
    // Odd numbers are written in lower case and even ones as the table has them, which covers both
    // spellings in one pass. The cast to unsigned char is needed because tolower is undefined for
    // negative char values.
    if (m % 2 == 1)
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Nothing is put between "mov" and the name, as the table's names begin with the dot.
    source += " mov" + name + " 1, 2\n";
  }
  const AssembleResult r = Assemble(source, "t.red", AssemblerSettings{});
  ASSERT_FALSE(r.HasErrors()) << r.DiagnosticsText();
  // Fatal, because the loop below indexes up to ModifierCountDefined and would read past the end
  // of a shorter result.
  ASSERT_EQ(r.mInstructions.size(), static_cast<std::size_t>(ModifierCountDefined));
  for (int m = 0; m < ModifierCountDefined; ++m)
    EXPECT_EQ(r.mInstructions[static_cast<std::size_t>(m)].mModifier, m) << ModifierName[m];
}

// A byte-order mark does not hide the first line's header, nor shift its columns;
// lone CRs count lines as LFs do.
TEST(AssemblerHeader, ByteOrderMarkAndCarriageReturns) {
  // The hex escapes are safe to run on here: the mark is followed by ';' and the last byte of the
  // name's second letter by 'r', and neither is a hex digit that the escape would take in.
  const AssembleResult r = Assemble("\xEF\xBB\xBF;redcode-94\r;name J\xC3\xB6rg\r;assert 1\r  mvo 0, 1\r", "t.red",
                                    AssemblerSettings{});
  // The name is expected even though the last line does not assemble, so headers survive an error.
  // Its two-byte UTF-8 letter must come through unchanged.
  EXPECT_EQ(r.mName, "J\xC3\xB6rg");
  EXPECT_NE(r.DiagnosticsText().find("t.red:4:3: error: unknown opcode 'mvo'\n"), std::string::npos)
      << r.DiagnosticsText();
  // Here the mark stands on the faulty line itself. One blank follows it, so the opcode is in
  // column 2; counting the three bytes of the mark would give 5.
  const AssembleResult first = Assemble("\xEF\xBB\xBF mvo 0, 1\n", "t.red", AssemblerSettings{});
  EXPECT_NE(first.DiagnosticsText().find("t.red:1:2: error: unknown opcode 'mvo'\n"), std::string::npos)
      << first.DiagnosticsText();
}

// Header words match in any letter case, and just right after a semicolon that starts the line:
// ";author" in the middle of a comment must not replace the author, and ";names" is not ";name".
TEST(AssemblerHeader, NameAuthorAndAssert) {
  const AssembleResult r = Assemble(
      "mail header\n;redcode-94 verbose\n;NAME \tSilk Road \n;Author  Someone\n;assert CORESIZE == 8000 ; note\n"
      ";Above line mentions ;author Not Me\n;names are not a header\n mov 0, 1\n",
      "t.red", AssemblerSettings{});
  // Demands no warnings either, so the ;assert must be found, its trailing "; note" left out of
  // the expression, and CORESIZE must be 8000 under default settings.
  EXPECT_EQ(r.DiagnosticsText(), "");
  // Blanks and tabs between the header word and the value are dropped, but the blank at the end of
  // the line stays part of the name.
  EXPECT_EQ(r.mName, "Silk Road ");
  EXPECT_EQ(r.mAuthor, "Someone");

  // Without the headers the result holds these placeholder names, not empty strings.
  const AssembleResult anonymous = Assemble(";assert 1\n dat 0, 0\n", "t.red", AssemblerSettings{});
  EXPECT_EQ(anonymous.mName, "Unknown");
  EXPECT_EQ(anonymous.mAuthor, "Anonymous");
}

// Sources that pMARS accepts with a warning (or silently, where its reading surprises):
// the same code as pMARS's listing, and one warning that says what was read.
struct LenientCase {
  const char* mWhat;
  const char* mSource;
  const char* mExpected;  // rendered instructions, from pMARS's listing
  // Start as the result stores it, reduced into the core: "end -1" with the default core size of
  // 8000 gives 7999. A start past the last instruction, such as 5 for a single DAT, is kept as it
  // is.
  int mStart;
  // Written without its line feed, which the test adds. Other warnings may appear beside it: where
  // a source uses several unknown single letters, the case names one of them.
  const char* mWarning;   // one line of the diagnostics, which must appear exactly once
};

void PrintTo(const LenientCase& c, std::ostream* os) { *os << c.mWhat; }

class LenientTest : public ::testing::TestWithParam<LenientCase> {};

// These cases carry no flags and run under default settings, so their starts and any reduced
// values assume those defaults.
TEST_P(LenientTest, AssemblesAsPmarsWithAWarning) {
  const LenientCase& c = GetParam();
  const AssembleResult r = Assemble(c.mSource, "t.red", AssemblerSettings{});
  const std::string text = r.DiagnosticsText();
  ASSERT_FALSE(r.HasErrors()) << text;
  EXPECT_EQ(Render(r), c.mExpected);
  EXPECT_EQ(r.mStart, c.mStart);
  // The line feed ties the match to the end of the line, so a message that goes on with further
  // words does not pass.
  const std::string expected = std::string(c.mWarning) + "\n";
  const std::size_t at = text.find(expected);
  ASSERT_NE(at, std::string::npos) << text;
  // The second search begins one character past the first hit; finding the text again means the
  // same warning was given twice. A line inside a loop can be read many times, which is where this
  // matters.
  EXPECT_EQ(text.find(expected, at + 1), std::string::npos) << "reported more than once:\n" << text;
}

// In "y x dat 1, 2" the repeated x drops the line, but y was already read and waits for the next
// instruction; that "dat y, x" is number 1, so y is 0 and x is -1. In the loop of three turns, the
// first turn defines x and emits its DAT, the other two are dropped, and one warning stands for
// both. Assignments work from left to right and last across lines: with a = 5, "(b=a*2)+b" is 10 +
// 10 = 20, and the next line still reads B as 10.
const LenientCase LenientCases[] = {
    {"a label defined again: pMARS ignores that line", ";assert 1\na1 mov 0, 1\na1 dat 1, 2\n jmp a1\n",
     "MOV.I $0, $1\nJMP.B $-1, $0", 0,
     "t.red:3:1: warning: label 'a1' is already defined (line 2): this line is ignored, as pMARS ignores it"},
    {"labels before the repeated one name the next instruction", ";assert 1\nx mov 0, 1\ny x dat 1, 2\n dat y, x\n",
     "MOV.I $0, $1\nDAT.F $0, $-1", 0,
     "t.red:3:3: warning: label 'x' is already defined (line 2): this line is ignored, as pMARS ignores it"},
    {"a label in a loop counts at the first turn only", ";assert 1\n for 3\nx dat 1, 2\n rof\n dat x, 0\n",
     "DAT.F $1, $2\nDAT.F $-1, $0", 0,
     "t.red:3:1: warning: label 'x' is already defined (line 3): this line is ignored, as pMARS ignores it"},
    {"an EQU of a label's name is ignored", ";assert 1\nx mov 0, 1\nx equ 5\n dat x, 0\n",
     "MOV.I $0, $1\nDAT.F $-1, $0", 0,
     "t.red:3:1: warning: label 'x' is already defined (line 2): this line is ignored, as pMARS ignores it"},
    // pMARS reduces the start into the core and keeps it.
    {"END naming a start before the warrior", ";assert 1\n mov 0, 1\n dat 0\n end -1\n",
     "MOV.I $0, $1\nDAT.F #0, $0", 7999,
     "t.red:4:2: warning: start -1 lies outside the warrior; the first process starts there all the same"},
    {"ORG naming a start after the warrior", ";assert 1\n org 5\n dat 0\n", "DAT.F #0, $0", 5,
     "t.red:2:2: warning: start 5 lies outside the warrior; the first process starts there all the same"},
    {"two numbers in one operand", ";assert 1\n mov 0, 1 2\n dat 3 4, 5\n", "MOV.I $0, $12\nDAT.F $34, $5", 0,
     "t.red:2:11: warning: two numbers written apart are read as one, their digits joined, as pMARS reads them"},
    {"a single letter that names nothing is a register worth 0", ";assert 1\n mov a, b\n add #q, 1\n",
     "MOV.I $0, $0\nADD.AB #0, $1", 0,
     "t.red:3:7: warning: 'q' names nothing: it is pMARS's register Q, worth 0 unless assigned"},
    {"registers keep what is assigned to them, in either letter case",
     ";assert 1\n mov a=5, a\n dat a+1, (b=a*2)+b\n dat Q, B\n", "MOV.I $5, $5\nDAT.F $6, $20\nDAT.F $0, $10", 0,
     "t.red:2:6: warning: 'a' names nothing: it is pMARS's register A, worth 0 unless assigned"},
};

INSTANTIATE_TEST_SUITE_P(Lenient, LenientTest, ::testing::ValuesIn(LenientCases),
                         [](const ::testing::TestParamInfo<LenientCase>& info) {
                           return "case" + std::to_string(info.index);
                         });

// What pMARS -8 refuses and accepts (its verdicts on these lines), and that without
// -8 every one of them assembles.
TEST(AssemblerIcws88, RefusesWhatPmarsRefuses) {
  // Lines such as ORG and PIN come with an instruction after them, since a source without
  // instructions is an error in itself and would hide what is being tested. The EQU case holding
  // "{" shows that a mode is checked after substitution, not as the source spells it.
  struct {
    // May hold several lines separated by line feeds. The test adds the leading blank of the first
    // one, so the later lines bring their own.
    const char* mLine;
    // The verdict expected under the '88 setting. Without that setting the same line must always
    // assemble, whichever value stands here.
    bool mRefused;
  } const cases[] = {
      {"dat #5", false},        {"dat <1, #2", false},     {"dat 5", true},          {"dat $1, #2", true},
      {"mov 0, 1", false},      {"mov #1, 1", false},      {"mov @1, <1", false},    {"mov 1, #1", true},
      {"cmp 1, 2", false},      {"cmp 1, #2", true},       {"add #1, #1", true},     {"sub #1, #1", true},
      {"jmp 1", false},         {"spl 1", false},          {"djn 1, #1", false},     {"jmp #1", true},
      {"jmz #1, 1", true},      {"jmn #1, 1", true},       {"spl #1", true},         {"slt #1, 1", false},
      {"slt 1, #1", false},     {"mov.i 0, 1", true},      {"mov >1, 1", true},      {"mov 1, }2", true},
      {"mov *1, 1", true},      {"mov {1, 1", true},       {"mul 1, 1", true},       {"div 1, 1", true},
      {"mod 1, 1", true},       {"seq 1, 1", true},        {"sne 1, 1", true},       {"nop 1", true},
      {"ldp 1, 1", true},       {"stp 1, 1", true},        {"org 0\n mov 0, 1", true}, {"pin 5\n mov 0, 1", true},
      {"mov 0, 1\n end 0", false}, {"x equ 3\n mov x, 1", false}, {"m equ {\n mov m 1, 1", true},
      {"for 2\n mov 0, 1\n rof", false},
  };
  AssemblerSettings icws88;
  icws88.mIcws88 = true;
  for (const auto& c : cases) {
    const std::string source = ";redcode\n;assert 1\n " + std::string(c.mLine) + "\n";
    const AssembleResult r = Assemble(source, "t.red", icws88);
    // Not fatal, so one run reports each line whose verdict differs. The line is put in the
    // message because these cases share a single test and have no names.
    EXPECT_EQ(r.HasErrors(), c.mRefused) << c.mLine << "\n" << r.DiagnosticsText();
    // The same source without the '88 setting is the control: a line refused because of a typing
    // slip would fail here instead of passing as an '88 refusal.
    const AssembleResult r94 = Assemble(source, "t.red", AssemblerSettings{});
    EXPECT_FALSE(r94.HasErrors()) << c.mLine << "\n" << r94.DiagnosticsText();
  }
}

// One source and one diagnostic it must give, an error or a warning. Which of the two is read from
// the expected text, so there is no separate field for it.
struct DiagnosticCase {
  const char* mWhat;
  const char* mSource;
  // The whole line from the file name on, written without its line feed. The column counts from 1,
  // and for something missing it lies one past the last character: "  mov 0" has seven, so the
  // missing operand is at column 8.
  const char* mExpected;  // one line of the diagnostics, which must appear exactly once
  const char* mFlags;
};

void PrintTo(const DiagnosticCase& c, std::ostream* os) { *os << c.mWhat; }

class DiagnosticTest : public ::testing::TestWithParam<DiagnosticCase> {};

TEST_P(DiagnosticTest, Reports) {
  const DiagnosticCase& c = GetParam();
  const AssembleResult r = Assemble(c.mSource, "t.red", SettingsFromFlags(c.mFlags));
  const std::string text = r.DiagnosticsText();
  const std::string expected = std::string(c.mExpected) + "\n";
  const std::size_t at = text.find(expected);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.find(expected, at + 1), std::string::npos) << "reported more than once:\n" << text;
  // The severity in the expected text also decides what HasErrors must say. A warning case
  // therefore fails if its source gives any error besides, while an error case may give further
  // diagnostics.
  const bool isError = expected.find(": error: ") != std::string::npos;
  EXPECT_EQ(r.HasErrors(), isError) << text;
  // After an error no instructions may be handed out, not even those from lines that were correct,
  // so a caller cannot run half a warrior.
  if (isError) {
    EXPECT_TRUE(r.mInstructions.empty());
  }
}

// The sources on bounds are sized to hit one limit before the others. Two nested FORs of 60000
// each stay under 65536, but their product is far beyond 1000000 lines. Five labels in each of
// 2000 turns pass 1000 in turn 201. The comment of several hundred bytes reaches the byte bound
// long before a million lines. The doubling EQUs start with two ones in a0, and c2 is the 23rd, so
// it would hold 2^23 = 8388608 ones. In the nesting case the parentheses begin at column 6, so
// column 206 is the 201st.
const DiagnosticCase DiagnosticCases[] = {
    {"unknown opcode", ";assert 1\n  mvo 0, 1\n", "t.red:2:3: error: unknown opcode 'mvo'", ""},
    {"unknown opcode with a modifier", ";assert 1\nx mvo.i 0, 1\n", "t.red:2:3: error: unknown opcode 'mvo'", ""},
    {"one operand where two are needed", ";assert 1\n  mov 0\n",
     "t.red:2:8: error: incomplete operand: MOV needs two operands", ""},
    {"no operand", ";assert 1\n  jmp\n", "t.red:2:6: error: missing operand: JMP needs an operand", ""},
    {"empty operand", ";assert 1\n  mov 0,\n", "t.red:2:9: error: missing operand value", ""},
    {"too many operands", ";assert 1\n  mov 0, 1, 2\n", "t.red:2:11: error: too many operands", ""},
    {"unknown modifier", ";assert 1\n  mov.q 0, 1\n", "t.red:2:6: error: unknown modifier '.q'", ""},
    {"missing ;assert", " dat 0, 0\n", "t.red:1:1: warning: Missing ';assert'", ""},
    {"failing ;assert", ";assert CORESIZE == 55440\n dat 0, 0\n", "t.red:1:1: error: assertion failed", ""},
    {";assert sees the battle settings", ";assert CORESIZE == 8000\n dat 0, 0\n",
     "t.red:1:1: error: assertion failed", "-s 800"},
    {"division by zero", ";assert 1\n dat 1/0, 0\n", "t.red:2:7: error: division by zero", ""},
    {"remainder by zero", ";assert 1\n dat 0, 5%(2-2)\n", "t.red:2:10: error: division by zero", ""},
    {"undefined symbol", ";assert 1\n jmp nowhere\n", "t.red:2:6: error: undefined symbol 'nowhere'", ""},
    {"more instructions than MAXLENGTH", ";assert 1\n dat 0\n dat 0\n dat 0\n",
     "t.red:4:2: error: more than MAXLENGTH (2) instructions", "-l 2"},
    {"FOR without ROF", ";assert 1\n for 2\n dat 0\n", "t.red:2:2: error: FOR without ROF", ""},
    {"ROF without FOR", ";assert 1\n dat 0\n rof\n", "t.red:3:2: error: ROF without FOR", ""},
    {"FOR count beyond the bound", ";assert 1\n for 100000\n rof\n dat 0\n",
     "t.red:2:2: error: FOR count 100000 is larger than 65536", ""},
    {"nested FORs that would run away", ";assert 1\n for 60000\n for 60000\n rof\n rof\n dat 0\n",
     "t.red:3:1: error: the source expands to more than 1000000 lines", ""},
    {"labels waiting for an instruction are bounded", ";assert 1\n for 2000\na b c d e\n rof\n mov 0, 1\n",
     "t.red:3:1: error: more than 1000 labels wait for an instruction (the assembler's bound)", ""},
    {"tokens made by loops without an EQU are bounded",
     ";assert 1\n for 1000\n for 1000\n;assert 1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1\n"
     " rof\n rof\n dat 0\n",
     "t.red:4:9: error: the source expands to more than 1000000 tokens (the assembler's bound on expansion)", ""},
    {"bytes of text read by loops are bounded",
     ";assert 1\n for 1000\n for 1000\n; 1234567890123456789012345678901234567890123456789012345678901234567890"
     "1234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890"
     "1234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890"
     "1234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890\n"
     " rof\n rof\n dat 0\n",
     "t.red:4:1: error: the source expands to more than 33554432 bytes of text (the assembler's bound on expansion)",
     ""},
    {"EQU text substituted in loops is bounded",
     ";assert 1\nlong equ 1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1\n"
     " for 1000\n for 1000\n;assert long\n rof\n rof\n dat 0\n",
     "t.red:5:9: error: the source expands to more than 1000000 tokens (the assembler's bound on expansion)", ""},
    {"a fault in a loop is reported once, at the line in the loop",
     ";assert 1\n for 3\n dat 1/0, 0\n rof\n", "t.red:3:7: error: division by zero", ""},
    {"a fault in an EQU points where the EQU is used", ";assert 1\nbad equ 1/0\n dat bad, 0\n",
     "t.red:3:6: error: division by zero", ""},
    {"recursive EQU", ";assert 1\na equ b+1\nb equ a+1\n dat a, 0\n",
     "t.red:4:6: error: EQU 'a' nested too deeply (recursive definition?)", ""},
    {"EQU that grows without bound",
     ";assert 1\na0 equ 1+1\na1 equ a0+a0\na2 equ a1+a1\na3 equ a2+a2\na4 equ a3+a3\na5 equ a4+a4\n"
     "a6 equ a5+a5\na7 equ a6+a6\na8 equ a7+a7\na9 equ a8+a8\nb0 equ a9+a9\nb1 equ b0+b0\nb2 equ b1+b1\n"
     "b3 equ b2+b2\nb4 equ b3+b3\nb5 equ b4+b4\nb6 equ b5+b5\nb7 equ b6+b6\nb8 equ b7+b7\nb9 equ b8+b8\n"
     "c0 equ b9+b9\nc1 equ c0+c0\nc2 equ c1+c1\n dat c2, 0\n",
     "t.red:25:6: error: the source expands to more than 1000000 tokens (the assembler's bound on expansion)", ""},
    {"EQU defined twice", ";assert 1\nx equ 1\nx equ 2\n dat x\n",
     "t.red:3:1: error: 'x' is already defined (line 2)", ""},
    {"EQU without a name", ";assert 1\n equ 5\n dat 0\n", "t.red:2:2: error: EQU without a name", ""},
    {"multi-line EQU inside an expression", ";assert 1\nm equ dat 0\n  equ dat 1\n dat m, 0\n",
     "t.red:4:6: error: multi-line EQU 'm' used inside an expression", ""},
    {"ORG and END both give a start", ";assert 1\n org 1\n dat 0\n dat 1\n end 1\n",
     "t.red:5:2: warning: both ORG and END give a start; ORG is used", ""},
    {"no instructions", ";assert 1\n; nothing here\n", "t.red:2:1: error: no instructions", ""},
    {"number too large", ";assert 1\n dat 99999999999999999999, 0\n",
     "t.red:2:6: error: number '99999999999999999999' is too large", ""},
    // A PIN is read as any expression is, and said to change nothing, whatever its size.
    {"PIN", ";assert 1\n pin 12\n dat 0\n",
     "t.red:2:2: warning: PIN 12 has no effect: every warrior keeps a P-space of its own", ""},
    {"PIN of 17 digits", ";assert 1\n dat 0\n PIN 99999999999999999\n",
     "t.red:3:2: warning: PIN 99999999999999999 has no effect: every warrior keeps a P-space of its own", ""},
    {"PIN too large for a number", ";assert 1\n pin 12345678901234567890123\n dat 0\n",
     "t.red:2:6: error: number '12345678901234567890123' is too large", ""},
    {"operand of 23 digits", ";assert 1\n dat 0, 12345678901234567890123\n",
     "t.red:2:9: error: number '12345678901234567890123' is too large", ""},
    {"expression nested too deeply",
     ";assert 1\n dat ((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
     "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
     "((((((((((((((((((((1\n",
     "t.red:2:206: error: expression nested too deeply", ""},
    {"missing parenthesis", ";assert 1\n dat (1+2, 0\n", "t.red:2:10: error: missing ')'", ""},
    {"stray character", ";assert 1\n dat 1 ? 2, 0\n", "t.red:2:8: error: unexpected '?' in expression", ""},
    {"a number after a name's blank stays apart, as in pMARS", ";assert 1\nn for 2\n dat n 5, 1\n rof\n",
     "t.red:3:8: error: unexpected '5' in expression", ""},
    {"a name that is not a single letter is no register", ";assert 1\n dat ab=5, 0\n",
     "t.red:2:6: error: undefined symbol 'ab'", ""},
    {"'88: modifiers", ";assert 1\n mov.i 0, 1\n", "t.red:2:5: error: ICWS'88 has no modifiers", "-8"},
    {"'88: modes", ";assert 1\n mov 0, }1\n", "t.red:2:9: error: ICWS'88 has no mode '}'", "-8"},
    {"'88: opcodes", ";assert 1\n seq 0, 1\n", "t.red:2:2: error: ICWS'88 has no opcode SEQ", "-8"},
    {"'88: the modes an opcode takes", ";assert 1\n jmp #0\n",
     "t.red:2:2: error: ICWS'88 does not allow these modes: JMP [$@<] [#$@<]", "-8"},
    {"'88: ORG", ";assert 1\n org 0\n dat #0\n", "t.red:2:2: error: ICWS'88 has no ORG", "-8"},
    {"statement starting with a number", ";assert 1\n 5 dat 0\n",
     "t.red:2:2: error: unexpected '5' at the start of a statement", ""},
};

INSTANTIATE_TEST_SUITE_P(Diagnostics, DiagnosticTest, ::testing::ValuesIn(DiagnosticCases),
                         [](const ::testing::TestParamInfo<DiagnosticCase>& info) {
                           return "case" + std::to_string(info.index);
                         });

// The excess is all in a comment and still counts, since the limit is on the line as written. The
// report points at column 4097, the first character past the limit.
TEST(AssemblerDiagnostics, LineTooLong) {
  const AssembleResult r =
      Assemble(";assert 1\n dat 0 ;" + std::string(5000, 'x') + "\n dat 1\n", "t.red", AssemblerSettings{});
  // Compares the full text, so the long line must give this one message and nothing else, neither
  // for itself nor for the correct lines around it.
  EXPECT_EQ(r.DiagnosticsText(), "t.red:2:4097: error: line longer than 4096 characters\n");
}

// One run must report both faults, sorted by line, although one is an undefined name and the other
// an unknown opcode. The file name is repeated as it was passed, directory included.
TEST(AssemblerDiagnostics, FormatAndOrder) {
  const AssembleResult r = Assemble(";assert 1\n jmp nowhere\n mvo 0, 1\n", "dir/w.red", AssemblerSettings{});
  EXPECT_EQ(r.DiagnosticsText(),
            "dir/w.red:2:6: error: undefined symbol 'nowhere'\n"
            "dir/w.red:3:2: error: unknown opcode 'mvo'\n");
}

TEST(AssemblerBinary, ByteImage) {
  // The values are chosen so that swapped fields show: name and author differ in length, the start
  // is 1 while the count is 2, and the second instruction has different modes for A and B.
  const AssembleResult r = Assemble(";name Ab\n;author C\n;assert 1\n dat #1, -2\ns stp.bz }3, {-4\n end s\n",
                                    "t.red", AssemblerSettings{});
  ASSERT_FALSE(r.HasErrors()) << r.DiagnosticsText();
  // Layout, with numbers low byte first: a two-byte length and the name, the same for the author,
  // four bytes of start, four of instruction count, then twelve bytes per instruction. Those are
  // opcode, modifier, A mode and B mode in one byte each, then the A and B values in four bytes
  // each. Negative values are two's complement and not reduced into the core, so -2 is FE FF FF
  // FF. The explicit length is needed because the text holds zero bytes, at which a plain
  // conversion would stop; it must grow by twelve for each added instruction. The pieces are split
  // so that "A" and "C" are not read as hex digits.
  const std::string expected(
      "\x02\x00"
      "Ab"
      "\x01\x00"
      "C"
      "\x01\x00\x00\x00"
      "\x02\x00\x00\x00"
      "\x00\x04\x00\x01\x01\x00\x00\x00\xFE\xFF\xFF\xFF"
      "\x11\x1A\x07\x06\x03\x00\x00\x00\xFC\xFF\xFF\xFF",
      2 + 2 + 2 + 1 + 4 + 4 + 24);
  EXPECT_EQ(BinaryImage(r), expected);
}

// A round trip: the load file written from a result must be valid source that assembles to the
// same bytes.
TEST(AssemblerLoadFile, AssemblesAgainToTheSameBinary) {
  // Picks what a listing could easily lose: a start other than 0, a value below minus the core
  // size, extended modifiers and modes, and an operand that the source left out.
  const AssembleResult first = Assemble(
      ";name X\n;author Y\n;assert 1\n org go\n dat 0, -9000\ngo mov.ca {1, }2\n stp.bz #3, *4\n spl 0\n",
      "t.red", AssemblerSettings{});
  ASSERT_FALSE(first.HasErrors()) << first.DiagnosticsText();
  const std::string text = LoadFileText(first);
  const AssembleResult second = Assemble(text, "load.red", AssemblerSettings{});
  EXPECT_FALSE(second.HasErrors()) << text;
  // The image contains the name, author, start and instructions, so equal bytes mean that all of
  // these survived. The file name is not in it, which is why the second source may be called
  // something else.
  EXPECT_EQ(BinaryImage(second), BinaryImage(first)) << text;
}

}  // namespace
}  // namespace halvorn
