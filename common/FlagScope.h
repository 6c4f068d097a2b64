#pragma once

namespace velmo {

// Sets a flag for the length of a scope, however the scope is left: marks a piece of work as
// under way while messages handled inside it could start the same work again.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace velmo
