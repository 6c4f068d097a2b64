#pragma once
// The window's remembered choices in the current user's part of the registry,
// HKEY_CURRENT_USER\Software\VelmoConfigurator\Window: the place every Windows program keeps its
// per-user settings (and where Qt keeps its own), writable whatever folder the program was copied
// to, and kept apart for each operator who shares a laptop.
#include <optional>
#include <string>

#include "app/window/RememberedChoices.h"

namespace velmo {

class RegistryChoiceStore : public ChoiceStore {
 public:
  std::optional<std::string> Read(const std::string& name) const override;
  void Write(const std::string& name, const std::string& value) override;
  std::string Place() const override;
};

}  // namespace velmo
