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
};

CLI::App* AddSupportCommand(CLI::App& app, SupportOptions& options);

// Writes the file whole or not at all; prints its path. Exit 0, or 2 when it cannot be written.
int Support(const std::filesystem::path& programFile, const SupportOptions& options,
            const std::string& program);

}  // namespace velmo
