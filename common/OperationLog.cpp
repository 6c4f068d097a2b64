#include "common/OperationLog.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <system_error>

#include "common/CodePage.h"
#include "common/Unicode.h"
#include "platform/AppendFile.h"
#include "platform/LocalTime.h"
#include "platform/PathText.h"
#include "platform/ProgramFile.h"
#include "platform/WritableFolder.h"

namespace velmo {

namespace {

// The meter's operators expect this many lines of history in the window; older ones go.
constexpr int kViewLineLimit = 300;

// A view line shows at most this many characters: a document may hold a text of megabytes, and a
// window's text control takes seconds to lay out such a line between two requests. The file
// keeps the line whole.
constexpr std::size_t kViewLineCharacters = 1000;

std::string ViewLine(const std::string& line) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;  // within a character
    if (++characters > kViewLineCharacters) return line.substr(0, i) + "…";
  }
  return line;
}

struct LocalStamp {
  std::tm tm{};
  int millis = 0;
};

LocalStamp ToLocal(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<milliseconds>(when.time_since_epoch());
  auto secs = duration_cast<seconds>(sinceEpoch);
  auto millis = (sinceEpoch - secs).count();
  if (millis < 0) {  // before 1970: keep the milliseconds within 0..999
    millis += 1000;
    secs -= seconds(1);
  }
  LocalStamp stamp;
  stamp.tm = LocalTimeOf(static_cast<std::time_t>(secs.count()));
  stamp.millis = static_cast<int>(millis);
  return stamp;
}

std::string TimeStamp(const LocalStamp& s, bool fullDate) {
  char text[48];
  if (fullDate) {
    std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d:%02d.%03d", s.tm.tm_mday, s.tm.tm_mon + 1,
                  s.tm.tm_year + 1900, s.tm.tm_hour, s.tm.tm_min, s.tm.tm_sec, s.millis);
  } else {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", s.tm.tm_hour, s.tm.tm_min, s.tm.tm_sec, s.millis);
  }
  return text;
}

std::string FileDate(const LocalStamp& s) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", s.tm.tm_year + 1900, s.tm.tm_mon + 1, s.tm.tm_mday);
  return text;
}

}  // namespace

std::filesystem::path ChooseWritableFolder(
    const std::filesystem::path& own, const std::filesystem::path& fallback,
    const std::function<bool(const std::filesystem::path&)>& canWrite) {
  if (canWrite(own)) return own;
  if (!fallback.empty() && canWrite(fallback)) return fallback;
  return own;
}

namespace {

bool CanWrite(const std::filesystem::path& folder) { return WritableFolderProblem(folder).empty(); }

std::string WithSeparator(std::string folder) {
  if (folder.empty() || folder.back() != std::filesystem::path::preferred_separator)
    folder.push_back(static_cast<char>(std::filesystem::path::preferred_separator));
  return folder;
}

}  // namespace

std::string ProgramBaseNameOf(std::string_view fileName) {
  std::u32string name = DecodeUtf8(fileName);
  const auto slash = name.find_last_of(U"/\\");
  if (slash != std::u32string::npos) name.erase(0, slash + 1);

  // npos: no place to cut.
  std::size_t p = name.rfind(U'_');
  if (p != std::u32string::npos && !(p + 1 < name.size() && name[p + 1] >= U'0' && name[p + 1] <= U'9'))
    p = std::u32string::npos;
  if (p == std::u32string::npos) p = name.rfind(U'.');
  if (p != std::u32string::npos) name.erase(p, 20);
  return EncodeUtf8(name);
}

std::string OutsideLogText(std::string_view text) {
  std::string shown = EscapeControls(text);
  if (shown.rfind("===", 0) == 0) shown.replace(0, 1, "\\u003d");
  return shown;
}

OperationLog::OperationLog() : clock_([] { return std::chrono::system_clock::now(); }) {}

