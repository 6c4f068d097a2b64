#pragma once
// The commissioning protocol: a printable A4 page in Russian that tells the customer what was
// written into which meter, from the commissioning record of the run and, when it is still there
// unchanged, the document the run read.
#include <filesystem>
#include <string>

#include "protocol/ProtocolSource.h"
#include "run/OutputFile.h"

namespace velmo {

class CodePage;

// Who the meter was commissioned for and where it stands, as the operator gives it (outside text:
// escaped as everything on the page). A field not given is a blank line on the paper, to be
// filled in by hand.
struct ProtocolParty {
  std::string customer;  // "Заказчик"
  std::string site;      // "Объект"
  std::string place;     // "Место установки прибора"
  bool operator==(const ProtocolParty&) const = default;
};

// The page (UTF-8 HTML). What was written is decoded from the data the record says went to the
// meter and was accepted, block by block; texts in the meter's code page are read with
// `codePage`.
std::string ProtocolHtml(const ProtocolSource& source, const CodePage& codePage,
                         const ProtocolParty& party = {});

// Writes the page of the record file `recordFile` to `page` (empty: beside the record, its name
// with ".html"), whole or not at all, and returns where it went; over a file that is there only
// with `replace`, and never over one of `own`, the record or the document the record names (see
// OutputFileProblem). Throws std::runtime_error saying why for a record that cannot be read or is
// not a record, and for a page that cannot be written there.
std::filesystem::path WriteProtocolFile(const std::filesystem::path& recordFile, std::filesystem::path page,
                                        const CodePage& codePage, OwnFiles own, bool replace,
                                        const ProtocolParty& party = {});

// "yyyy-mm-ddThh:nn:ss" as "dd.mm.yyyy hh:nn:ss"; any other text as it is.
std::string RussianDateTime(const std::string& stamp);

}  // namespace velmo
