#pragma once
// The remembered choices in Qt's settings for this program (a file under the user's
// configuration folder on Linux).
#include "app/window/RememberedChoices.h"

namespace velmo {

class SettingsChoiceStore : public ChoiceStore {
 public:
  std::optional<std::string> Read(const std::string& name) const override;
  void Write(const std::string& name, const std::string& value) override;
  std::string Place() const override;
};

}  // namespace velmo
