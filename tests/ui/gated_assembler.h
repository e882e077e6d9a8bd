// A stand-in assembler that holds every run at a gate until the test opens it,
// then runs the real assembler with the same arguments: an assembly that takes
// as long as the test wants, with the real result. Each run writes its process
// id to a file first, so that the test can see that a stopped run is gone.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

#include "authoring/redcode_compiler.h"

namespace halvorn::test {

class TGatedAssembler {
 public:
  explicit TGatedAssembler(const QString& ParaRealAssembler) {
    EXPECT_TRUE(mDirectory.isValid());
    const std::string gate = ShellQuote(QFile::encodeName(GatePath()).toStdString());
    const std::string pids = ShellQuote(QFile::encodeName(PidsPath()).toStdString());
    const std::string real = ShellQuote(QFile::encodeName(ParaRealAssembler).toStdString());
    const std::string script = "#!/bin/sh\necho $$ >> " + pids + "\nwhile [ ! -e " + gate +
                               " ]; do sleep 0.01; done\nexec " + real + " \"$@\"\n";
    QFile file(Path());
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script.c_str());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  QString Path() const { return mDirectory.filePath(QStringLiteral("gated-assembler")); }
  std::string PathString() const { return QFile::encodeName(Path()).toStdString(); }

  void Open() {
    QFile gate(GatePath());
    EXPECT_TRUE(gate.open(QIODevice::WriteOnly));
  }
  void Close() { QFile::remove(GatePath()); }

  // How many runs have started.
  int Runs() const { return Pids().size(); }
  // True when a run that started is still a living process (one that has
  // ended but was not yet reaped by whoever inherited it counts as gone).
  bool AnyRunAlive() const {
    for (const QString& pid : Pids()) {
      QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
      if (!stat.open(QIODevice::ReadOnly)) continue;
      const QByteArray fields = stat.readAll();
      const qsizetype end = fields.lastIndexOf(')');
      if (end >= 0 && end + 2 < fields.size() && fields.at(end + 2) != 'Z') return true;
    }
    return false;
  }

 private:
  QString GatePath() const { return mDirectory.filePath(QStringLiteral("gate")); }
  QString PidsPath() const { return mDirectory.filePath(QStringLiteral("pids")); }
  QStringList Pids() const {
    QFile file(PidsPath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  QTemporaryDir mDirectory;
};

}  // namespace halvorn::test
