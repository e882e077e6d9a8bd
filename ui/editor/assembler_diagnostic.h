// One line of the assembler's diagnostics: "FILE:LINE:COLUMN: error: MESSAGE"
// (or "warning:"), found in its error output.
#pragma once

#include <QString>
#include <optional>

namespace halvorn {

struct TAssemblerDiagnostic {
  int mLine;     // from 1
  int mColumn;   // from 1; 1 when the assembler named none
  bool mError;   // false for a warning
  QString mMessage;  // "error: ..." or "warning: ..."
};

// ParaInputFilename, when given, is the file the bridge assembled: its name may
// itself hold colons.
std::optional<TAssemblerDiagnostic> ParseAssemblerDiagnostic(const QString& ParaLine,
                                                             const QString& ParaInputFilename = {});

}  // namespace halvorn
