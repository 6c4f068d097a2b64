#include "platform/StandardOutput.h"

namespace velmo {

void SetUpStandardOutput() {}

}  // namespace velmo
