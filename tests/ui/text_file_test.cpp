#include "ui/editor/text_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <string>

#include "authoring/file_error.h"
#include "tests/file_size_limit.h"

namespace halvorn {
namespace {

QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// The same two lines, "mov 0, 1" and "; Jörg", in each encoding on disk.
struct EncodingCase {
  const char* what;
  QByteArray bytes;
  TTextEncoding encoding;
};

std::vector<EncodingCase> EncodingCases() {
  return {
      {"Latin-1", QByteArray("mov 0, 1\r\n; J\xF6rg\r\n"), te_latin1},
      {"UTF-8", QByteArray("\xEF\xBB\xBFmov 0, 1\r\n; J\xC3\xB6rg\r\n"), te_utf8},
      {"UTF-16LE", QByteArray("\xFF\xFEm\0o\0v\0 \0" "0\0,\0 \0" "1\0\r\0\n\0;\0 \0J\0\xF6\0r\0g\0\r\0\n\0", 38),
       te_utf16le},
      {"UTF-16BE", QByteArray("\xFE\xFF\0m\0o\0v\0 \0" "0\0,\0 \0" "1\0\r\0\n\0;\0 \0J\0\xF6\0r\0g\0\r\0\n", 38),
       te_utf16be},
  };
}

TEST(TextFile, RoundTripsInEveryEncoding) {
  QTemporaryDir dir;
  for (const EncodingCase& c : EncodingCases()) {
    SCOPED_TRACE(c.what);
    const QString source = dir.filePath(QStringLiteral("source.red"));
    WriteBytes(source, c.bytes);
    const TLoadedText loaded = LoadTextFile(source);
    EXPECT_EQ(loaded.mText, QString::fromUtf8("mov 0, 1\n; J\xC3\xB6rg\n"));
    EXPECT_EQ(loaded.mEncoding, c.encoding);
    const QString copy = dir.filePath(QStringLiteral("copy.red"));
    SaveTextFile(copy, loaded.mText, loaded.mEncoding, loaded.mLineEnd);
    EXPECT_EQ(ReadBytes(copy), c.bytes);
  }
}

// Without a mark, bytes are UTF-8 when they are valid UTF-8 and hold a
// multi-byte sequence; anything else is Latin-1.
TEST(TextFile, UnmarkedFilesAreUtf8OnlyWhenTheBytesSaySo) {
  struct TCase {
    const char* mWhat;
    QByteArray mBytes;
    TTextEncoding mEncoding;
    QString mText;
  };
  const TCase cases[] = {
      {"ASCII", QByteArray("mov 0, 1\r\n"), te_latin1, QStringLiteral("mov 0, 1\n")},
      {"UTF-8", QByteArray("; J\xC3\xB6rg \xE2\x82\xAC \xF0\x9F\x98\x80\n"), te_utf8_unmarked,
       QStringLiteral("; J\u00F6rg \u20AC \U0001F600\n")},
      {"Latin-1", QByteArray("; J\xF6rg\n"), te_latin1, QStringLiteral("; J\u00F6rg\n")},
      // Latin-1 that happens to start like UTF-8 is still Latin-1.
      {"Latin-1 A tilde and a space", QByteArray("\xC3 \xB6\n"), te_latin1, QStringLiteral("\u00C3 \u00B6\n")},
      {"cut sequence", QByteArray("; \xE2\x82"), te_latin1, QStringLiteral("; \u00E2\u0082")},
      {"overlong", QByteArray("\xC0\xAF"), te_latin1, QStringLiteral("\u00C0\u00AF")},
      {"surrogate", QByteArray("\xED\xA0\x80"), te_latin1, QStringLiteral("\u00ED\u00A0\u0080")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    const TLoadedText loaded = DecodeTextFile(c.mBytes);
    EXPECT_EQ(loaded.mEncoding, c.mEncoding);
    EXPECT_EQ(loaded.mText, c.mText);
  }
  // What was read as UTF-8 without a mark is written so again.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("unmarked.red"));
  WriteBytes(path, QByteArray("; J\xC3\xB6rg\r\n"));
  const TLoadedText loaded = LoadTextFile(path);
  SaveTextFile(path, loaded.mText, loaded.mEncoding, loaded.mLineEnd);
  EXPECT_EQ(ReadBytes(path), QByteArray("; J\xC3\xB6rg\r\n"));
}

TEST(TextFile, TextThatLatin1CannotHoldIsSavedAsUtf8) {
  const QString euro = QStringLiteral("; \u20AC\n");
  EXPECT_EQ(EncodingForSaving(euro, te_latin1), te_utf8_unmarked);
  EXPECT_EQ(EncodingForSaving(QStringLiteral("; J\u00F6rg\n"), te_latin1), te_latin1);
  for (const TTextEncoding other : {te_utf8, te_utf16le, te_utf16be, te_utf8_unmarked})
    EXPECT_EQ(EncodingForSaving(euro, other), other);
  EXPECT_EQ(EncodeTextFile(euro, te_utf8_unmarked, le_crlf), QByteArray("; \xE2\x82\xAC\r\n"));
}

TEST(TextFile, LineEndsBecomeTheGivenOneOnSaving) {
  EXPECT_EQ(DecodeTextFile("a\rb\r\nc\n").mText, QStringLiteral("a\nb\nc\n"));
  EXPECT_EQ(EncodeTextFile(QStringLiteral("a\nb\r\nc\rd"), te_latin1, le_crlf), QByteArray("a\r\nb\r\nc\r\nd"));
  // Latin-1 has no euro sign.
  EXPECT_EQ(EncodeTextFile(QString::fromUtf8("\xE2\x82\xAC"), te_latin1, le_crlf), QByteArray("?"));
  EXPECT_EQ(DecodeTextFile(QByteArray()).mEncoding, te_latin1);
}

TEST(TextFile, MissingFileRaisesAFileErrorWithItsMessage) {
  QTemporaryDir dir;
  const QString missing = dir.filePath(QStringLiteral("missing.red"));
  try {
    LoadTextFile(missing);
    FAIL() << "no error raised";
  } catch (const TFileError& error) {
    EXPECT_NE(QString::fromUtf8(error.what()).indexOf(missing), -1) << error.what();
  }
  EXPECT_THROW(SaveTextFile(dir.filePath(QStringLiteral("no/such/dir.red")), QStringLiteral("x"), te_latin1, le_lf),
               TFileError);
}

// A save that fails part way (here at a file size limit, as on a full disk)
// gives the system's reason, not "Unknown error", and keeps the old file.
TEST(TextFile, AFailedWriteGivesTheSystemsReason) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("source.red"));
  WriteBytes(path, "old");
  std::string message;
  {
    const test::TFileSizeLimit limit(1000);
    ASSERT_TRUE(limit.Set());
    try {
      SaveTextFile(path, QString(100000, QLatin1Char('x')), te_latin1, le_lf);
    } catch (const TFileError& error) {
      message = error.what();
    }
  }
  EXPECT_NE(message.find(std::strerror(EFBIG)), std::string::npos) << message;
  EXPECT_EQ(message.find("Unknown error"), std::string::npos) << message;
  EXPECT_EQ(ReadBytes(path), QByteArray("old"));
  // A directory in place of the file says so.
  try {
    SaveTextFile(dir.path(), QStringLiteral("x"), te_latin1, le_lf);
    FAIL() << "no error raised";
  } catch (const TFileError& error) {
    EXPECT_NE(QString::fromUtf8(error.what()).indexOf(QStringLiteral("directory")), -1) << error.what();
  }
}

TEST(TextFile, FailedSaveLeavesTheOldFileIntact) {
  // A name so long that the temporary file beside it cannot be made, while the
  // file itself can exist.
  QTemporaryDir dir;
  const QString path = dir.filePath(QString(250, QLatin1Char('w')));
  WriteBytes(path, "old contents");
  EXPECT_THROW(SaveTextFile(path, QStringLiteral("new contents"), te_latin1, le_lf), TFileError);
  EXPECT_EQ(ReadBytes(path), QByteArray("old contents"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

}  // namespace
}  // namespace halvorn

namespace halvorn {
namespace {

// The first line end of a file decides how it is written back.
TEST(TextFile, TheLineEndOfAFileIsFoundAndWrittenBack) {
  struct TCase {
    QByteArray mBytes;
    TLineEnd mLineEnd;
  };
  const TCase cases[] = {
      {QByteArray("a\r\nb\r\n"), le_crlf}, {QByteArray("a\rb\r"), le_cr},  {QByteArray("a\nb\n"), le_lf},
      {QByteArray("a"), le_lf},            {QByteArray(), le_lf},          {QByteArray("\xEF\xBB\xBF" "a\r\nb"), le_crlf},
  };
  for (const TCase& c : cases) {
    const TLoadedText loaded = DecodeTextFile(c.mBytes);
    EXPECT_EQ(loaded.mLineEnd, c.mLineEnd) << c.mBytes.toStdString();
    EXPECT_EQ(EncodeTextFile(loaded.mText, loaded.mEncoding, loaded.mLineEnd), c.mBytes) << c.mBytes.toStdString();
  }
}

}  // namespace
}  // namespace halvorn
