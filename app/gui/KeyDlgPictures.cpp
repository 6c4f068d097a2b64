/*
 * Paints the notice's signs in code: a disc with an outline darker than its fill, then a white
 * cross or a white letter i. DrawKeyDlgPicture gives the on-screen pixmap. KeyDlgPictureImage
 * paints that same pixmap onto an opaque RGB image filled with the Windows dialog face.
 */
#include "app/gui/KeyDlgPictures.h"

#include <QPainter>
#include <QPainterPath>

namespace velmo {

namespace {

void DrawDisc(QPainter& p, const QColor& fill) {
  p.setPen(QPen(fill.darker(130), 2));
  p.setBrush(fill);
  p.drawEllipse(QRectF(5, 5, 60, 60));
}

void DrawCross(QPainter& p) {
  DrawDisc(p, QColor(214, 32, 32));
  p.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(24, 24), QPointF(46, 46));
  p.drawLine(QPointF(46, 24), QPointF(24, 46));
}

void DrawLetterI(QPainter& p) {
  DrawDisc(p, QColor(30, 90, 200));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(30, 15, 10, 10));  // the dot
  QPainterPath stem;
  stem.addRoundedRect(QRectF(30.5, 30, 9, 26), 3, 3);
  p.drawPath(stem);
}

}  // namespace

QPixmap DrawKeyDlgPicture(int index, const QColor& background) {
  QPixmap picture(KeyDlgPictureSize, KeyDlgPictureSize);
  // Only the blank picture is opaque; a sign stays transparent around itself, so it can lie over
  // the blank already shown.
  picture.fill(index == BlankPicture ? background : QColor(Qt::transparent));
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  switch (index) {
    case ErrorPicture:
      DrawCross(p);
      break;
    case InformationPicture:
      DrawLetterI(p);
      break;
    default:
      break;
  }
  return picture;
}

QImage KeyDlgPictureImage(int index) {
  QImage image(KeyDlgPictureSize, KeyDlgPictureSize, QImage::Format_RGB888);
  // Filled first, so the transparent parts around the sign come out as the face colour in the
  // 24-bit image.
  image.fill(WindowsDialogFace);
  QPainter p(&image);
  p.drawPixmap(0, 0, DrawKeyDlgPicture(index, WindowsDialogFace));
  return image;
}

}  // namespace velmo
