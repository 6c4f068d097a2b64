#pragma once
// The system's own message for an error number, in the user's language. An error number comes in
// one of two numberings, and each is read in its own table: on Windows the C runtime's errno and
// the system's GetLastError differ (13 is "permission denied" to the one and "the data is
// invalid" to the other); on Linux both are errno.
#include <string>

namespace velmo {

// For an error of the system's own calls (errno on Linux, GetLastError on Windows). The message
// as the system gives it (it may end in a full stop or a line end); empty when the system has
// none.
std::string SystemErrorMessage(int error);

// For an errno of the C runtime (fopen, fwrite, fclose and the like), likewise.
std::string RuntimeErrorMessage(int error);

}  // namespace velmo
