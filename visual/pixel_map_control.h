// The widget that puts a pixel map on screen, scaled to the widget's size. It
// only paints: it neither draws into the map nor owns it.
#pragma once

#include <QImage>
#include <QWidget>

namespace halvorn {

class TPixelMap;

class TPixelMapControl : public QWidget {
  Q_OBJECT

 public:
  explicit TPixelMapControl(QWidget* ParaParent = nullptr);
  ~TPixelMapControl() override;

  // The map to show, or null; not owned.
  TPixelMap* PixelMap() const { return mPixelMap; }
  void SetPixelMap(TPixelMap* ParaPixelMap) { mPixelMap = ParaPixelMap; }

  // The codes of a failed copy, reported in the paint error's message.
  enum TPaintErrorCode : int {
    pec_painter_not_active = 1,  // the painter could not begin on the widget
    pec_image_null = 2           // the map's memory could not be wrapped as an image
  };

 protected:
  // Throws std::runtime_error when the copy fails; the application's error report
  // catches it where the paint event is delivered.
  void paintEvent(QPaintEvent* ParaEvent) override;

 private:
  TPixelMap* mPixelMap = nullptr;
  // The image over the map's memory, made again only when the memory or the
  // size changes, so that a frame allocates nothing of its own.
  QImage mImage;
};

}  // namespace halvorn
