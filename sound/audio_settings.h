// Where the audio settings file and its companion live: beside the executable when
// that folder is writable (the portable layout), otherwise in the user's
// configuration folder.
#pragma once

#include <QString>

namespace halvorn {

inline constexpr const char* AudioSettingsFileName = "HalvornASIOSettings.INI";
inline constexpr const char* AudioDemoFileName = "ASIODemo.INI";

// The executable's folder when writable, else $XDG_CONFIG_HOME/halvorn (by default
// ~/.config/halvorn). The folder may not exist yet; writers create it.
QString AudioSettingsDirectory();

}  // namespace halvorn
