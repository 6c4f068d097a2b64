#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/ChoiceStore.h"

namespace velmo {

namespace {

// Where Qt keeps the settings of organisation "Velmo", application "VelmoConfigurator".
std::filesystem::path SettingsFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path folder;
  if (config != nullptr && config[0] == '/') {
    folder = config;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::filesystem::path(home != nullptr ? home : "") / ".config";
  }
  return folder / "Velmo" / "VelmoConfigurator.conf";
}

// Qt's INI text of a string: as it stands, or quoted with backslash escapes.
std::string Unquoted(const std::string& value) {
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return value;
  std::string out;
  for (std::size_t i = 1; i + 1 < value.size(); ++i) {
    if (value[i] == '\\' && i + 2 < value.size()) ++i;
    out += value[i];
  }
  return out;
}

// The [General] section of the settings file, read once: the window writes its choices there.
class SettingsFileStore : public ChoiceStore {
 public:
  SettingsFileStore() {
    std::ifstream in(SettingsFile());
    bool general = false;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line.front() == '[') {
        general = line == "[General]";
        continue;
      }
      const std::size_t equals = line.find('=');
      if (general && equals != std::string::npos)
        values_[line.substr(0, equals)] = Unquoted(line.substr(equals + 1));
    }
  }
  std::optional<std::string> Read(const std::string& name) const override {
    const auto found = values_.find(name);
    if (found == values_.end()) return std::nullopt;
    return found->second;
  }
  void Write(const std::string&, const std::string&) override {}
  std::string Place() const override { return SettingsFile().string(); }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace

std::unique_ptr<ChoiceStore> WindowChoiceStore() { return std::make_unique<SettingsFileStore>(); }

}  // namespace velmo
