#include "app/win/WindowProgram.h"

// The common controls need the types of windows.h first.
#include <commctrl.h>

#include "app/win/TForm1.h"
#include "app/win/TKeyDlg.h"
#include "platform/ProgramFile.h"
#include "run/VelmoSystem.h"

namespace velmo {

int RunWindowProgram(HINSTANCE instance, int showCommand, const std::function<void(TForm1&)>& setUp) {
  VelmoSystem system;
  // The log's start-up values come first: the window logs its start line when it is created.
  system.Log().SetProgramFile(ProgramFilePath(nullptr, "VelmoConfigurator.exe"));

  INITCOMMONCONTROLSEX controls{sizeof controls,
                                ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);

  TKeyDlg keyDlg(instance);
  TForm1 form(instance, system, keyDlg);
  if (setUp) setUp(form);
  form.Show(showCommand);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (form.PreTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace velmo
