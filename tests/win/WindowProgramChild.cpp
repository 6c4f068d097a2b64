// The Windows window program as the window stage under Wine runs it: the file dialog is answered
// with the document named by VELMO_TEST_DOCUMENT, the rest is the shipped program's.
#include <windows.h>

#include <filesystem>
#include <iterator>
#include <optional>

#include "app/win/TForm1.h"
#include "app/win/WindowProgram.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  return velmo::RunWindowProgram(instance, showCommand, [](velmo::TForm1& form) {
    form.SetDocumentChooser([]() -> std::optional<std::filesystem::path> {
      wchar_t answer[MAX_PATH * 4] = {};
      if (GetEnvironmentVariableW(L"VELMO_TEST_DOCUMENT", answer, static_cast<DWORD>(std::size(answer))) == 0)
        return std::nullopt;
      return std::filesystem::path(answer);
    });
  });
}
