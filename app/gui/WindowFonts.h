#pragma once
// The windows are designed in Tahoma. Linux desktops rarely have it registered with the font
// system, but Wine ships a metric-compatible one; without it every size and wrap would shift.
namespace velmo {

// Registers Tahoma with the application when the system does not provide it. Needs a
// QGuiApplication; true when Tahoma is available afterwards.
bool EnsureTahoma();

}  // namespace velmo
