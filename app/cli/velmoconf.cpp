// velmoconf: the configuration run from a terminal, for scripting, for commissioning many
// meters in a row and for checking a scheme before going to the field. It runs exactly the code
// the window runs.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "app/cli/BatchRun.h"
#include "app/cli/ConsoleFrontEnd.h"
#include "app/cli/FindCommand.h"
#include "app/cli/PortsInUse.h"
#include "app/cli/ProtocolCommand.h"
#include "app/cli/SupportCommand.h"
#include "common/CodePage.h"
#include "common/Unicode.h"
#include "document/DocumentCheck.h"
#include "document/DocumentLoader.h"
#include "document/SchemaExport.h"
#include "plan/DryRun.h"
#include "platform/AppendFile.h"
#include "platform/CommandLine.h"
#include "platform/FileStream.h"
#include "platform/PathText.h"
#include "platform/PortList.h"
#include "platform/ProgramFile.h"
#include "platform/StandardOutput.h"
#include "platform/Terminal.h"
#include "platform/TerminationSignals.h"
#include "platform/WritableFolder.h"
#include "run/ConfigurationRun.h"
#include "run/OutputFile.h"
#include "run/VelmoSystem.h"

#ifndef VELMO_VERSION
#define VELMO_VERSION ""
#endif

namespace {

using namespace velmo;

// A command line that asks for what cannot be done; told as a usage error.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Exit codes a script can rely on.
constexpr int ExitCompleted = 0;
constexpr int ExitRunFailed = 1;
constexpr int ExitGeneralError = 2;
// The meter was configured, but the record or a line of the log was lost (said on stderr).
constexpr int ExitCompletedTraceLost = 3;
// The run failed, and the record or a line of the log was lost as well.
constexpr int ExitFailedTraceLost = 4;
constexpr int ExitUsage = 64;  // EX_USAGE

int ExitOf(RunOutcome outcome) { return outcome == RunOutcome::Completed ? ExitCompleted : ExitRunFailed; }

// A path as the terminal gets it: a name may hold line breaks or a terminal's escape codes.
std::string Shown(const std::filesystem::path& path) { return EscapeControls(PathText(path)); }

// A log folder the operator named must hold the record: made whole if missing, and proved
// writable, with the day's file in it, before anything goes to the meter. (The described log
// beside the program is checked by the run itself; a folder named on the command line is a
// promise.)
void PrepareLogFolder(const OperationLog& log) {
  const std::filesystem::path folder = log.LogFolder();
  const std::string problem = WritableFolderProblem(folder);
  if (!problem.empty())
    throw std::runtime_error("Cannot use the log folder " + Shown(folder) + ": " + problem);
  if (!CanAppendToFile(log.LogFile()))
    throw std::runtime_error("Cannot use the log file " + Shown(log.LogFile()) + ": it cannot be written");
}

// The record file the operator named, proved able to take the record before anything goes to
// the meter; never one of the files the run reads or writes itself.
void PrepareRecordFile(const std::filesystem::path& file, const OperationLog& log,
                       const std::filesystem::path& document, bool force) {
  OwnFiles own = OwnFilesOf(log);
  own.named.emplace_back(document, "it is the document");
  const std::string problem = OutputFileProblem(file, own, force);
  if (!problem.empty())
    throw std::runtime_error("Cannot use the record file " + Shown(file) + ": " + problem);
}

int Run(const std::filesystem::path& programFile, const std::string& port, const std::string& speed,
        int address, const std::string& logDir, const std::string& document, const std::string& report,
        bool force) {
  VelmoSystem system;
  system.Log().SetProgramFile(programFile);
  if (!logDir.empty()) {
    system.Log().SetLogFolder(PathFromText(logDir));
    PrepareLogFolder(system.Log());
  } else if (system.Log().LogFolderMoved()) {
    // An installed program cannot write beside itself: say where the log and the record went.
    std::cerr << "The operation log goes to " << Shown(system.Log().LogFolder()) << std::endl;
  }
  const std::filesystem::path reportFile = PathFromText(report);
  if (!report.empty()) PrepareRecordFile(reportFile, system.Log(), PathFromText(document), force);
  ConsoleFrontEnd frontEnd(std::cout, std::cerr);
  frontEnd.ShowProgressOnTerminal(StandardErrorIsTerminal());
  RunRequest request{PathFromText(document), port, speed, static_cast<std::uint8_t>(address)};
  PlanRequest(request);
  request.program = std::string("velmoconf ") + VELMO_VERSION;
  // The commissioning record: the named file, or beside the day's log. Written for a general
  // error too, which then goes on to the general error handler.
  const RunOutcome outcome =
      system.Run().RunKeepingRecord(request, frontEnd, system.Log().LogFolder(), reportFile, force);
  const int signal = TerminationRequested();
  if (outcome == RunOutcome::Stopped && signal != 0) {
    // The run has logged "Операция прервана" with the last step done; the log also says why.
    system.Log().WriteLog(std::string(InterruptedBySignalText) + TerminationName(signal));
    return TerminationExitStatus(signal);
  }
  if (!system.Run().TraceProblem().empty())
    return outcome == RunOutcome::Completed ? ExitCompletedTraceLost : ExitFailedTraceLost;
  return ExitOf(outcome);
}

// Several ports, or a series: every meter with its own record beside the log, one summary.
int Batch(const std::filesystem::path& programFile, std::vector<std::string> ports, bool series,
          const std::string& speed, int address, const std::string& logDir, const std::string& document,
          const std::string& report) {
  if (!report.empty()) throw UsageError("--report names the record of one run; a batch writes one per meter");
  if (ports.size() == 1 && ports[0] == "all") {
    ports = GetComPorts();
    if (ports.empty()) throw std::runtime_error("The system knows no serial port");
    // Every port of "all" is written to: never the system's console, nor one another program holds.
    for (const LeftOutPort& p : LeaveOutPortsInUse(ports))
      std::cerr << EscapeControls(p.port) << ": пропущен: " << p.why << '\n';
    if (ports.empty()) throw std::runtime_error("No serial port is left to configure a meter on");
  }
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (ports[i] == "all") throw UsageError("--port all stands alone");
    for (std::size_t j = 0; j < i; ++j)
      if (ports[j] == ports[i])
        throw UsageError("The port " + EscapeControls(ports[i]) +
                         " is named twice: two runs cannot share it");
  }
  BatchOptions options;
  options.ports = std::move(ports);
  options.series = series;
  options.speed = speed;
  options.address = address;
  options.logDir = logDir;
  options.document = document;
  options.programFile = programFile;
  options.program = std::string("velmoconf ") + VELMO_VERSION;
  return RunBatch(options, std::cout, std::cerr);
}

