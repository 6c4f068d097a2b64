#pragma once
// velmoconf support: one file for support (run/SupportFile).
#include <filesystem>
#include <string>

namespace CLI {
class App;
}

namespace velmo {

struct SupportOptions {
  std::string out, logDir;
  bool force = false;  // write over a file that is there (never the log, a record or a document)
};

CLI::App* AddSupportCommand(CLI::App& app, SupportOptions& options);

// Writes the file whole or not at all, over a file that is there only with `force`, never over
// the log, a record or a document the quoted records name; prints its path. Exit 0, or 2 when it
// cannot be written there (said why).
int Support(const std::filesystem::path& programFile, const SupportOptions& options,
            const std::string& program);

}  // namespace velmo
