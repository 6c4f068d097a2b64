#include "run/OutputFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <system_error>

#include "common/OperationLog.h"
#include "common/Unicode.h"
#include "platform/AppendFile.h"
#include "platform/FileStream.h"
#include "platform/PathText.h"
#include "platform/WholeFile.h"
#include "platform/WritableFolder.h"

namespace velmo {

namespace {

constexpr char OwnLogText[] = "it is the operation log";

bool Digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The names the log folder's own files have: yyyy-mm-dd_<program>.log, yyyy-mm-dd_hhnnss_<serial>.json
// (and _search.json), yyyy-mm-dd_hhnnss_series.csv.
std::string OwnNameProblem(std::string_view name) {
  if (name.size() < 12 || !Digits(name.substr(0, 4)) || name[4] != '-' || !Digits(name.substr(5, 2)) ||
      name[7] != '-' || !Digits(name.substr(8, 2)) || name[10] != '_')
    return {};
  if (EndsWith(name, ".log")) return OwnLogText;
  if (EndsWith(name, ".json")) return "it is a record kept by the program";
  if (EndsWith(name, "_series.csv")) return "it is a series summary";
  return {};
}

// The first bytes of a regular file (never a pipe: the caller has looked at what it is).
std::string HeadOf(const std::filesystem::path& file) {
  std::FILE* in = OpenFileStream(file, "rb");
  if (in == nullptr) return {};
  std::string head(512, '\0');
  head.resize(std::fread(head.data(), 1, head.size(), in));
  std::fclose(in);
  return head;
}

}  // namespace

OwnFiles OwnFilesOf(const OperationLog& log) { return {log.LogFolder(), {{log.LogFile(), OwnLogText}}}; }

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec)) return true;
  const std::filesystem::path first = std::filesystem::weakly_canonical(a, ec);
  if (ec) return false;
  const std::filesystem::path second = std::filesystem::weakly_canonical(b, ec);
  return !ec && first == second;
}

bool LooksLikeOwnRecord(std::string_view head) {
  std::string packed;
  for (char c : head)
    if (!std::isspace(static_cast<unsigned char>(c))) packed += c;
  if (packed.rfind("{\"program\":\"", 0) != 0) return false;
  // The program's name and version hold no quote; the member after it is the start.
  const std::size_t end = packed.find('"', 12);
  return end != std::string::npos && packed.compare(end, 12, "\",\"started\":") == 0;
}

std::string OutputFileProblem(const std::filesystem::path& file, const OwnFiles& own, bool replace) {
  std::error_code ec;
  // The name itself, not what a link leads to: writing through a link would put the file where
  // its maker chose.
  const std::filesystem::file_status status = std::filesystem::symlink_status(file, ec);
  if (std::filesystem::is_symlink(status)) return "it is a symbolic link";
  if (std::filesystem::is_directory(status)) return "it is a folder";
  const bool exists = std::filesystem::exists(status);
  if (exists && !std::filesystem::is_regular_file(status))
    return "it is not a regular file (a pipe or a device)";
  for (const auto& [kept, what] : own.named)
    if (SameFile(file, kept)) return what;
  const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  const std::filesystem::path folder = ec ? file.parent_path() : absolute.parent_path();
  // A daily log is the program's by its name wherever it is (velmoconf --log-dir puts one in
  // any folder); records and summaries by their names in the log's folder, and anywhere by what
  // they hold.
  const std::string problem = OwnNameProblem(PathText(file.filename()));
  if (!problem.empty() &&
      (problem == OwnLogText || (!own.logFolder.empty() && SameFile(folder, own.logFolder))))
    return problem;
  if (exists && LooksLikeOwnRecord(HeadOf(file))) return "it is a record kept by the program";
  if (exists && !replace) return "it is there already (--force writes over it)";
  if (exists && !CanAppendToFile(file)) return "it cannot be written";
  if (!std::filesystem::is_directory(folder, ec))
    return "its folder " + EscapeControls(PathText(folder)) + " does not exist";
  // The file is written beside it first, then renamed.
  if (!WritableFolderProblem(folder).empty()) return "files cannot be written in its folder";
  return {};
}

std::string WriteOutputFile(const std::filesystem::path& file, std::string_view bytes, const OwnFiles& own,
                            bool replace) {
  std::string problem = OutputFileProblem(file, own, replace);
  if (!problem.empty()) return problem;
  switch (WriteWholeFile(file, bytes, replace)) {
    case WholeFileOutcome::Written:
      return {};
    case WholeFileOutcome::Exists:
      return "it is there already (--force writes over it)";
    case WholeFileOutcome::Failed:
      break;
  }
  return "it cannot be written";
}

}  // namespace velmo
