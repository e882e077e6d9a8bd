// The fonts of the editor panes: "Courier New" (or the nearest monospaced font)
// 13 pixels high for text, 11 pixels for the line numbers.
#pragma once

#include <QFont>

namespace halvorn {

QFont EditorFont(int ParaPixelSize = 13);

}  // namespace halvorn
