// The message in which a process hands its tracks to the first of those
// started with it, and the first's reply. Calls nothing, so that it is built
// and tested on every system.
//
// A message is UTF-16 in the byte order of Windows on x86: the greeting, then
// each track, each ending in NUL. The reply is one unit.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kesp::win32 {

// A message holds no more UTF-16 units than a command line could; a longer
// one is refused.
inline constexpr std::size_t kHandoverUnitLimit = 32767;

// The bytes that hand over `tracks`, each as it is given.
std::string HandoverMessage(const std::vector<std::u16string>& tracks);

// The tracks `message` hands over. Nothing for anything a sender does not
// make, and for a track that is no valid UTF-16 or does not name the same
// file in every folder: the sender's working directory is not the first's.
std::optional<std::vector<std::u16string>> TracksHandedOver(std::string_view message);

// The first's reply: it has taken the tracks.
std::string TakenReply();

}  // namespace kesp::win32
