/*
 * Catches exceptions that leave an event handler and reports them, so the event loop goes on.
 * ReportError hands the text to mErrorReport when that is set, otherwise it queues a message box.
 */
#include "ui/main/application.h"

#include <QMessageBox>
#include <QTimer>
#include <exception>

namespace halvorn {

THalvornApplication::THalvornApplication(int& argc, char** argv) : QApplication(argc, argv) {}

THalvornApplication* THalvornApplication::Instance() {
  return qobject_cast<THalvornApplication*>(QCoreApplication::instance());
}

bool THalvornApplication::notify(QObject* ParaReceiver, QEvent* ParaEvent) {
  try {
    return QApplication::notify(ParaReceiver, ParaEvent);
  } catch (const std::exception& e) {
    ReportError(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    ReportError(QStringLiteral("Unknown error"));
  }
  return false;
}

void THalvornApplication::ReportError(const QString& ParaMessage) {
  if (mErrorReport) {
    mErrorReport(ParaMessage);
    return;
  }
  // An error that repeats while its box is waiting or open adds no second box.
  if (mOpenMessages.contains(ParaMessage)) return;
  mOpenMessages.insert(ParaMessage);
  // Opens the box from the event loop, after the failed handler has been left.
  QTimer::singleShot(0, this, [this, ParaMessage] { ShowErrorBox(ParaMessage); });
}

void THalvornApplication::ShowErrorBox(const QString& ParaMessage) {
  QMessageBox::critical(activeWindow(), QStringLiteral("Halvorn"), ParaMessage);
  // critical returns once the box is closed; from then on the same message may show again.
  mOpenMessages.remove(ParaMessage);
}

}  // namespace halvorn
