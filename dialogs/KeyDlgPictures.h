#pragma once
// The pictures of the notice window, drawn in code so that no image files travel with the
// program. Indexes are those of the notice's image list.
#include <QColor>
#include <QPixmap>

#include "dialogs/NoticeLayout.h"

namespace velmo {

// A KeyDlgPictureSize square picture; the blank one is filled with `background`, the others are
// transparent around their sign so that they can be drawn over it. Unknown indexes give a
// transparent picture.
QPixmap DrawKeyDlgPicture(int index, const QColor& background);

}  // namespace velmo
