// What the system says of this program's processes: the list of every
// process, when one started, and whether one started with this one has yet
// to hand its tracks over.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace kesp::win32 {

std::vector<PROCESSENTRY32W> Processes();

// This process's entry among `processes`; nothing where it is not there.
const PROCESSENTRY32W* OwnEntry(const std::vector<PROCESSENTRY32W>& processes);

// In ticks of the system's clock (FILETIME).
std::optional<std::int64_t> StartOf(HANDLE process);

// Whether a process of this program that the same parent started with this
// one (as Explorer starts one for each track), started at `ownStart`, has yet
// to hand its tracks over. Those in `handedOver` have.
bool AnotherStarting(const std::set<DWORD>& handedOver, std::int64_t ownStart);

}  // namespace kesp::win32
