/*
 * Registers the support subcommand and writes its file. Support gathers the program, system,
 * ports, the window's saved choices and the log's folder and file into SupportFacts.
 * MakeSupportFile turns these into text and lists the documents the quoted records name. The file
 * is then written, refusing the log's own files and those documents.
 */
#include "app/cli/SupportCommand.h"

#include <CLI/CLI.hpp>
#include <iostream>

#include "app/window/RememberedChoices.h"
#include "common/OperationLog.h"
#include "common/ResultText.h"
#include "common/Unicode.h"
#include "platform/PathText.h"
#include "platform/PortList.h"
#include "platform/SystemDescription.h"
#include "run/OutputFile.h"
#include "run/SupportFile.h"

namespace velmo {

CLI::App* AddSupportCommand(CLI::App& app, SupportOptions& options) {
  CLI::App* support = app.add_subcommand(
      "support",
      "Write one file for support: program, system, ports and adapters, the window's choices, the last "
      "records and the tail of the day's log (documents by name and hash only)");
  support->add_option("--out", options.out, "The file to write")->required();
  support->add_option("--log-dir", options.logDir,
                      "Folder of the operation log (default: Protocols beside the program)");
  return support;
}

int Support(const std::filesystem::path& programFile, const SupportOptions& options,
            const std::string& program) {
  OperationLog log;
  log.SetProgramFile(programFile);
  // This must be set before LogFolder and LogFile are read below, so the file reports the folder
  // the operator named.
  if (!options.logDir.empty()) log.SetLogFolder(PathFromText(options.logDir));
  SupportFacts facts;
  facts.program = program;
  facts.system = OperatingSystemText();
  facts.ports = DescribeComPorts();
  // As the window reads them back: a damaged value shows as the window would start with it.
  const std::unique_ptr<ChoiceStore> store = WindowChoiceStore();
  facts.choicesPlace = store->Place();
  facts.choices = ChoiceFacts(LoadChoices(*store));
  facts.logFolder = log.LogFolder();
  facts.logFile = log.LogFile();
  const std::filesystem::path file = PathFromText(options.out);
  const SupportFile support = MakeSupportFile(facts);
  // Each document the records name joins the protected files, so `--out` cannot replace one even
  // with force.
  OwnFiles own = OwnFilesOf(log);
  for (const std::filesystem::path& document : support.documents)
    own.named.emplace_back(document, "it is a document a record names");
  // An empty problem means the file was written; any other text is the reason, shown with exit 2.
  const std::string problem = WriteOutputFile(file, support.text, own, options.force);
  if (!problem.empty()) {
    std::cerr << "Cannot write the support file " << EscapeControls(PathText(file)) << ": " << problem
              << std::endl;
    return 2;
  }
  std::cout << EscapeControls(PathText(file)) << std::endl;
  return 0;
}

}  // namespace velmo
