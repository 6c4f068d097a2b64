#include "platform/WholeFile.h"

#include "platform/PathText.h"

namespace velmo {

std::filesystem::path WriteWholeFileUnderNewName(const std::filesystem::path& folder, const std::string& stem,
                                                 const std::string& extension, std::string_view bytes) {
  // Bounded only so that a folder gone wrong cannot keep the caller here.
  for (int n = 1; n <= 1000; ++n) {
    const std::filesystem::path file =
        folder / PathFromText(stem + (n == 1 ? std::string() : "_" + std::to_string(n)) + extension);
    switch (WriteWholeFile(file, bytes, false)) {
      case WholeFileOutcome::Written:
        return file;
      case WholeFileOutcome::Exists:
        continue;
      case WholeFileOutcome::Failed:
        return {};
    }
  }
  return {};
}

}  // namespace velmo
