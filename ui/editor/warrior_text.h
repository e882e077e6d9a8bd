// The texts of an assembled warrior (its ';name' and ';author') as the windows
// show them. The bridge keeps them as UTF-8; the list, the status, the tooltips
// and the results all decode them here, so that a name reads the same everywhere.
#pragma once

#include <QString>
#include <string_view>

namespace halvorn {

QString WarriorText(std::string_view ParaText);

}  // namespace halvorn