int Plan(const std::string& document, bool json) {
  // The listing is the output; the steps are its headings (and absent from the JSON).
  ConsoleFrontEnd frontEnd(std::cout, std::cerr, true);
  std::vector<PlannedRequest> partial;
  try {
    const DryRunResult result = DryRunDocument(PathFromText(document), frontEnd, &partial);
    // A run that fails has still sent what came before the failure; that is part of the plan.
    std::cout << (json ? PlanJson(result.requests) : PlanText(result.requests));
    if (!json && result.outcome == RunOutcome::Completed) std::cout << CompletionText << '\n';
    std::cout << std::flush;
    return ExitOf(result.outcome);
  } catch (...) {
    // A script reads the output as one JSON array whatever the outcome, so the JSON listing is
    // there even when nothing went out before the error.
    if (json) {
      std::cout << PlanJson(partial) << std::flush;
    } else if (!partial.empty()) {
      std::cout << PlanText(partial) << std::flush;
    }
    throw;
  }
}

int Schema(const std::filesystem::path& programFile, const std::string& out, bool force) {
  OperationLog log;
  log.SetProgramFile(programFile);
  const std::filesystem::path file = PathFromText(out.empty() ? log.FilesFolder() + SchemaFileName : out);
  // The file beside the program is the schema's own and written anew each time, but never through
  // a link or over anything that is not a file; a file named here is the operator's word, as for
  // every file written on it.
  const OwnFiles own = OwnFilesOf(log);
  const bool replace = force || out.empty();
  const std::string problem = WriteOutputFile(file, SchemaFileBytes(BuildSchema()), own, replace);
  if (!problem.empty())
    throw std::runtime_error("Cannot write the schema to " + Shown(file) + ": " + problem);
  std::cout << Shown(file) << std::endl;
  return ExitCompleted;
}

