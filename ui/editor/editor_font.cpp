#include "ui/editor/editor_font.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

namespace halvorn {

QFont EditorFont(int ParaPixelSize) {
  QFont font;
  font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                    QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  // QScintilla takes style fonts by point size: convert at the screen's density.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dotsPerInch = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
  font.setPointSizeF(ParaPixelSize * 72.0 / dotsPerInch);
  return font;
}

}  // namespace halvorn
