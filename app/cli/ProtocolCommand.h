#pragma once
// velmoconf protocol: the commissioning protocol of one meter, from its record, as a page to print.
#include <ostream>
#include <string>

namespace velmo {

// Writes the page for the record file `record` to `out` (default: beside the record, its name
// with ".html") and prints the page's path on `shown`. Throws std::runtime_error for a record that
// cannot be read or is not a record and for a page that cannot be written.
void WriteProtocolPage(const std::string& record, const std::string& out, std::ostream& shown);

}  // namespace velmo
