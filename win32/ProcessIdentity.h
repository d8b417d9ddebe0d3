// Who runs a process and which program it is: the processes that hand
// tracks over check it of each other before anything is handed over.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace kesp::win32 {

struct ProcessIdentity {
    std::wstring user;  // the user's SID, as a string
    DWORD session = 0;
    std::wstring image;  // the program's full path
};

// The same program, run by the same user in the same session.
bool SameProgramAndUser(const ProcessIdentity& a, const ProcessIdentity& b);

// Of `process`, opened with PROCESS_QUERY_LIMITED_INFORMATION at least.
std::optional<ProcessIdentity> ProcessIdentityOf(HANDLE process);
std::optional<ProcessIdentity> ProcessIdentityOf(DWORD processId);

// Names of programs, which Windows compares without letter case.
bool SameIgnoringCase(std::wstring_view a, std::wstring_view b);

}  // namespace kesp::win32
