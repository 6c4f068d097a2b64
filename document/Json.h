#pragma once
// The JSON tree of the program. Objects keep the order of their members as read or added, so a
// member's compact text (logged by the run) and the saved schema read as written.
#include <nlohmann/json.hpp>

namespace velmo {
using Json = nlohmann::ordered_json;
}
