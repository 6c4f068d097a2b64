#include "run/SupportFile.h"

#include <algorithm>
#include <deque>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "common/CodePage.h"
#include "common/Unicode.h"
#include "platform/LocalTime.h"
#include "platform/PathText.h"
#include "platform/RegularFile.h"

namespace velmo {

namespace {

using OrderedJson = nlohmann::ordered_json;

// A record larger than this is no file of ours: it is named, not read.
constexpr std::uintmax_t LargestRecordRead = 16 * 1024 * 1024;
// A log line quoted, in characters: a line of ours is far shorter, a document's path included.
constexpr std::size_t LogLineLimit = 1000;

std::string CutText(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  const std::u32string characters = DecodeUtf8(text);
  if (characters.size() <= limit) return text;
  return EncodeUtf8(characters.substr(0, limit)) + "…";
}

std::string CutHex(const std::string& hex, std::size_t bytes) {
  return hex.size() <= 2 * bytes ? hex : hex.substr(0, 2 * bytes) + "…";
}

std::size_t HexBytes(const OrderedJson& hex) {
  return hex.is_string() ? hex.get<std::string>().size() / 2 : 0;
}

// Every text in the value cut to the limit.
void CutTexts(OrderedJson& value) {
  if (value.is_string()) {
    value = CutText(value.get<std::string>(), SupportTextLimit);
  } else if (value.is_structured()) {
    for (auto& item : value) CutTexts(item);
  }
}

// A long list keeps its first and last entries; "<name>_left_out" says how many are between.
void CutLists(OrderedJson& record) {
  if (!record.is_object()) return;
  OrderedJson counts = OrderedJson::object();
  for (auto& [name, value] : record.items()) {
    if (!value.is_array() || value.size() <= SupportListHead + SupportListTail) continue;
    const std::size_t leftOut = value.size() - SupportListHead - SupportListTail;
    value.erase(value.begin() + static_cast<std::ptrdiff_t>(SupportListHead),
                value.begin() + static_cast<std::ptrdiff_t>(SupportListHead + leftOut));
    counts[name + "_left_out"] = leftOut;
  }
  for (auto& [name, count] : counts.items()) record[name] = count;
}

// One attempt of a request: a write's frames by their heads (address, function, register, count:
// what follows is the document's), a read's cut to a stated size; the request's echo, which
// is the request again, left out; every length given.
void QuoteFrame(OrderedJson& frame, bool write) {
  if (!frame.is_object()) return;
  if (frame.contains("drained")) {
    frame["drained_bytes"] = HexBytes(frame["drained"]);
    frame.erase("drained");
  }
  if (frame.contains("sent") && frame["sent"].is_string()) {
    const std::string sent = frame["sent"].get<std::string>();
    frame["sent"] = CutHex(sent, write ? 7 : SupportFrameLimit);
    frame["sent_bytes"] = sent.size() / 2;
  }
  if (frame.contains("received") && frame["received"].is_string()) {
    std::string received = frame["received"].get<std::string>();
    frame["received_bytes"] = received.size() / 2;
    const OrderedJson echo = frame.value("echo", OrderedJson(0));
    if (echo.is_number_unsigned()) received.erase(0, std::min(received.size(), 2 * echo.get<std::size_t>()));
    // A write's reply is the request's head again; more would be the data coming back.
    frame["received"] = CutHex(received, write ? 6 : SupportFrameLimit);
  }
}

OrderedJson QuotedRecord(OrderedJson record) {
  if (record.is_object() && record.contains("requests") && record["requests"].is_array()) {
    for (OrderedJson& request : record["requests"]) {
      if (!request.is_object()) continue;
      const bool write = request.value("function", OrderedJson(0)) == 16 ||
                         (request.contains("data") && HexBytes(request["data"]) > 0);
      if (request.contains("data")) {
        request["data_bytes"] = HexBytes(request["data"]);
        request.erase("data");
      }
      if (!request.contains("frames") || !request["frames"].is_array()) continue;
      OrderedJson& frames = request["frames"];
      // The last attempts tell how the request ended.
      if (frames.size() > SupportAttemptLimit) {
        request["frames_left_out"] = frames.size() - SupportAttemptLimit;
        frames.erase(frames.begin(), frames.end() - static_cast<std::ptrdiff_t>(SupportAttemptLimit));
      }
      for (OrderedJson& frame : frames) QuoteFrame(frame, write);
    }
  }
  CutLists(record);
  CutTexts(record);
  return record;
}

OrderedJson RecordItem(const std::filesystem::path& file, std::vector<std::filesystem::path>& documents) {
  OrderedJson item = OrderedJson::object();
  item["file"] = PathText(file.filename());
  const RegularFileRead read = ReadRegularFile(file, LargestRecordRead, Links::Refuse);
  if (read.status == RegularFileRead::Status::TooLarge) {
    item["problem"] = "too large to quote";
    return item;
  }
  if (read.status != RegularFileRead::Status::Read) {
    item["problem"] = "not read";
    return item;
  }
  const OrderedJson parsed = OrderedJson::parse(read.bytes, nullptr, false);
  // A record cut short (a disk that filled) holds the data sent like any other: its size only.
  if (parsed.is_discarded() || !parsed.is_object()) {
    item["bytes"] = read.bytes.size();
    item["problem"] = "not a whole record";
    return item;
  }
  if (parsed.contains("document") && parsed["document"].is_string())
    documents.push_back(PathFromText(parsed["document"].get<std::string>()));
  item["record"] = QuotedRecord(parsed);
  return item;
}

// The last `count` lines of the log, read from its end whatever its size.
std::deque<std::string> LogTail(const std::filesystem::path& log, std::size_t count) {
  std::deque<std::string> lines;
  const RegularFileRead read = ReadRegularFileTail(log, SupportLogTailBytes, Links::Refuse);
  if (read.status != RegularFileRead::Status::Read) return lines;
  std::string_view bytes = read.bytes;
  // Read from the middle of a line: that line is not whole.
  if (read.offset > 0) {
    const std::size_t first = bytes.find('\n');
    bytes.remove_prefix(first == std::string_view::npos ? bytes.size() : first + 1);
  }
  std::istringstream in(CodePage::Ansi().FromBytes(bytes));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(CutText(line, LogLineLimit));
    if (lines.size() > count) lines.pop_front();
  }
  return lines;
}

}  // namespace

