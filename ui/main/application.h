// The application object of halvorn. Its notify() is the general error report:
// an exception thrown by any event handler is caught there and its message shown,
// so that none crosses the Qt event loop.
#pragma once

#include <QApplication>
#include <QSet>
#include <QString>
#include <functional>

namespace halvorn {

class THalvornApplication : public QApplication {
  Q_OBJECT

 public:
  THalvornApplication(int& argc, char** argv);

  bool notify(QObject* ParaReceiver, QEvent* ParaEvent) override;

  // Shows ParaMessage in a message box once control is back in the event loop
  // (the failure may have happened inside a paint, under the simulator's lock).
  // A message already waiting or shown is not shown a second time meanwhile, so a
  // paint failing on every frame yields one box, not a stack of them.
  void ReportError(const QString& ParaMessage);

  // Replaces the message box, e.g. for tests; an empty function restores it.
  using TErrorReport = std::function<void(const QString&)>;
  void SetErrorReport(TErrorReport ParaReport) { mErrorReport = std::move(ParaReport); }

  static THalvornApplication* Instance();

 private:
  void ShowErrorBox(const QString& ParaMessage);

  TErrorReport mErrorReport;
  QSet<QString> mOpenMessages;
};

}  // namespace halvorn
