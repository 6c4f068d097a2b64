// velmo-dump-summary: what a virtual meter received, block by block, from the dump that
// velmo-meter-sim --dump FILE writes on exit.
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>

#include "common/CodePage.h"
#include "document/Json.h"
#include "tools/dump/DumpSummary.h"

// A wrong argument count prints the usage to stderr and exits 64. --help or -h prints it to stdout
// and exits 0.
int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    (argc == 2 ? std::cout : std::cerr)
        << "Usage: velmo-dump-summary DUMP.json\n"
           "Prints per block the register, the block's name, its byte count and bytes,\n"
           "and for the general blocks what they say.\n";
    return argc == 2 ? 0 : 64;
  }
  try {
    // Opened in binary mode so the bytes reach the parser unchanged.
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    const velmo::Json dump = velmo::Json::parse(in);
    // Subsystem titles in the dump are read with the ANSI code page.
    std::cout << velmo::DumpSummary(dump, velmo::CodePage::Ansi());
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "velmo-dump-summary: " << e.what() << '\n';
    return 1;
  }
}
