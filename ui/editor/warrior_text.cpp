/*
 * Decodes by explicit length, so the view needs no terminating NUL.
 */
#include "ui/editor/warrior_text.h"

namespace halvorn {

QString WarriorText(std::string_view ParaText) {
  return QString::fromUtf8(ParaText.data(), static_cast<qsizetype>(ParaText.size()));
}

}  // namespace halvorn
