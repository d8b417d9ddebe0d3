// The parts of the file layer that every system shares.
#include "kesp/File.h"

namespace kesp::sys {

Error ReadAt(File& file, std::int64_t offset, void* buffer, std::size_t length, std::size_t& got) {
    got = 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (got < length) {
        std::size_t count = 0;
        if (auto error = file.ReadFrom(offset + static_cast<std::int64_t>(got), bytes + got, length - got, count))
            return error;
        if (count == 0) break;
        got += count;
    }
    return {};
}

}  // namespace kesp::sys