SupportFile MakeSupportFile(const SupportFacts& facts, const std::function<void()>& between, int records,
                            int logLines) {
  const auto pause = [&between] {
    if (between) between();
  };
  SupportFile out;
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

  // The log first: the records are left out, oldest first, when the whole would be too large.
  std::vector<std::filesystem::path> logs = DatedFiles(facts.logFolder, ".log");
  std::error_code ec;
  std::filesystem::path log;
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(facts.logFile, ec)))
    log = facts.logFile;
  else if (!logs.empty())
    log = logs.back();
  OrderedJson logItem = OrderedJson::object();
  logItem["file"] = log.empty() ? std::string() : PathText(log.filename());
  const auto count = static_cast<std::size_t>(std::max(logLines, 0));
  std::deque<std::string> tail;
  if (!log.empty()) {
    tail = LogTail(log, count);
    pause();
    // Just after midnight the day's log is short, and what went wrong before is in the one
    // before it (of the same program).
    const std::string name = PathText(log.filename());
    std::filesystem::path earlier;
    for (const std::filesystem::path& other : logs) {
      const std::string otherName = PathText(other.filename());
      if (otherName < name && otherName.substr(10) == name.substr(10)) earlier = other;
    }
    if (tail.size() < count && !earlier.empty()) {
      std::deque<std::string> before = LogTail(earlier, count - tail.size());
      pause();
      logItem["earlier_file"] = PathText(earlier.filename());
      tail.insert(tail.begin(), before.begin(), before.end());
    }
  }
  logItem["tail"] = OrderedJson(std::vector<std::string>(tail.begin(), tail.end()));

  std::vector<std::filesystem::path> files = DatedFiles(facts.logFolder, ".json");
  std::reverse(files.begin(), files.end());
  if (files.size() > static_cast<std::size_t>(std::max(records, 0)))
    files.resize(static_cast<std::size_t>(records));
  std::vector<OrderedJson> items;
  for (const std::filesystem::path& file : files) {
    items.push_back(RecordItem(file, out.documents));
    pause();
  }

  const auto dumped = [](const OrderedJson& value) {
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  std::size_t size = dumped(root).size() + dumped(logItem).size();
  for (const OrderedJson& item : items) size += dumped(item).size();
  for (auto item = items.rbegin(); item != items.rend() && size > SupportFileLimit; ++item) {
    if (!item->contains("record")) continue;
    size -= dumped(*item).size();
    *item =
        OrderedJson{{"file", (*item)["file"]}, {"problem", "left out: the support file would be too large"}};
    size += dumped(*item).size();
  }
  root["records"] = OrderedJson(items);
  root["log"] = logItem;
  out.text = dumped(root) + "\n";
  return out;
}

}  // namespace velmo
