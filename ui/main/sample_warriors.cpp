#include "ui/main/sample_warriors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "authoring/redcode_compiler.h"

namespace halvorn {

QString SampleDirectory(const QString& ParaExecutableDirectory) {
  const QDir installed(QDir(ParaExecutableDirectory).filePath(QStringLiteral(HALVORN_INSTALLED_SAMPLES)));
  if (installed.exists()) return installed.absolutePath();
  const QDir source(QStringLiteral(HALVORN_SOURCE_SAMPLES));
  if (source.exists()) return source.absolutePath();
  return {};
}

QString SampleDirectory() {
  return SampleDirectory(QFile::decodeName(TRedcodeCompiler::ExecutableDirectory().c_str()));
}

QList<TSampleWarrior> SampleWarriors(const QString& ParaDirectory) {
  QList<TSampleWarrior> samples;
  if (ParaDirectory.isEmpty()) return samples;
  const QDir directory(ParaDirectory);
  const QStringList files =
      directory.entryList({QStringLiteral("*.red")}, QDir::Files | QDir::Readable, QDir::Name);
  for (const QString& file : files) {
    TSampleWarrior sample;
    sample.mPath = directory.filePath(file);
    const QString base = QFileInfo(file).completeBaseName();
    sample.mCaption = base.left(1).toUpper() + base.mid(1);
    QFile source(sample.mPath);
    if (source.open(QIODevice::ReadOnly)) {
      QStringList strategy;
      const QString strategyTag = QStringLiteral(";strategy");
      for (const QString& line : QString::fromLatin1(source.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(strategyTag, Qt::CaseInsensitive))
          strategy << line.mid(strategyTag.size()).trimmed();
      sample.mStrategy = strategy.join(QLatin1Char(' '));
    }
    samples << sample;
  }
  return samples;
}

}  // namespace halvorn
