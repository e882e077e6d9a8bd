// "Save results..." of the batch windows: the table as CSV, written whole or
// not at all, so that a full disk or a failed write never leaves half a file
// where a player's earlier results were.
#pragma once

#include <QString>
#include <functional>

class QLabel;
class QWidget;

namespace halvorn {

// Asks for the file (ParaQuestion when given, for tests; else a file dialog
// offering ParaDefaultName), writes ParaCsv, and says what happened in
// ParaStatus; a failure is also shown in a message box when the player was
// asked.
void SaveResultsCsv(QWidget* ParaParent, QLabel* ParaStatus, const std::function<QString()>& ParaQuestion,
                    const QString& ParaDefaultName, const QString& ParaCsv);

}  // namespace halvorn
