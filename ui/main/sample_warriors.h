// The warriors bundled with the program ("Warrior" > "Add sample"): found beside
// an installed program under share/halvorn/samples, else in the source tree the
// program was built from.
#pragma once

#include <QString>
#include <QStringList>

namespace halvorn {

struct TSampleWarrior {
  QString mPath;
  QString mCaption;   // the file's base name, capitalised: "Imp"
  QString mStrategy;  // its ;strategy lines, joined
};

// The samples folder for a program in ParaExecutableDirectory: the installed one
// when it exists, else the source tree's; empty when neither exists.
QString SampleDirectory(const QString& ParaExecutableDirectory);
// The same for the running program.
QString SampleDirectory();

// The *.red files of ParaDirectory, sorted by name.
QList<TSampleWarrior> SampleWarriors(const QString& ParaDirectory);

}  // namespace halvorn
