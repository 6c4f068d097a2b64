#pragma once
// SHA-256 of a byte string, for the commissioning record: which document, exactly, went into a
// meter.
#include <string>
#include <string_view>

namespace velmo {

// 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace velmo
