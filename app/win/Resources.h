#pragma once
// Resource numbers of the Win32 window (used by VelmoConfigurator.rc and the code alike).
// The notice's pictures: this number plus the picture's index in the notice's image list.
#define KeyDlgPictureResource 100
