// The halvorn program: the main window and its event loop.
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "ui/application.h"
#include "ui/form_main.h"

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

}  // namespace

int main(int argc, char** argv) {
  if (!DisplayAvailable()) {
    std::fputs(
        "halvorn: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
        "Run it on a desktop, or run battles without a window with halvorn-battle.\n",
        stderr);
    return 1;
  }
  halvorn::THalvornApplication application(argc, argv);
  try {
    halvorn::TFormMain formMain;
    // The editor windows are windows of their own; the program ends with the main one.
    application.setQuitOnLastWindowClosed(false);
    QObject::connect(&formMain, &halvorn::TFormMain::FormClosed, &application, &QCoreApplication::quit);
    formMain.show();
    return application.exec();
  } catch (const std::exception& e) {
    // Creating or freeing the window failed outside the event loop.
    QMessageBox::critical(nullptr, QStringLiteral("Halvorn"), QString::fromLocal8Bit(e.what()));
    return 1;
  }
}
