#pragma once
// Texts kept under names between launches of the window: where the system keeps a program's
// per-user settings. The window's model reads and writes its choices through this interface;
// velmoconf reads the window's choices through WindowChoiceStore for the support file.
#include <memory>
#include <optional>
#include <string>

namespace velmo {

// Texts under names; a store that cannot be read or written behaves as an empty one.
class ChoiceStore {
 public:
  virtual ~ChoiceStore() = default;
  virtual std::optional<std::string> Read(const std::string& name) const = 0;
  virtual void Write(const std::string& name, const std::string& value) = 0;
  // Where the store keeps them, for a person (a file's path, a registry key); empty: not said.
  virtual std::string Place() const { return {}; }
};

// Where the window keeps its choices on this system: the current user's registry key on Windows
// (read and written: the Win32 window keeps its choices with it); on Linux the Qt window's
// settings file, read only (the Qt window writes it through its toolkit).
std::unique_ptr<ChoiceStore> WindowChoiceStore();

}  // namespace velmo
