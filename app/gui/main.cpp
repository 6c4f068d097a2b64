// VelmoConfigurator: the operator's window over the configuration run.
#include <QApplication>
#include <filesystem>
#include <system_error>

#include "app/VelmoSystem.h"
#include "app/gui/TForm1.h"
#include "app/gui/WindowFonts.h"
#include "dialogs/KeyDlg.h"

namespace {

// The program file: where the log folder and the schema file go.
std::filesystem::path ProgramFile(const char* argv0) {
  std::error_code error;
  std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || file.empty()) file = std::filesystem::absolute(argv0 ? argv0 : "VelmoConfigurator", error);
  return file;
}

}  // namespace

int main(int argc, char* argv[]) {
  velmo::VelmoSystem system;
  // The log's start-up values come first: the window logs its start line when it is created.
  system.Log().SetProgramFile(ProgramFile(argc > 0 ? argv[0] : nullptr));

  QApplication app(argc, argv);
  velmo::EnsureTahoma();

  velmo::TForm1 form(system);
  velmo::TKeyDlg keyDlg(&form);  // destroyed before the form, which is its parent
  form.SetKeyDlg(&keyDlg);

  form.show();
  return app.exec();
}
