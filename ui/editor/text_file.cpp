/*
 * Turns file bytes into text with LF line ends, and such text back into bytes. Loading finds the
 * encoding and the line end and returns them with the text; the caller keeps them and passes them
 * in again for saving. EncodeTextFile uses the encoding as given, so EncodingForSaving has to be
 * asked first, or characters beyond Latin-1 are lost. File errors are thrown as TFileError.
 */
#include "ui/editor/text_file.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>

#include "authoring/file_error.h"

namespace halvorn {

namespace {

struct TByteOrderMark {
  TTextEncoding mEncoding;
  QByteArray mBytes;
  QStringConverter::Encoding mConverter;
};

// Read both ways: from mark to encoding on loading, from encoding to mark on saving. te_latin1 and
// te_utf8_unmarked have no entry and are handled after the loops.
const TByteOrderMark ByteOrderMarks[] = {
    {te_utf8, QByteArray("\xEF\xBB\xBF", 3), QStringConverter::Utf8},
    {te_utf16le, QByteArray("\xFF\xFE", 2), QStringConverter::Utf16LE},
    {te_utf16be, QByteArray("\xFE\xFF", 2), QStringConverter::Utf16BE},
};

// CR LF goes first; the other way round it would become two line feeds.
QString WithLineFeeds(QString ParaText) {
  ParaText.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  ParaText.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return ParaText;
}

QString Describe(const char* ParaWhat, const QString& ParaPath, const QString& ParaReason) {
  return QString::fromUtf8(ParaWhat) + QStringLiteral(" \"") + ParaPath + QStringLiteral("\": ") +
         ParaReason;
}

// Needs the text as it was decoded, before WithLineFeeds removes the CRs. Text without a CR, empty
// text too, counts as LF; a CR at the very end counts as a lone one.
TLineEnd LineEndOf(const QString& ParaText) {
  const qsizetype at = ParaText.indexOf(QLatin1Char('\r'));
  if (at < 0) return le_lf;
  return at + 1 < ParaText.size() && ParaText[at + 1] == QLatin1Char('\n') ? le_crlf : le_cr;
}

TLoadedText Loaded(const QString& ParaText, TTextEncoding ParaEncoding) {
  return {WithLineFeeds(ParaText), ParaEncoding, LineEndOf(ParaText)};
}

}  // namespace

TLoadedText DecodeTextFile(const QByteArray& ParaBytes) {
  for (const TByteOrderMark& mark : ByteOrderMarks) {
    if (!ParaBytes.startsWith(mark.mBytes)) continue;
    QStringDecoder decoder(mark.mConverter, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(ParaBytes.mid(mark.mBytes.size()));
    return Loaded(text, mark.mEncoding);
  }
  // Without a mark: UTF-8 only when the bytes say so beyond doubt, since plain
  // ASCII reads the same either way and Latin-1 text is rarely valid UTF-8.
  const bool multiByte = std::any_of(ParaBytes.begin(), ParaBytes.end(),
                                     [](char ParaByte) { return static_cast<unsigned char>(ParaByte) >= 0x80; });
  if (multiByte) {
    // Stateless makes a sequence cut off at the end an error instead of the start of a later call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The conversion runs when the result goes into the QString, so hasError is asked afterwards.
    // The bytes E9 0A fail and are read as Latin-1; C3 A9 passes as UTF-8.
    const QString text = decoder.decode(ParaBytes);
    if (!decoder.hasError()) return Loaded(text, te_utf8_unmarked);
  }
  return Loaded(QString::fromLatin1(ParaBytes), te_latin1);
}

TTextEncoding EncodingForSaving(const QString& ParaText, TTextEncoding ParaEncoding) {
  if (ParaEncoding != te_latin1) return ParaEncoding;
  // Characters above U+FFFF are stored as surrogates, which are beyond 0xFF too and so do not fit.
  const bool fits = std::all_of(ParaText.begin(), ParaText.end(), [](QChar ParaChar) { return ParaChar.unicode() <= 0xFF; });
  return fits ? te_latin1 : te_utf8_unmarked;
}

QByteArray EncodeTextFile(const QString& ParaText, TTextEncoding ParaEncoding, TLineEnd ParaLineEnd) {
  // With only LFs left, the replacement below cannot turn a CR LF into CR CR LF.
  QString text = WithLineFeeds(ParaText);
  if (ParaLineEnd == le_crlf)
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  else if (ParaLineEnd == le_cr)
    text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
  for (const TByteOrderMark& mark : ByteOrderMarks) {
    if (mark.mEncoding != ParaEncoding) continue;
    QStringEncoder encoder(mark.mConverter, QStringConverter::Flag::Stateless);
    // The encoder writes no mark of its own without being told to, so it is put in front here.
    return mark.mBytes + QByteArray(encoder.encode(text));
  }
  if (ParaEncoding == te_utf8_unmarked) return text.toUtf8();
  return text.toLatin1();
}

TLoadedText LoadTextFile(const QString& ParaPath) {
  QFile file(ParaPath);
  if (!file.open(QIODevice::ReadOnly))
    throw TFileError(Describe("Cannot open file", ParaPath, file.errorString()).toStdString());
  const QByteArray bytes = file.readAll();
  // readAll returns only bytes, so a failure shows in the file's error state alone.
  if (file.error() != QFileDevice::NoError)
    throw TFileError(Describe("Cannot read file", ParaPath, file.errorString()).toStdString());
  return DecodeTextFile(bytes);
}

void SaveTextFile(const QString& ParaPath, const QString& ParaText, TTextEncoding ParaEncoding,
                  TLineEnd ParaLineEnd) {
  QSaveFile file(ParaPath);
  if (!file.open(QIODevice::WriteOnly))
    throw TFileError(Describe("Cannot create file", ParaPath, file.errorString()).toStdString());
  const QByteArray bytes = EncodeTextFile(ParaText, ParaEncoding, ParaLineEnd);
  // A short write (a full disk, a file size limit) sets no error; writing the
  // rest makes the system say why.
  qint64 written = 0;
  while (written < bytes.size()) {
    const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
    if (n <= 0) {
      // Taken before cancelWriting, which sets an error text of its own.
      const QString reason = file.errorString();
      file.cancelWriting();
      throw TFileError(Describe("Cannot write file", ParaPath, reason).toStdString());
    }
    written += n;
  }
  // Only commit puts the new file in place; for empty text the loop is skipped and this still
  // leaves an empty file.
  if (!file.commit())
    throw TFileError(Describe("Cannot write file", ParaPath, file.errorString()).toStdString());
}

}  // namespace halvorn
