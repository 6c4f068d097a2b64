#pragma once
// The notice's sizing rule for the Qt window: the Qt-free rule of NoticeLayout.h, with the Qt
// types the notice window works in.
#include <QSize>
#include <QString>
#include <QStringList>

#include "app/window/NoticeLayout.h"

namespace velmo {

inline constexpr QSize KeyDlgFrameAllowance{KeyDlgFrameWidth, KeyDlgFrameHeight};

// The message's lines: split at CR; a CR at the very end adds no line; an empty text is one line.
QStringList KeyDlgMessageLines(const QString& text);

}  // namespace velmo
