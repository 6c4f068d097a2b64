#pragma once
// The system's own message for one of its error numbers (errno on Linux, GetLastError on
// Windows), in the user's language.
#include <string>

namespace velmo {

// The message as the system gives it (it may end in a full stop or a line end); empty when the
// system has none.
std::string SystemErrorMessage(int error);

}  // namespace velmo