int Check(const std::string& document) {
  // Read as the run reads it: the same refusals, with the same messages.
  const std::vector<Violation> violations =
      CheckDocumentBytes(ReadDocumentFile(PathFromText(document)), CodePage::Ansi());
  bool violated = false;
  for (const Violation& v : violations) {
    std::cout << (v.warning ? "warning: " : "") << (v.place.empty() ? "" : v.place + ": ") << v.problem
              << '\n';
    violated = violated || !v.warning;
  }
  std::cout << std::flush;
  // Warnings are shown but leave the document good: the schema and the run both take it.
  return violated ? ExitRunFailed : ExitCompleted;
}

int Ports() {
  // The adapter's names come from the device: escaped like any outside text.
  for (const PortEntry& port : DescribeComPorts()) {
    const std::string adapter = AdapterText(port.adapter);
    std::cout << EscapeControls(port.name) << (adapter.empty() ? "" : "  " + EscapeControls(adapter)) << '\n';
  }
  std::cout << std::flush;
  return ExitCompleted;
}

}  // namespace

// The commands, for the message about one that does not exist.
constexpr const char* Commands[] = {"run", "plan", "schema", "ports", "check", "protocol", "find", "support"};

// CLI11 would call an unknown word "an extra argument" or ask for a subcommand; the operator
// wants to hear which commands there are.
bool UnknownCommand(const std::vector<std::string>& args) {
  if (args.empty() || args[0].empty() || args[0][0] == '-') return false;
  for (const char* command : Commands)
    if (args[0] == command) return false;
  std::cerr << "velmoconf: unknown command \"" << EscapeControls(args[0]) << "\"; the commands are:";
  for (const char* command : Commands) std::cerr << ' ' << command;
  std::cerr << "\nRun with --help for more information.\n";
  return true;
}

