/*
 * Carries out the find subcommand. Its options are registered on the parser, then checked into a
 * search plan, and the search runs through MeterFinder on VelmoSystem's log and link. Bad input,
 * or a log that cannot be written, is refused with exit code 2 before the search starts. Progress
 * takes one terminal line, which is wiped before the result is printed as a table or as one JSON
 * document. The search record is written beside the log, and the exit code tells both whether a
 * meter was found and whether any trace was lost.
 */
#include "app/cli/FindCommand.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/cli/PortsInUse.h"
#include "app/cli/TerminalLine.h"
#include "common/Unicode.h"
#include "finder/MeterFinder.h"
#include "platform/PathText.h"
#include "platform/PortList.h"
#include "platform/Terminal.h"
#include "platform/TerminationSignals.h"
#include "platform/WritableFolder.h"
#include "run/VelmoSystem.h"

namespace velmo {

namespace {

// 0 and 1 tell found from none found. 3 and 4 keep the same split when the record or a log line
// was lost.
constexpr int ExitFound = 0;
constexpr int ExitNoneFound = 1;
constexpr int ExitBadInput = 2;
// As velmoconf run's 3 and 4: the search's record or a line of its log was lost (said on stderr).
constexpr int ExitFoundTraceLost = 3;
constexpr int ExitNoneFoundTraceLost = 4;

// It has its own type so that Find catches only input problems and answers them with exit code 2.
// Any other exception leaves Find unchanged.
class BadInput : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string JoinedSpeeds() {
  std::string text;
  // The comma goes only between items: speeds 9600 and 19200 give "9600,19200".
  for (std::int32_t speed : DefaultSearchSpeeds) text += (text.empty() ? "" : ",") + std::to_string(speed);
  return text;
}

SearchPlan PlanOf(const FindOptions& options, std::vector<LeftOutPort>& leftOut) {
  SearchPlan plan;
  // An empty --port is refused rather than read as all, so all must be asked for by name.
  if (options.port.empty()) throw BadInput("--port: empty; give a port or all");
  if (options.port == "all") {
    // A search writes to every port it tries: never to the system's console, nor under another
    // program's feet.
    plan.ports = GetComPorts();
    // Find reports each port named in the returned list on stderr and in the log.
    leftOut = LeaveOutPortsInUse(plan.ports);
  } else {
    plan.ports = {options.port};
  }
  // The flag is set by the parser's callback, so a --speeds given with empty text is still parsed
  // and its problem reported. Without the flag, plan.speeds keeps its start value.
  if (options.speedsGiven) {
    const ParsedList<std::int32_t> speeds = ParseSpeedList(options.speeds);
    if (!speeds.problem.empty()) throw BadInput("--speeds: " + speeds.problem);
    plan.speeds = speeds.items;
  }
  // Addresses are parsed whether or not they were given, so the default text goes through the same
  // check.
  const ParsedList<int> addresses = ParseAddressList(options.addresses);
  if (!addresses.problem.empty()) throw BadInput("--addresses: " + addresses.problem);
  plan.addresses = addresses.items;
  if (options.waitGiven) {
    const std::optional<int> wait = ParseScanWait(options.waitMs);
    if (!wait)
      throw BadInput("--wait-ms: \"" + EscapeControls(options.waitMs) +
                     "\" is not a whole number of milliseconds from 1 to " + std::to_string(MaxScanWaitMs));
    plan.scanWaitMs = *wait;
  }
  return plan;
}

// A probe on one line of the terminal: "поиск 3 из 14: COM3 9600 бит/с, адрес 1; найдено 0".
std::string ProbeText(const SearchProgress& p) {
  return "поиск " + std::to_string(p.probe) + " из " + std::to_string(p.total) + ": " +
         EscapeControls(p.port) + " " + std::to_string(p.speed) + " бит/с, адрес " +
         std::to_string(p.address) + "; найдено " + std::to_string(p.found);
}

std::string Padded(const std::string& text, std::size_t width) {
  // Width is counted in UTF-16 units, not bytes, so a Cyrillic cell (two bytes a letter in UTF-8)
  // pads like a Latin one. A text already as wide as the column gets no spaces.
  const std::size_t length = Utf16Length(text);
  return text + std::string(width > length ? width - length : 0, ' ');
}

void PrintTable(const SearchRecord& record) {
  const std::vector<std::string> head = {"port", "speed", "address", "meter", "version", "serial"};
  std::vector<std::vector<std::string>> rows;
  for (const FoundMeter& m : record.meters)
    rows.push_back({EscapeControls(m.port), std::to_string(m.speed), std::to_string(m.address), m.name,
                    m.version, EscapeControls(m.serial)});
  std::vector<std::size_t> widths(head.size());
  // Each column is as wide as its widest cell, heading included.
  for (std::size_t c = 0; c < head.size(); ++c) {
    widths[c] = Utf16Length(head[c]);
    for (const auto& row : rows) widths[c] = std::max(widths[c], Utf16Length(row[c]));
  }
  const auto print = [&widths](const std::vector<std::string>& row) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c)
      line += c + 1 < row.size() ? Padded(row[c], widths[c] + 2) : row[c];
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::cout << line << '\n';
  };
  print(head);
  for (const auto& row : rows) print(row);
}

