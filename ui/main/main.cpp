// The halvorn program: the main window and its event loop. Redcode files named
// on the command line are added to the warrior list.
#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "ui/main/application.h"
#include "ui/main/command_line.h"
#include "ui/main/form_main.h"

namespace {

// Without a display Qt would abort with a message about its platform plugin; a
// player is better served by being told what to run instead.
bool DisplayAvailable() {
  const auto set = [](const char* ParaName) {
    const char* value = std::getenv(ParaName);
    return value != nullptr && *value != '\0';
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

// Help, version or a usage error: printed, and the program ends.
int PrintAndExit(const halvorn::THalvornCommandLine& ParaCommandLine) {
  const QByteArray text = ParaCommandLine.mOutput.toLocal8Bit();
  std::fputs(text.constData(), ParaCommandLine.mOutputToStandardError ? stderr : stdout);
  return ParaCommandLine.mExitCode;
}

}  // namespace

int main(int argc, char** argv) {
  if (!DisplayAvailable()) {
    // --help and --version answer in a terminal without a display too.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const halvorn::THalvornCommandLine commandLine = halvorn::ParseHalvornCommandLine(arguments);
    if (commandLine.mExit) return PrintAndExit(commandLine);
    std::fputs(
        "halvorn: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
        "Run it on a desktop, or run battles without a window with halvorn-battle.\n",
        stderr);
    return 1;
  }
  halvorn::THalvornApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("halvorn"));
  QCoreApplication::setApplicationVersion(halvorn::HalvornVersion());
  // The desktop finds the program's icon and name through its desktop file.
  QGuiApplication::setDesktopFileName(QStringLiteral("halvorn"));
  QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("halvorn")));
  // Qt has taken its own options out of the arguments by now.
  const halvorn::THalvornCommandLine commandLine = halvorn::ParseHalvornCommandLine(application.arguments());
  if (commandLine.mExit) return PrintAndExit(commandLine);
  try {
    halvorn::TFormMain formMain;
    // The editor windows are windows of their own; the program ends with the main one.
    application.setQuitOnLastWindowClosed(false);
    QObject::connect(&formMain, &halvorn::TFormMain::FormClosed, &application, &QCoreApplication::quit);
    formMain.show();
    // Inside the event loop, so that any failure reaches the general error report.
    // The files named on the command line, else the list of the last session.
    if (!commandLine.mFiles.isEmpty())
      QTimer::singleShot(0, &formMain, [&formMain, &commandLine] { formMain.AddWarriorsFromFiles(commandLine.mFiles); });
    else
      QTimer::singleShot(0, &formMain, [&formMain] { formMain.RestoreWarriorList(); });
    return application.exec();
  } catch (const std::exception& e) {
    // Creating or freeing the window failed outside the event loop.
    QMessageBox::critical(nullptr, QStringLiteral("Halvorn"), QString::fromLocal8Bit(e.what()));
    return 1;
  }
}
