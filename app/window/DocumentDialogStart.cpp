/*
 * Picks the folder and the file the document dialog opens on. The remembered folder is used when
 * it still exists and is not the program's folder; otherwise HOME, then USERPROFILE, is used under
 * the same test. The last document is preselected only when it still lies in the chosen folder.
 */
#include "app/window/DocumentDialogStart.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/PathText.h"

namespace velmo {

DocumentDialogStart DialogStart(const RememberedChoices& remembered, const std::string& programFolder) {
  // One error code serves every filesystem call, so no check throws; a failed is_directory or
  // equivalent answers false.
  std::error_code ec;
  const auto isFolder = [&ec](const std::string& folder) {
    return !folder.empty() && std::filesystem::is_directory(PathFromText(folder), ec);
  };
  // One folder, however written (a trailing separator, "..", a link); equivalent() alone cannot
  // tell folders apart on every system.
  const auto sameFolder = [&ec](const std::string& a, const std::string& b) {
    const std::filesystem::path x = PathFromText(a), y = PathFromText(b);
    if (std::filesystem::equivalent(x, y, ec)) return true;
    const auto normal = [&ec](const std::filesystem::path& p) {
      std::filesystem::path n = std::filesystem::weakly_canonical(p, ec).lexically_normal();
      // A trailing separator leaves an empty filename, so "C:/data/" is cut back to "C:/data" and
      // compares equal to it.
      return n.has_filename() ? n : n.parent_path();
    };
    return normal(x) == normal(y);
  };
  const auto isProgramFolder = [&](const std::string& folder) {
    return !programFolder.empty() && sameFolder(folder, programFolder);
  };
  DocumentDialogStart start;
  if (isFolder(remembered.documentFolder) && !isProgramFolder(remembered.documentFolder)) {
    start.folder = remembered.documentFolder;
  } else {
    for (const char* name : {"HOME", "USERPROFILE"}) {
      const char* home = std::getenv(name);
      if (home != nullptr && isFolder(home) && !isProgramFolder(home)) {
        start.folder = home;
        break;
      }
    }
    // Without a usable remembered folder no file is preselected, and the folder stays empty when
    // neither variable names a usable folder.
    return start;
  }
  if (!remembered.document.empty()) {
    const std::filesystem::path last = PathFromText(remembered.document);
    // Offered only while it is still a regular file in the start folder itself.
    if (std::filesystem::is_regular_file(last, ec) && sameFolder(PathText(last.parent_path()), start.folder))
      start.file = PathText(last.filename());
  }
  return start;
}

}  // namespace velmo
