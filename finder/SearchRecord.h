#pragma once
// The record of a meter search, kept beside the day's log as a run's record is: what was tried,
// what answered, and what kept a port from being searched.
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace velmo {

struct FoundMeter {
  std::string port;
  std::int32_t speed = 0;
  int address = 0;
  int type = -1;        // the number in register 1800; 0 for a meter without it; -1 when not a meter's
  std::string name;     // "ВЕЛМО-307", "ID = 305", "ВЕЛМО-30x"
  std::string version;  // "2.1"; empty when it could not be read
  std::string serial;   // as read, zero bytes cut; empty when it could not be read
  int result = 0;       // of the identification read: 0, -100 (a type this program does not know), 31..
  std::string text;     // what the identification read gave, for a person
};

struct SearchRecord {
  struct Probe {
    std::string port;
    std::int32_t speed = 0;
    int address = 0;
    int result = 0;
    std::string text;       // the meter's name, or the result's text
    bool answered = false;  // something at this speed and address answered
    double at = 0;          // seconds from the search's start to the request
    double seconds = 0;     // how long the probe took
  };
  struct PortProblem {
    std::string port;
    std::int32_t speed = 0;
    std::string text;  // "Порт не открыт" and why
  };
  std::string program;
  std::string started, ended;  // local time, yyyy-mm-ddThh:nn:ss
  std::vector<std::string> ports;
  std::vector<std::int32_t> speeds;
  std::vector<int> addresses;
  int scanWaitMs = 0;           // fitted: the longest of the speeds' waits
  bool scanWaitFitted = false;  // each speed waited FittedScanWaitMs(speed)
  std::vector<Probe> probes;
  std::vector<PortProblem> portProblems;
  std::vector<FoundMeter> meters;
  std::string outcome;  // "found", "none", "stopped"
  double seconds = 0;   // the whole search
};

// A meter found, as the record and velmoconf find --json give it.
nlohmann::ordered_json FoundMeterJson(const FoundMeter& meter);
// The record as a JSON document (UTF-8), one probe a line.
std::string SearchRecordJson(const SearchRecord& record);
// Writes the record beside the day's log as yyyy-mm-dd_hhnnss_search.json, never over another
// file ("_2", "_3", ... before ".json"), whole or not at all. The file written; empty when none.
std::filesystem::path WriteSearchRecordBeside(const SearchRecord& record,
                                              const std::filesystem::path& logFolder);

}  // namespace velmo
