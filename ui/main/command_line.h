// The halvorn program's command line: Redcode files to list at start-up,
// --help and --version.
#pragma once

#include <QString>
#include <QStringList>

namespace halvorn {

struct THalvornCommandLine {
  // Absolute paths of the files named, in their order.
  QStringList mFiles;
  // Set when the program ends at once (help, version, a usage error): the text
  // to print, where to print it and the exit status.
  bool mExit = false;
  QString mOutput;
  bool mOutputToStandardError = false;
  int mExitCode = 0;
};

// The version the program reports; the window keeps its own caption.
QString HalvornVersion();

// ParaArguments holds the program name first, as QCoreApplication::arguments().
// Relative file names are taken from the current directory.
THalvornCommandLine ParseHalvornCommandLine(const QStringList& ParaArguments);

}  // namespace halvorn
