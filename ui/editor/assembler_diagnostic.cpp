/*
 * Turns one line of assembler output into position, kind and message, trying the given file name
 * first and a general pattern second; other lines give nothing.
 */
#include "ui/editor/assembler_diagnostic.h"

#include <QRegularExpression>

namespace halvorn {

std::optional<TAssemblerDiagnostic> ParseAssemblerDiagnostic(const QString& ParaLine,
                                                             const QString& ParaInputFilename) {
  static const QRegularExpression afterFile(
      QStringLiteral("^(\\d+)(?::(\\d+))?: ((error|warning): .*)$"));
  static const QRegularExpression withFile(
      QStringLiteral("^.*?:(\\d+)(?::(\\d+))?: ((error|warning): .*)$"));
  QString line = ParaLine;
  if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  QRegularExpressionMatch match;
  const QString prefix = ParaInputFilename + QLatin1Char(':');
  if (!ParaInputFilename.isEmpty() && line.startsWith(prefix))
    match = afterFile.match(line.mid(prefix.size()));
  if (!match.hasMatch()) match = withFile.match(line);
  if (!match.hasMatch()) return std::nullopt;
  TAssemblerDiagnostic diagnostic;
  diagnostic.mLine = match.captured(1).toInt();
  diagnostic.mColumn = match.captured(2).isEmpty() ? 1 : match.captured(2).toInt();
  diagnostic.mError = match.captured(4) == QLatin1String("error");
  diagnostic.mMessage = match.captured(3);
  if (diagnostic.mLine < 1 || diagnostic.mColumn < 1) return std::nullopt;
  return diagnostic;
}

}  // namespace halvorn
