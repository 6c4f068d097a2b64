#pragma once
// The pictures of the notice window, drawn in code so that no image files travel with the
// program. Indexes are those of the notice's image list.
#include <QColor>
#include <QImage>
#include <QPixmap>

#include "app/window/NoticeLayout.h"

namespace velmo {

// A KeyDlgPictureSize square picture; the blank one is filled with `background`, the others are
// transparent around their sign so that they can be drawn over it. Unknown indexes give a
// transparent picture.
QPixmap DrawKeyDlgPicture(int index, const QColor& background);

// The face colour of Windows dialogs, over which the Windows window's copies are drawn.
inline constexpr QColor WindowsDialogFace{240, 240, 240};
// The picture over WindowsDialogFace as an opaque 24-bit image: the Windows window carries these
// in its resources (app/win/res/notice-*.bmp, written by velmo-notice-pictures).
QImage KeyDlgPictureImage(int index);

}  // namespace velmo
