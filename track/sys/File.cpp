// The parts of the file layer that every system shares.
#include "kesp/File.h"

namespace kesp::sys {

Error ReadAt(File& file, std::int64_t offset, void* buffer, std::size_t length, std::size_t& got) {
    got = 0;
    if (auto error = file.Seek(offset)) return error;
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (got < length) {
        std::size_t count = 0;
        if (auto error = file.Read(bytes + got, length - got, count)) return error;
        if (count == 0) break;
        got += count;
    }
    return {};
}

}  // namespace kesp::sys
