// "Save results..." of the batch windows: the table written whole, or the
// player told why not with the earlier file left as it was.
#include "ui/common/save_results.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <cstring>

#include "tests/file_size_limit.h"
#include "tests/ui/qt_application.h"

namespace halvorn {
namespace {

QByteArray ReadAll(const QString& ParaPath) {
  QFile file(ParaPath);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

TEST(SaveResults, WritesTheTableWholeOrKeepsTheEarlierFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("results.csv"));
  {
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier results\n");
  }
  QLabel status;
  const QString csv = QStringLiteral("rank,warrior\n") + QString(5000, QLatin1Char('x')) + QStringLiteral("\n");

  // A full disk, as a file size limit: nothing of the new table replaces the
  // old one.
  {
    const test::TFileSizeLimit limit(1000);
    ASSERT_TRUE(limit.Set());
    SaveResultsCsv(nullptr, &status, [&] { return path; }, QStringLiteral("results.csv"), csv);
  }
  EXPECT_EQ(ReadAll(path), QByteArray("earlier results\n"));
  EXPECT_TRUE(status.text().startsWith(QStringLiteral("cannot write '%1': ").arg(path))) << status.text().toStdString();
  EXPECT_TRUE(status.text().contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << status.text().toStdString();

  // A device that is always full says so too.
  SaveResultsCsv(
      nullptr, &status, [] { return QStringLiteral("/dev/full"); }, QStringLiteral("results.csv"), csv);
  EXPECT_TRUE(status.text().startsWith(QStringLiteral("cannot write '/dev/full': "))) << status.text().toStdString();

  // With room, the whole table replaces the earlier file.
  SaveResultsCsv(
      nullptr, &status, [&] { return path; }, QStringLiteral("results.csv"), csv);
  EXPECT_EQ(ReadAll(path), csv.toUtf8());
  EXPECT_EQ(status.text(), QStringLiteral("Saved to %1").arg(path));

  // A question answered with no file saves nothing and says nothing new.
  status.setText(QStringLiteral("before"));
  SaveResultsCsv(
      nullptr, &status, [] { return QString(); }, QStringLiteral("results.csv"), csv);
  EXPECT_EQ(status.text(), QStringLiteral("before"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("results.csv")});
}

}  // namespace
}  // namespace halvorn
