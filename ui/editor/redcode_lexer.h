// Syntax colouring for Redcode in the editor's source pane: opcodes, modifiers
// (the extended ones too), addressing modes, labels, numbers, comments and the
// header comments (;name, ;author, ;assert ...).
#pragma once

#include <Qsci/qscilexercustom.h>

#include <string_view>
#include <vector>

namespace halvorn {

enum TRedcodeStyle {
  rs_default = 0,
  rs_comment,
  rs_header_comment,
  rs_opcode,
  rs_modifier,
  rs_mode,
  rs_label,
  rs_number,
  rs_directive,
  rs_operator,
  rs_constant,
  rs_style_count
};

struct TRedcodeToken {
  int mStart;
  int mLength;
  TRedcodeStyle mStyle;
  friend bool operator==(const TRedcodeToken&, const TRedcodeToken&) = default;
};

// The styled pieces of one line (bytes, without its line end); stretches not
// covered are default.
std::vector<TRedcodeToken> TokenizeRedcodeLine(std::string_view ParaLine);

class TRedcodeLexer : public QsciLexerCustom {
  Q_OBJECT

 public:
  explicit TRedcodeLexer(QObject* ParaParent = nullptr);

  const char* language() const override;
  QString description(int ParaStyle) const override;
  QColor defaultColor(int ParaStyle) const override;
  QFont defaultFont(int ParaStyle) const override;
  void styleText(int ParaStart, int ParaEnd) override;
};

}  // namespace halvorn
