/*
 * Finds an option's entry by linear search, which needs the option in kEntries, and tells which
 * value bytes are understood.
 */
#include "kesp/Entries.h"

#include <algorithm>

namespace kesp {

const Entry& EntryFor(Option option) {
    return *std::find_if(kEntries.begin(), kEntries.end(), [&](const Entry& e) { return e.option == option; });
}

bool Understood(Encoding encoding, unsigned char byte) {
    return encoding == Encoding::Flag ? (byte == kFlagOn || byte == kFlagOff) : (byte >= '0' && byte <= '7');
}

}  // namespace kesp
