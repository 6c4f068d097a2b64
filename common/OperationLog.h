#pragma once
// The operation log: the system's only record of what happened. Each message becomes one
// time-stamped line in the attached view (the window's text area; a very long line is cut there,
// never in the file) and in the daily file
// <log folder>/yyyy-mm-dd_<ProgramBaseName>.log, written in the ANSI code page with CR LF.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmo {

class CodePage;

// What the log needs of a multi-line text view. The window implements it.
class LogView {
 public:
  virtual ~LogView() = default;
  virtual int LineCount() const = 0;
  virtual void DeleteFirstLine() = 0;
  virtual void AppendLine(const std::string& line) = 0;
};

// The folder the program's files go to: `own` when it can be written, otherwise `fallback` when
// there is one and it can be written, otherwise `own` (whose failure is then the one seen).
std::filesystem::path ChooseWritableFolder(const std::filesystem::path& own,
                                           const std::filesystem::path& fallback,
                                           const std::function<bool(const std::filesystem::path&)>& canWrite);

// The user's folder for the program's files when the program's own folder cannot be written.
inline constexpr const char* UserFolderName = "VelmoConfigurator";

// The program's name as the log file names take it: the file name without its folder, cut at its
// last underscore when a digit follows that underscore, otherwise at its last dot, if any. At most
// 20 characters (not bytes) are cut: "VelmoConfigurator_1_5.exe" -> "VelmoConfigurator_1",
// "Velmo_Conf.exe" -> "Velmo_Conf", "a_1234567890123456789012345.exe" -> "a012345.exe".
std::string ProgramBaseNameOf(std::string_view fileName);

// A text from outside (a meter's, a document's) that begins a log line: escaped as EscapeControls
// does, and a leading "===", which the log writes unstamped as its own separator, with its first
// "=" shown as \u003d, so that no meter can write a line that reads as the log's own.
std::string OutsideLogText(std::string_view text);

class OperationLog {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  OperationLog();

  // Fixes ProgramFolder (with its trailing separator) and ProgramBaseName from the program
  // file's path, and the log folder to ProgramFolder + "Protocols" unless SetLogFolder named one.
  void SetProgramFile(const std::filesystem::path& programFile);
  const std::string& ProgramFolder() const { return programFolder_; }
  const std::string& ProgramBaseName() const { return programBaseName_; }

  // A folder named here is used as it is, never replaced.
  void SetLogFolder(const std::filesystem::path& folder);
  // Protocols beside the program, or, when that cannot be made or written (an installed
  // program), Protocols in the user's data folder for the program. Decided on first use and
  // kept for the rest of the program's life.
  std::filesystem::path LogFolder() const;
  // True when the log went to the user's data folder because the program's folder could not
  // be written; the program then says where the log is.
  bool LogFolderMoved() const;
  // Where the program's other files (the schema) go: ProgramFolder, or the user's data folder
  // for the program by the same rule. With its trailing separator.
  std::string FilesFolder() const;

  void AttachView(LogView* view) { view_ = view; }
  LogView* View() const { return view_; }

  // Tests pin the time; the default is the system clock, shown in local time.
  void SetClock(Clock clock);
  // The code page of the file's lines; CodePage::Ansi() by default.
  void SetCodePage(const CodePage* codePage);

  // Put before every stamped message ("[/dev/ttyUSB1] "), so that the lines of several ports in
  // one shared file tell which port they are about; empty by default.
  void SetMessagePrefix(std::string prefix) { messagePrefix_ = std::move(prefix); }

  // True when the line reached the file (or LogToFile is off); never throws. Several logs of one
  // program (one per port) may write at once: each line reaches the file whole, never mixed with
  // another inside it.
  bool WriteLog(std::string_view message);

  // The day's file that a line written now goes to.
  std::filesystem::path LogFile() const;
  // Why a line written now could not reach the file: the folder cannot be made or written, or
  // the day's file is there but cannot be added to (another user's, a folder, a pipe). Empty when
  // it can, or when LogToFile is off. Asked before a run, so that a run is never the first to find
  // out; writes nothing to the day's file.
  std::string FileProblem() const;
  // The first line since ForgetLostLines that did not reach the file, with its file: "<file>:
  // <time stamp>"; empty when every line did.
  const std::string& FirstLostLine() const { return firstLostLine_; }
  void ForgetLostLines() { firstLostLine_.clear(); }

  bool LogToFile = true;
  bool LogFullDate = true;

 private:
  std::string programFolder_;
  std::string programBaseName_;
  std::filesystem::path logFolder_;
  bool logFolderSet_ = false;
  // The decisions about the program's folder, made once.
  mutable std::optional<std::filesystem::path> decidedLogFolder_;
  mutable std::optional<std::string> decidedFilesFolder_;
  LogView* view_ = nullptr;
  Clock clock_;
  const CodePage* codePage_ = nullptr;
  std::string firstLostLine_;
  std::string messagePrefix_;
};

}  // namespace velmo