void OperationLog::SetProgramFile(const std::filesystem::path& programFile) {
  // A relative path is fixed against the current folder now, at start-up, so that a later
  // change of folder does not move the log or the schema file.
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(programFile, ec);
  if (ec) full = programFile;
  programFolder_ = WithSeparator(PathText(full.parent_path()));
  programBaseName_ = ProgramBaseNameOf(PathText(full.filename()));
  decidedLogFolder_.reset();
  decidedFilesFolder_.reset();
}

void OperationLog::SetLogFolder(const std::filesystem::path& folder) {
  logFolder_ = folder;
  logFolderSet_ = true;
}

std::filesystem::path OperationLog::LogFolder() const {
  if (logFolderSet_) return logFolder_;
  if (!decidedLogFolder_) {
    const std::filesystem::path user = UserDataFolder(UserFolderName);
    decidedLogFolder_ = ChooseWritableFolder(PathFromText(programFolder_ + "Protocols"),
                                             user.empty() ? user : user / "Protocols", CanWrite);
  }
  return *decidedLogFolder_;
}

bool OperationLog::LogFolderMoved() const {
  return !logFolderSet_ && LogFolder() != PathFromText(programFolder_ + "Protocols");
}

std::string OperationLog::FilesFolder() const {
  if (programFolder_.empty()) return programFolder_;  // no program file given: the current folder
  if (!decidedFilesFolder_) {
    const std::filesystem::path own = PathFromText(programFolder_);
    const std::filesystem::path chosen = ChooseWritableFolder(own, UserDataFolder(UserFolderName), CanWrite);
    decidedFilesFolder_ = chosen == own ? programFolder_ : WithSeparator(PathText(chosen));
  }
  return *decidedFilesFolder_;
}

void OperationLog::SetClock(Clock clock) {
  clock_ = clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); });
}

void OperationLog::SetCodePage(const CodePage* codePage) { codePage_ = codePage; }

bool OperationLog::WriteLog(std::string_view message) {
  try {
    const LocalStamp now = ToLocal(clock_());
    std::string line;
    if (message.empty() || message.substr(0, 3) == "===") {
      line = std::string(message);
    } else {
      line = "---" + TimeStamp(now, LogFullDate) + ": " + messagePrefix_;
      line += message;
    }

    if (view_ != nullptr) {
      try {
        while (view_->LineCount() > kViewLineLimit) view_->DeleteFirstLine();
        view_->AppendLine(ViewLine(line));
      } catch (...) {
        // The view is a convenience; the file is the record, so it is still written.
      }
    }

    if (!LogToFile) return true;

    const std::filesystem::path folder = LogFolder();
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) std::filesystem::create_directory(folder, ec);
    // A failure to create the folder shows up as a failure to create the file.

    const std::filesystem::path file = folder / PathFromText(FileDate(now) + "_" + programBaseName_ + ".log");
    const CodePage& codePage = codePage_ != nullptr ? *codePage_ : CodePage::Ansi();
    // A new day's file starts with an empty line. One line at a time from this program: a write
    // that the system splits (a full disk, a signal) cannot let another thread's line in.
    static std::mutex appending;
    bool appended = false;
    {
      const std::lock_guard<std::mutex> lock(appending);
      appended = AppendToFile(file, codePage.ToBytes(line) + "\r\n", "\r\n");
    }
    if (appended) return true;
    if (firstLostLine_.empty()) firstLostLine_ = EscapeControls(PathText(file)) + ": " + TimeStamp(now, true);
    return false;
  } catch (...) {
    if (firstLostLine_.empty()) firstLostLine_ = "?";
    return false;
  }
}

std::filesystem::path OperationLog::LogFile() const {
  return LogFolder() / PathFromText(FileDate(ToLocal(clock_())) + "_" + programBaseName_ + ".log");
}

std::string OperationLog::FileProblem() const {
  if (!LogToFile) return {};
  const std::filesystem::path folder = LogFolder();
  if (!WritableFolderProblem(folder).empty())
    return "папка журнала " + EscapeControls(PathText(folder)) + " недоступна для записи";
  const std::filesystem::path file = LogFile();
  if (!CanAppendToFile(file))
    return "файл журнала " + EscapeControls(PathText(file)) + " недоступен для записи";
  return {};
}

}  // namespace velmo
