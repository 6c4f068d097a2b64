#pragma once
// Environment variables for tests, the same on POSIX and Windows. On Windows _putenv_s also
// changes the process's own environment block, which GetEnvironmentVariableW reads.
#include <cstdlib>
#include <optional>
#include <string>

namespace velmo::testing {

inline std::optional<std::string> GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// An empty value is kept as a set, empty variable where the system can (POSIX); Windows has no
// such thing and removes the variable.
inline void SetEnv(const std::string& name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name.c_str(), value.c_str());
#else
  setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void UnsetEnv(const std::string& name) {
#ifdef _WIN32
  _putenv_s(name.c_str(), "");
#else
  unsetenv(name.c_str());
#endif
}

// Sets (or removes, for nullopt) a variable for the life of the object, then puts back what was.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)), old_(GetEnv(name_)) {
    Apply(value);
  }
  ~ScopedEnv() { Apply(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Apply(const std::optional<std::string>& value) {
    if (value)
      SetEnv(name_, *value);
    else
      UnsetEnv(name_);
  }
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace velmo::testing
