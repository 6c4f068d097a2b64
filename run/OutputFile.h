#pragma once
// Files written where the operator says: the record of `run --report`, the protocol page, the
// support file, the schema. A name typed on a command line may be anything: a device, a pipe, a
// link into another folder, the day's log, a record or the scheme itself. What the program keeps
// as its trace, and what it reads, must never be written over, and a file already there only when
// the operator said so.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmo {

class OperationLog;

struct OwnFiles {
  // The log's folder: its daily logs, the records and the series' summaries beside them are kept.
  std::filesystem::path logFolder;
  // Files kept by name, each with the phrase that says what it is ("it is the document").
  std::vector<std::pair<std::filesystem::path, std::string>> named;
};

// The log's folder with the day's log named in it.
OwnFiles OwnFilesOf(const OperationLog& log);

// Why `file` cannot take a file written on the operator's word; empty when it can. It must be a
// regular file or not there yet (no folder, pipe, device or symbolic link), none of the program's
// own (a log, a record of a run or a search, a summary, a named file), and there already only when
// `replace` is given; its folder must be there and take files. A phrase that follows "Cannot use
// the record file X: ", "Cannot write the protocol to X: ", ...
std::string OutputFileProblem(const std::filesystem::path& file, const OwnFiles& own, bool replace);

// The bytes written to `file` whole or not at all, after OutputFileProblem has found nothing
// against it; without `replace` a file that has appeared there since is left as it is. Empty
// when written, otherwise why not (a phrase as above).
std::string WriteOutputFile(const std::filesystem::path& file, std::string_view bytes, const OwnFiles& own,
                            bool replace);

// Whether two names lead to one file (the same file, or the same place for one not there yet).
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether the text begins as a record of this program does (a run's or a search's): an object
// whose first member is "program" and whose second is "started".
bool LooksLikeOwnRecord(std::string_view head);

}  // namespace velmo
