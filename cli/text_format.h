// Names and file names as the runner prints them: on a terminal with every control
// character escaped, in JSON and CSV as valid UTF-8 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace halvorn::cli {

// The text with control characters (C0, DEL and C1) and bytes that are not UTF-8
// written as \xNN (C1 characters as \u0080 .. \u009f), so that nothing in a name can
// steer the terminal. Valid UTF-8 passes unchanged.
std::string EscapedForTerminal(std::string_view ParaText);

// The number of characters (code points) of valid UTF-8 text, for the columns.
std::size_t DisplayWidth(std::string_view ParaText);

// The escaped text cut or padded to exactly ParaWidth characters; a cut ends in '~'.
std::string FitColumn(std::string_view ParaText, std::size_t ParaWidth);

// A JSON string: UTF-8 passes as it is, other bytes are read as Latin-1 (the
// encoding of older warrior files) and converted; quotes, backslashes and control
// characters are escaped.
std::string JsonQuoted(std::string_view ParaText);

// True when the text is valid UTF-8 throughout.
bool IsUtf8(std::string_view ParaText);

// A CSV field (RFC 4180): quoted when it holds a comma, a quote or a line break;
// bytes as JsonQuoted converts them.
std::string CsvField(std::string_view ParaText);

}  // namespace halvorn::cli