std::string ResultJson(const SearchRecord& record, const std::vector<LeftOutPort>& leftOut,
                       const std::filesystem::path& recordFile) {
  nlohmann::ordered_json root = nlohmann::ordered_json::object();
  root["outcome"] = record.outcome;
  nlohmann::ordered_json meters = nlohmann::ordered_json::array();
  for (const FoundMeter& m : record.meters) meters.push_back(FoundMeterJson(m));
  root["meters"] = meters;
  nlohmann::ordered_json problems = nlohmann::ordered_json::array();
  // Each port and speed that could not be searched keeps its own entry with the reason text.
  for (const SearchRecord::PortProblem& p : record.portProblems)
    problems.push_back({{"port", p.port}, {"speed", p.speed}, {"text", p.text}});
  root["port_problems"] = problems;
  nlohmann::ordered_json left = nlohmann::ordered_json::array();
  for (const LeftOutPort& p : leftOut) left.push_back({{"port", p.port}, {"text", p.why}});
  root["left_out"] = left;
  root["probes"] = record.probes.size();
  // Seconds become whole milliseconds, rounded half up: 1.2346 s gives 1235.
  root["ms"] = static_cast<long long>(record.seconds * 1000 + 0.5);
  // An empty path is written as an empty string, so the key is always present.
  root["record"] = recordFile.empty() ? std::string() : PathText(recordFile);
  // Output is indented by two spaces. Invalid UTF-8 is replaced rather than making dump throw.
  return root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

CLI::App* AddFindCommand(CLI::App& app, FindOptions& options) {
  CLI::App* find = app.add_subcommand(
      "find", "Find the meter: try each speed and address with the identification read only (never a write)");
  find->add_option("--port", options.port, "Serial port to search, or all (default: all the system knows)");
  // The callback marks the option as given, so PlanOf can tell the default from a list the
  // operator wrote.
  find->add_option("--speeds", options.speeds, "Speeds to try, in order (default: " + JoinedSpeeds() + ")")
      ->each([&options](const std::string&) { options.speedsGiven = true; });
  find->add_option("--addresses", options.addresses, "Addresses to try: 1,5,10-20 or 1-247 (default: 1)");
  find->add_option("--wait-ms", options.waitMs,
                   "How long each probe waits for the first byte of a reply, ms (default: " +
                       std::to_string(DefaultScanWaitMs) + ")")
      ->each([&options](const std::string&) { options.waitGiven = true; });
  find->add_option("--log-dir", options.logDir,
                   "Folder of the operation log (default: Protocols beside the program)");
  find->add_flag("--json", options.json, "One JSON document on the output, for scripts");
  return find;
}

int Find(const std::filesystem::path& programFile, const FindOptions& options, const std::string& program) {
  SearchPlan plan;
  std::vector<LeftOutPort> leftOut;
  VelmoSystem system;
  system.Log().SetProgramFile(programFile);
  // Only BadInput is caught here. Each refusal is written to stderr with the command's prefix and
  // ends Find before any search.
  try {
    plan = PlanOf(options, leftOut);
    plan.program = program;
    // A folder named on the command line must be writable. The default folder is checked only
    // through the log's file check below.
    if (!options.logDir.empty()) {
      system.Log().SetLogFolder(PathFromText(options.logDir));
      const std::string problem = WritableFolderProblem(system.Log().LogFolder());
      if (!problem.empty())
        throw BadInput("Cannot use the log folder " + EscapeControls(PathText(system.Log().LogFolder())) +
                       ": " + problem);
    }
    // As for a run: no search that could leave no trace.
    const std::string problem = system.Log().FileProblem();
    if (!problem.empty()) throw BadInput("Поиск не начат: " + problem);
  } catch (const BadInput& e) {
    std::cerr << "velmoconf find: " << e.what() << std::endl;
    return ExitBadInput;
  }
  // Called before the search's first log line, so that FirstLostLine, read after the search,
  // concerns lines written from here on.
  system.Log().ForgetLostLines();
  for (const LeftOutPort& p : leftOut) {
    // With --json, stderr gets no left-out lines because the JSON's left_out array carries them.
    // The log gets them either way.
    if (!options.json) std::cerr << EscapeControls(p.port) << ": пропущен: " << p.why << '\n';
    system.Log().WriteLog("поиск: порт " + EscapeControls(p.port) + " пропущен: " + p.why);
  }
  // Either the system knows no port or every port was left out, and the text form says which. The
  // JSON form still prints a document, with outcome none.
  if (plan.ports.empty()) {
    if (options.json) {
      SearchRecord none;
      none.outcome = "none";
      std::cout << ResultJson(none, leftOut, {}) << std::flush;
    } else {
      std::cerr << (leftOut.empty() ? "No serial ports are known to the system."
                                    : "No serial port is left to search.")
                << std::endl;
    }
    return ExitNoneFound;
  }

  MeterFinder finder(system.Log(), system.Link());
  // The line is on only for the text form with stderr on a terminal, so scripts and JSON readers
  // never see it.
  TerminalLine progress(std::cout, std::cerr, !options.json && StandardErrorIsTerminal());
  // Wiped also when the search ends in an exception, before its message is printed.
  struct Wipe {
    TerminalLine& line;
    ~Wipe() { line.Clear(); }
  } wipe{progress};
  // A termination request stops the search with outcome Stopped. The meters found up to then are
  // still printed and recorded.
  finder.StopRequested = [] { return TerminationRequested() != 0; };
  finder.Progress = [&progress](const SearchProgress& p) { progress.Show(ProbeText(p)); };
  const SearchOutcome outcome = finder.Search(plan);
  // Cleared before any result, so the first line of output does not start after the progress text.
  progress.Clear();
  const SearchRecord& record = finder.Record();
  const std::filesystem::path recordFile = WriteSearchRecordBeside(record, system.Log().LogFolder());
  // What of the trace was lost (a disk that filled), said as a run says it.
  std::string lost;
  // An empty path means the record could not be written, which counts as lost trace.
  if (recordFile.empty())
    lost = "Запись о поиске не сохранена в папку " + EscapeControls(PathText(system.Log().LogFolder()));
  if (!system.Log().FirstLostLine().empty())
    lost += (lost.empty() ? "" : "\n") +
            std::string("Журнал записан не полностью, первая потерянная строка: ") +
            system.Log().FirstLostLine();

  if (options.json) {
    std::cout << ResultJson(record, leftOut, recordFile) << std::flush;
  } else {
    for (const SearchRecord::PortProblem& p : record.portProblems)
      std::cerr << EscapeControls(p.port) << " " << p.speed << ": " << p.text << '\n';
    if (outcome == SearchOutcome::Stopped) std::cerr << "The search was stopped." << '\n';
    // The probe count shows how wide a search that found nothing was.
    if (record.meters.empty())
      std::cout << "No meter answered (" << record.probes.size() << " probes)." << '\n';
    else
      PrintTable(record);
    std::cout << std::flush;
    std::cerr << std::flush;
  }
  // A loss goes to the log and to stderr and turns the exit code into 3 or 4, keeping the found /
  // none-found split.
  if (!lost.empty()) {
    system.Log().WriteLog(lost);
    std::cerr << lost << std::endl;
    return record.meters.empty() ? ExitNoneFoundTraceLost : ExitFoundTraceLost;
  }
  return record.meters.empty() ? ExitNoneFound : ExitFound;
}

}  // namespace velmo