int main(int argc, char** argv) {
  KeepStandardDescriptorsOpen();
  SetUpStandardOutput();
  std::vector<std::string> args = CommandLineArguments(argc, argv);
  if (UnknownCommand(args)) return ExitUsage;
  CLI::App app{"VelmoConfigurator from the command line: configure a meter from a scheme, or check one"};
  app.name("velmoconf");
  // Options begin with "-" on every system: on Windows "/x" stays an argument (CLI11 would read
  // it as an option there by default).
  app.allow_windows_style_options(false);
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string(VELMO_VERSION));

  std::string speed, logDir, document, schemaOut, report;
  std::vector<std::string> portNames;
  int address = 1;
  bool json = false, series = false, force = false;
  const char* const forceHelp =
      "Write over the file named if it is there (never over a log, a record or the document)";

  CLI::App* run = app.add_subcommand("run", "Write a scheme into the meter (the window's Start)");
  run->add_option(
         "--port", portNames,
         "Serial port, e.g. /dev/ttyUSB0; repeated, a meter on each port at once; \"all\": every port "
         "the system knows")
      ->required()
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  run->add_flag(
      "--series", series,
      "Configure one meter after another on each port, each as it is plugged in, until Ctrl+C; then "
      "write the series' summary beside the records");
  run->add_option("--speed", speed, "Speed in bit/s, e.g. 19200")->required();
  run->add_option("--address", address, "Device address (default 1)")->check(CLI::Range(0, 255));
  run->add_option("--log-dir", logDir, "Folder of the operation log (default: Protocols beside the program)");
  run->add_option("--report", report,
                  "Commissioning record (JSON) of this run (default: beside the day's log, "
                  "yyyy-mm-dd_hhnnss_<serial>.json)");
  run->add_flag("--force", force, forceHelp);
  run->add_option("document", document, "Configuration document (JSON)")->required();

  CLI::App* plan = app.add_subcommand(
      "plan", "Print what a run would send to a meter of type 307 that accepts everything, without a meter");
  plan->add_flag("--json", json, R"(JSON array of {"fn", "reg", "count", "data"})");
  plan->add_option("document", document, "Configuration document (JSON)")->required();

  CLI::App* schema = app.add_subcommand("schema", "Write the JSON Schema of the configuration document");
  schema->add_option("--out", schemaOut,
                     std::string("Output file (default: ") + SchemaFileName + " beside the program)");
  schema->add_flag("--force", force, forceHelp);

  CLI::App* ports = app.add_subcommand("ports", "List the serial ports the system knows");

  CLI::App* check = app.add_subcommand(
      "check", "Check a scheme against the format: every violation with its place; exit 1 if there is any");
  check->add_option("document", document, "Configuration document (JSON)")->required();

  std::string record, protocolOut;
  CLI::App* protocol = app.add_subcommand(
      "protocol", "Write the commissioning protocol of a meter (a page to print) from its record");
  protocol->add_option("record", record, "Commissioning record (JSON) of the run")->required();
  protocol->add_option("--out", protocolOut, "Page to write (default: beside the record, with .html)");
  protocol->add_flag("--force", force, forceHelp);
  ProtocolParty party;
  protocol->add_option("--customer", party.customer,
                       "Customer, in the page's header (default: a blank line)");
  protocol->add_option("--site", party.site, "Site the meter serves (default: a blank line)");
  protocol->add_option("--place", party.place, "Where the meter is installed (default: a blank line)");

  FindOptions findOptions;
  CLI::App* find = AddFindCommand(app, findOptions);
  SupportOptions supportOptions;
  CLI::App* support = AddSupportCommand(app, supportOptions);
  support->add_flag("--force", supportOptions.force, forceHelp);

  try {
    // CLI11 takes the arguments last first.
    std::reverse(args.begin(), args.end());
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    // Help and version are successes; everything else is a usage error.
    return app.exit(e) == 0 ? ExitCompleted : ExitUsage;
  }

  try {
    const std::filesystem::path programFile = ProgramFilePath(argc > 0 ? argv[0] : nullptr, "velmoconf");
    if (run->parsed()) {
      // Ctrl+C and SIGTERM end the run between two requests, logged, with the port closed; a
      // closed output (a pipe into head, say) fails the writes to it and nothing else.
      InstallTerminationHandlers();
      if (series || portNames.size() > 1 || (portNames.size() == 1 && portNames[0] == "all"))
        return Batch(programFile, portNames, series, speed, address, logDir, document, report);
      return Run(programFile, portNames.at(0), speed, address, logDir, document, report, force);
    }
    if (plan->parsed()) return Plan(document, json);
    if (schema->parsed()) return Schema(programFile, schemaOut, force);
    if (ports->parsed()) return Ports();
    if (check->parsed()) return Check(document);
    if (protocol->parsed()) {
      WriteProtocolPage(programFile, record, protocolOut, force, party, std::cout);
      return ExitCompleted;
    }
    if (find->parsed()) {
      // Ctrl+C stops the search between probes and keeps what was found.
      InstallTerminationHandlers();
      return Find(programFile, findOptions, std::string("velmoconf ") + VELMO_VERSION);
    }
    if (support->parsed())
      return Support(programFile, supportOptions, std::string("velmoconf ") + VELMO_VERSION);
  } catch (const UsageError& e) {
    std::cerr << "velmoconf: " << e.what() << std::endl;
    return ExitUsage;
  } catch (const std::exception& e) {
    // The general error handler: what was wrong, and no log line.
    std::cout.flush();
    std::cerr << e.what() << std::endl;
    return ExitGeneralError;
  }
  return ExitUsage;
}
