// The widget that puts a pixel map on screen, scaled to the widget's size with
// its pixels kept square, centred. It only paints: it neither draws into the
// map nor owns it.
#pragma once

#include <QImage>
#include <QWidget>

namespace halvorn {

class TPixelMap;

// Where a picture of ParaPicture pixels is shown in a control of ParaControl:
// enlarged by the largest whole factor that fits (so that its pixels stay
// sharp), or, when it does not fit even once, reduced to fit keeping its
// aspect; centred. Empty when either size is empty.
QRect ScaledPictureRect(QSize ParaControl, QSize ParaPicture);
// The picture pixel under a control position, through ScaledPictureRect;
// positions outside the picture map outside it (floor, not clamped).
QPoint ScaledPicturePosition(QPoint ParaPosition, QSize ParaControl, QSize ParaPicture);
// The control position at the centre of picture pixel ParaPixel.
QPoint ScaledControlPosition(QPoint ParaPixel, QSize ParaControl, QSize ParaPicture);
// The number of cells per row that shows ParaCells cells of ParaPitch pixels
// (plus one pixel of border) largest in ParaRegion through ScaledPictureRect;
// on a tie the wider grid.
int FittingGridWidth(int ParaCells, int ParaPitch, QSize ParaRegion);

class TPixelMapControl : public QWidget {
  Q_OBJECT

 public:
  explicit TPixelMapControl(QWidget* ParaParent = nullptr);
  ~TPixelMapControl() override;

  // The map to show, or null; not owned.
  TPixelMap* PixelMap() const { return mPixelMap; }
  void SetPixelMap(TPixelMap* ParaPixelMap) { mPixelMap = ParaPixelMap; }
  // The map's size now (empty without a map).
  QSize PictureSize() const;
  // Control position to map pixel and back, through the scale it is shown at.
  QPoint PicturePositionAt(QPoint ParaPosition) const;
  QPoint ControlPositionOf(QPoint ParaPixel) const;

  // The codes of a failed copy, reported in the paint error's message.
  enum TPaintErrorCode : int {
    pec_painter_not_active = 1,  // the painter could not begin on the widget
    pec_image_null = 2           // the map's memory could not be wrapped as an image
  };

 signals:
  // The control's size changed: the picture may be laid out anew for it.
  void Resized();

 protected:
  // Throws std::runtime_error when the copy fails; the application's error report
  // catches it where the paint event is delivered.
  void paintEvent(QPaintEvent* ParaEvent) override;
  void resizeEvent(QResizeEvent* ParaEvent) override;

 private:
  TPixelMap* mPixelMap = nullptr;
  // The image over the map's memory, made again only when the memory or the
  // size changes, so that a frame allocates nothing of its own.
  QImage mImage;
};

}  // namespace halvorn
