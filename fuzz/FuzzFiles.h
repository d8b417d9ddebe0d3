// The fuzz targets' one scratch file, in a directory of this process's own.
#pragma once

#include <string>

namespace kesp::fuzz {

// Writes `contents` to the scratch file and returns its path.
const std::string& WriteScratchFile(const std::string& contents);

}  // namespace kesp::fuzz
