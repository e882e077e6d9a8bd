/*
 * Turns the argument list into a record that either names the files to open or says what to print
 * and how to exit. The parser's outcome is tested in a fixed order, first a usage error, then
 * help, then version, and the first match returns. Only when none applies are the file names made
 * absolute.
 */
#include "ui/main/command_line.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace halvorn {

QString HalvornVersion() { return QStringLiteral(HALVORN_VERSION); }

THalvornCommandLine ParseHalvornCommandLine(const QStringList& ParaArguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Halvorn: a Core War (Redcode) simulator. The Redcode files named are added "
                     "to the warrior list and assembled."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Redcode warriors (*.red) to add."),
                               QStringLiteral("[FILE.red...]"));

  THalvornCommandLine result;
  const auto usage = [&parser] {
    // The program is "halvorn" however it was started (and before any
    // application object exists, when the parser cannot know its name).
    QString text = parser.helpText();
    const QString prefix = QStringLiteral("Usage: ");
    const int end = text.indexOf(QStringLiteral(" [options]"));
    // Swaps whatever stands between "Usage: " and " [options]" for the fixed name, and leaves the
    // text alone if either mark is absent.
    if (text.startsWith(prefix) && end > prefix.size())
      text.replace(prefix.size(), end - prefix.size(), QStringLiteral("halvorn"));
    return text;
  };
  // parse() only reports a failure, whereas process() would print and end the program itself.
  if (!parser.parse(ParaArguments)) {
    result.mExit = true;
    result.mOutputToStandardError = true;
    result.mExitCode = 2;
    result.mOutput = QStringLiteral("halvorn: ") + parser.errorText() + QStringLiteral("\n") + usage();
    return result;
  }
  if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
    result.mExit = true;
    result.mOutput = usage();
    return result;
  }
  if (parser.isSet(version)) {
    result.mExit = true;
    result.mOutput = QStringLiteral("halvorn ") + HalvornVersion() + QStringLiteral("\n");
    return result;
  }
  for (const QString& file : parser.positionalArguments()) result.mFiles << QFileInfo(file).absoluteFilePath();
  return result;
}

}  // namespace halvorn
