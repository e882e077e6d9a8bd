// Loading and saving the editor's text files. A byte-order mark selects UTF-8 or
// UTF-16 on loading; without one, bytes that are valid UTF-8 and hold a
// multi-byte sequence are UTF-8, anything else Latin-1, our stand-in for the
// ANSI code page. Saving writes the encoding and the line ends the text came
// in, with its mark, unless Latin-1 cannot hold the text. New text takes this
// system's form: UTF-8 with LF line ends and a final line end.
#pragma once

#include <QByteArray>
#include <QString>

namespace halvorn {

// te_utf8 has a byte-order mark, te_utf8_unmarked none.
enum TTextEncoding { te_latin1, te_utf8, te_utf16le, te_utf16be, te_utf8_unmarked };

// The line end a file uses (the first one found decides).
enum TLineEnd { le_lf, le_crlf, le_cr };

struct TLoadedText {
  QString mText;  // line ends as LF
  TTextEncoding mEncoding;
  TLineEnd mLineEnd = le_lf;
};

// Decodes file bytes; CR LF and lone CR become LF.
TLoadedText DecodeTextFile(const QByteArray& ParaBytes);
// Encodes text with ParaLineEnd between lines, preceded by the encoding's mark.
QByteArray EncodeTextFile(const QString& ParaText, TTextEncoding ParaEncoding, TLineEnd ParaLineEnd);

// The encoding to save text in that came in ParaEncoding: UTF-8 without a mark
// for Latin-1 text that has characters beyond Latin-1, which would be lost.
TTextEncoding EncodingForSaving(const QString& ParaText, TTextEncoding ParaEncoding);

// Throw TFileError with the system's message when the file cannot be read or
// written. Saving writes a temporary file and renames it over the old one, so a
// failed save leaves the existing file as it was.
TLoadedText LoadTextFile(const QString& ParaPath);
void SaveTextFile(const QString& ParaPath, const QString& ParaText, TTextEncoding ParaEncoding,
                  TLineEnd ParaLineEnd);

}  // namespace halvorn
