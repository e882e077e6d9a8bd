/*
 * Chooses the folder by asking the system for write permission, without creating anything.
 */
#include "sound/audio_settings.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace halvorn {

QString AudioSettingsDirectory() {
  const QString executableDirectory = QCoreApplication::applicationDirPath();
  if (!executableDirectory.isEmpty() &&
      ::access(QFile::encodeName(executableDirectory).constData(), W_OK) == 0) {
    return executableDirectory;
  }
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  // An unset variable reads as empty too, so both cases fall back to the home folder.
  if (config.isEmpty()) config = QDir::homePath() + "/.config";
  return config + "/halvorn";
}

}  // namespace halvorn
