#include "ui/editor/redcode_lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvorn {
namespace {

// Renders a line's styles as one letter per byte, '.' for unstyled bytes.
std::string StyleMap(const std::string& line) {
  static const char letters[] = "dchOMmLNDoK";
  std::string map(line.size(), '.');
  for (const TRedcodeToken& token : TokenizeRedcodeLine(line))
    for (int i = 0; i < token.mLength; ++i) map[static_cast<std::size_t>(token.mStart + i)] = letters[token.mStyle];
  return map;
}

TEST(RedcodeLexer, StylesEveryKindOfToken) {
  struct Case { std::string line, styles; };
  const Case cases[] = {
      {"start mov.i $0, }1 ; the imp",
       "LLLLL.OOOMM.mNo.mN.ccccccccc"},
      {"  Mov.Ab  # 3 , @ lbl",
       "..OOOMMM..m.N.o.m.LLL"},
      {"DJN.BZ <a, {b",
       "OOOMMM.mLo.mL"},
      // Modes only start operands; elsewhere the same signs are operators.
      {"dat #a*2, <CORESIZE>2",
       "OOO.mLoNo.mKKKKKKKKoN"},
      {";name Imp", "hhhhhhhhh"},
      {";redcode-94", "hhhhhhhhhhh"},
      {"  ;assert CORESIZE==8000", "..hhhhhhhhhhhhhhhhhhhhhh"},
      {";just a remark", "cccccccccccccc"},
      {"mov 0, 1 ;name not a header", "OOO.No.N.cccccccccccccccccc"},
      {"step equ (2*3+1)", "LLLL.DDD.oNoNoNo"},
      {"i for 3", "L.DDD.N"},
      {"lab&i rof", "LLLoL.DDD"},
      {"cmp.x 1, 2", "OOOMM.No.N"},
      {"end start", "DDD.LLLLL"},
      // An unknown modifier is not coloured as one.
      {"mov.q 1, 2", "OOO.L.No.N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(StyleMap(c.line), c.styles);
  }
}

}  // namespace
}  // namespace halvorn
