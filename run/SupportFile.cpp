#include "run/SupportFile.h"

#include <algorithm>
#include <deque>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "common/CodePage.h"
#include "platform/FileStream.h"
#include "platform/PathText.h"

namespace velmo {

namespace {

using OrderedJson = nlohmann::ordered_json;

// A record or a log is read whole; one larger than this is no file of ours.
constexpr std::uintmax_t LargestFileRead = 16 * 1024 * 1024;

std::string ReadSmallFile(const std::filesystem::path& file) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec || size > LargestFileRead) return {};
  std::FILE* in = OpenFileStream(file, "rb");
  if (in == nullptr) return {};
  std::string bytes(static_cast<std::size_t>(size), '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
  std::fclose(in);
  return bytes;
}

// The records beside the log: yyyy-mm-dd_hhnnss_<serial>.json and ..._search.json, named by
// their start, so the newest sort last.
std::vector<std::filesystem::path> Records(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = PathText(it->path().filename());
    if (it->path().extension() != ".json" || name.size() < 18 || name[4] != '-' || name[10] != '_') continue;
    if (!std::all_of(name.begin(), name.begin() + 4, [](char c) { return c >= '0' && c <= '9'; })) continue;
    if (it->is_regular_file(ec)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::filesystem::path NewestLog(const std::filesystem::path& folder) {
  std::filesystem::path newest;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".log" && (newest.empty() || it->path().filename() > newest.filename()))
      newest = it->path();
  return newest;
}

}  // namespace

std::string SupportFileText(const SupportFacts& facts, int records, int logLines) {
  OrderedJson root = OrderedJson::object();
  root["program"] = facts.program;
  root["system"] = facts.system;
  OrderedJson ports = OrderedJson::array();
  for (const PortEntry& port : facts.ports) {
    OrderedJson item = OrderedJson::object();
    item["name"] = port.name;
    item["product"] = port.adapter.product;
    item["maker"] = port.adapter.maker;
    item["usb"] = port.adapter.usbId;
    item["serial"] = port.adapter.serial;
    ports.push_back(item);
  }
  root["ports"] = ports;
  OrderedJson choices = OrderedJson::object();
  choices["place"] = facts.choicesPlace;
  for (const auto& [name, value] : facts.choices) choices[name] = value;
  root["remembered_choices"] = choices;
  root["log_folder"] = PathText(facts.logFolder);

  OrderedJson kept = OrderedJson::array();
  std::vector<std::filesystem::path> files = Records(facts.logFolder);
  std::reverse(files.begin(), files.end());
  if (files.size() > static_cast<std::size_t>(std::max(records, 0)))
    files.resize(static_cast<std::size_t>(records));
  for (const std::filesystem::path& file : files) {
    const std::string text = ReadSmallFile(file);
    OrderedJson item = OrderedJson::object();
    item["file"] = PathText(file.filename());
    const OrderedJson parsed = OrderedJson::parse(text, nullptr, false);
    // A record cut short (a disk that filled) is still worth seeing as it stands.
    item["record"] = parsed.is_discarded() ? OrderedJson(text) : parsed;
    kept.push_back(item);
  }
  root["records"] = kept;

  std::error_code ec;
  const std::filesystem::path log =
      std::filesystem::is_regular_file(facts.logFile, ec) ? facts.logFile : NewestLog(facts.logFolder);
  OrderedJson tail = OrderedJson::array();
  if (!log.empty()) {
    std::istringstream in(CodePage::Ansi().FromBytes(ReadSmallFile(log)));
    std::deque<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      if (lines.size() > static_cast<std::size_t>(std::max(logLines, 0))) lines.pop_front();
    }
    for (const std::string& line : lines) tail.push_back(line);
  }
  root["log"] = OrderedJson{{"file", log.empty() ? std::string() : PathText(log.filename())}, {"tail", tail}};
  return root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace velmo
