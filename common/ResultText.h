#pragma once
// Result codes: 0 success; negative: failures this system finds itself; 31..63 Modbus exception
// replies (30 + exception code); other positive values: the OS error number of a failed port
// write.
#include <cstdint>
#include <string>

namespace velmo {

using ResultCode = std::int32_t;

// The operator's message for a result code. Never fails.
std::string ResultText(ResultCode code);

// The OS's message for an error number, trailing full stops and characters below 33 removed;
// empty when there is none.
std::string SystemErrorText(int error);

}  // namespace velmo
