#pragma once
// velmoconf protocol: the commissioning protocol of one meter, from its record, as a page to print.
#include <filesystem>
#include <ostream>
#include <string>

#include "protocol/ProtocolPage.h"

namespace velmo {

// Writes the page for the record file `record` to `out` (default: beside the record, its name
// with ".html", written anew each time), with the customer, site and place of `party` in its
// header, and prints the page's path on `shown`. A page named by
// `out` replaces a file only when `force` says so, and never the program's log or records or the
// document. Throws std::runtime_error for a record that cannot be read or is not a record and for
// a page that cannot be written.
void WriteProtocolPage(const std::filesystem::path& programFile, const std::string& record,
                       const std::string& out, bool force, const ProtocolParty& party, std::ostream& shown);

}  // namespace velmo
