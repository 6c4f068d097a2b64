#pragma once
// The general blocks the document fills. The numbers go where the format's block rows say
// (format::BlockFields); the archive texts and the subsystem titles have rules of their own. The
// run announces a block, fills its image with these and sends it; the order of the blocks and
// the texts shown with them are the run's.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "document/FormatDescription.h"
#include "document/Json.h"
#include "meter/BlockImages.h"

namespace velmo {

class CodePage;

// Fills the block's image by its rows and returns the whole number its last field stored (the
// day, the unit, the code), which the run shows; 0 for the heating season. The heating season is
// filled only when the document has a cold_source that is not null; without it the image keeps
// what ResetBlockImages put there, and with it a member missing inside it is 0.
std::uint32_t FillNumberBlock(format::Block block, const Json& root, BlockImages& images);

// arc_record's bytes from byte 1 of the archive record on (byte 0 is the meter's), at most 55;
// false when the text gives no byte or holds a pair that is not hexadecimal.
bool FillArchiveRecord(std::string_view text, BlockImages& images);

// arc_obis's bytes, at most 90, the rest of the block zero; false for a pair that is not
// hexadecimal. Separators only give no byte and an all-zero block.
bool FillArchiveObis(std::string_view text, BlockImages& images);

// The titles of subsystems 1..count into their 10-byte slots (the block has eight; the archive
// layout may name more, and those have nowhere to go). A title the document leaves out keeps its
// slot as it was; one that is there fills its slot, cut to 10 bytes, zero behind it.
void FillSubsystemTitles(const Json& root, std::size_t count, bool utf8Mode, const CodePage& codePage,
                         BlockImages& images);

}  // namespace velmo
