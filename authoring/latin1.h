// Latin-1 stands in for the 8-bit ANSI code page of the files the assembler
// reads and writes; our own text is UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace halvorn {

// Every byte is one character U+0000 .. U+00FF.
std::string Latin1ToUtf8(std::string_view ParaBytes);
// Characters beyond U+00FF, and bytes that are not valid UTF-8, become '?'.
std::string Utf8ToLatin1(std::string_view ParaText);
// Bytes that are valid UTF-8 as they are, any others read as Latin-1: what the
// assembler writes back holds the source's own UTF-8 text, or an older file's
// 8-bit text.
std::string BytesToUtf8(std::string_view ParaBytes);
bool IsValidUtf8(std::string_view ParaBytes);

}  // namespace halvorn
