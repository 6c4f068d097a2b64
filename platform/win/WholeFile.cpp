/*
 * Writes a whole file through a hidden temporary beside it, which is written, flushed and closed
 * before it is moved onto the target name. The target therefore either keeps its old contents or
 * gets all the new bytes. The result is Written, Exists (replace was false and the name was
 * already taken) or Failed, and on any result but Written the temporary is deleted.
 */
#include "platform/WholeFile.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/win/WriteAll.h"

namespace velmo {

WholeFileOutcome WriteWholeFile(const std::filesystem::path& file, std::string_view bytes, bool replace) {
  static std::atomic<unsigned> count{0};
  // The process id and a per-process counter keep the temporary names of concurrent calls apart,
  // e.g. ".page.html.part-412-0". CREATE_NEW still fails rather than open a name that is already
  // taken.
  const std::filesystem::path temporary =
      file.parent_path() / (L"." + file.filename().wstring() + L".part-" +
                            std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(count++));
  HANDLE handle =
      CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return WholeFileOutcome::Failed;
  // Flushing before the move puts the data on disk before the target name points to it.
  const bool written = WriteAll(handle, bytes) && FlushFileBuffers(handle) != 0;
  const bool closed = CloseHandle(handle) != 0;
  WholeFileOutcome outcome = WholeFileOutcome::Failed;
  if (written && closed) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken, in one step.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExW(temporary.c_str(), file.c_str(), flags)) {
      outcome = WholeFileOutcome::Written;
    } else {
      // Only a refused move without replace counts as Exists; any other error, or any error with
      // replace, stays Failed.
      const DWORD error = GetLastError();
      if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
        outcome = WholeFileOutcome::Exists;
    }
  }
  if (outcome != WholeFileOutcome::Written) DeleteFileW(temporary.c_str());
  return outcome;
}

}  // namespace velmo
