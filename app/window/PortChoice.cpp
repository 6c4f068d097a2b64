#include "app/window/PortChoice.h"

#include <algorithm>

#include "platform/PortList.h"

namespace velmo {

PortBoxContents RefillPortBox(std::vector<std::string> present, std::string current) {
  std::erase_if(present, [](const std::string& name) { return name.empty(); });
  SortPortNames(present);
  present.erase(std::unique(present.begin(), present.end()), present.end());
  return {std::move(present), std::move(current)};
}

}  // namespace velmo
