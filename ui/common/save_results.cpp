/*
 * Gets a path from the caller's question or a file dialog, passes the CSV text to ReplaceFile and
 * reports the outcome in the status label.
 */
#include "ui/common/save_results.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <string>

#include "assembler/file_output.h"

namespace halvorn {

void SaveResultsCsv(QWidget* ParaParent, QLabel* ParaStatus, const std::function<QString()>& ParaQuestion,
                    const QString& ParaDefaultName, const QString& ParaCsv) {
  const QString path = ParaQuestion
                           ? ParaQuestion()
                           : QFileDialog::getSaveFileName(ParaParent, QStringLiteral("Save results"), ParaDefaultName,
                                                          QStringLiteral("CSV files (*.csv)"));
  // An empty path means the dialog was cancelled: nothing is written and the status keeps its
  // earlier text.
  if (path.isEmpty()) return;
  std::string reason;
  if (!ReplaceFile(path.toStdString(), ParaCsv.toStdString(), reason)) {
    // One arg() call with both strings fills them in together, so a "%2" inside the path stays as
    // it is.
    ParaStatus->setText(QStringLiteral("cannot write '%1': %2").arg(path, QString::fromLocal8Bit(reason)));
    if (!ParaQuestion) QMessageBox::warning(ParaParent, QStringLiteral("Save results"), ParaStatus->text());
    return;
  }
  ParaStatus->setText(QStringLiteral("Saved to %1").arg(path));
}

}  // namespace halvorn
