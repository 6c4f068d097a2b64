#include "app/window/PortChoice.h"

#include <algorithm>

#include "common/Unicode.h"

namespace velmo {

PortBoxContents RefillPortBox(std::vector<PortEntry> present, std::string current) {
  std::erase_if(present, [](const PortEntry& entry) { return entry.name.empty(); });
  std::vector<std::string> names;
  for (const PortEntry& entry : present) names.push_back(entry.name);
  SortPortNames(names);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  PortBoxContents box{names, {}, {}, std::move(current)};
  for (const std::string& name : names) {
    // The first entry of a name that came twice: the system lists a port once.
    const auto entry =
        std::find_if(present.begin(), present.end(), [&name](const PortEntry& e) { return e.name == name; });
    box.lines.push_back(PortItemText(*entry));
    box.adapters.push_back(EscapeControls(AdapterText(entry->adapter)));
  }
  return box;
}

PortBoxContents RefillPortBox(const std::vector<std::string>& present, std::string current) {
  std::vector<PortEntry> entries;
  for (const std::string& name : present) entries.push_back({name, {}});
  return RefillPortBox(std::move(entries), std::move(current));
}

std::string PortItemText(const PortEntry& entry) {
  // A device names itself: its texts are outside input like any other.
  const std::string adapter = EscapeControls(AdapterText(entry.adapter));
  return adapter.empty() ? entry.name : entry.name + " — " + adapter;
}

}  // namespace velmo
