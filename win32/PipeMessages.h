// Messages over a named pipe opened for overlapped use, in message mode: one
// operation at a time, each with its own event, and every wait bounded, so
// that a stalled peer cannot hold this process.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "kesp/WindowsHandles.h"

namespace kesp::win32 {

class PipeOperation {
public:
    PipeOperation();
    explicit operator bool() const { return static_cast<bool>(event_); }
    // The state of a new operation, its event reset.
    OVERLAPPED* Begin();
    HANDLE event() const { return event_.get(); }
    OVERLAPPED* state() { return &overlapped_; }

    enum class Outcome { Done, MoreData, Failed };
    // The outcome of the operation begun on `handle`, which returned `started`,
    // within `waitMs`; one still going then is cancelled.
    Outcome Finish(HANDLE handle, BOOL started, DWORD waitMs, DWORD& bytes);
    // Waits for the cancel to land, so that the system no longer writes into
    // the operation's state.
    void Cancel(HANDLE handle);

private:
    sys::KernelHandle event_;
    OVERLAPPED overlapped_{};
};

bool WriteMessage(HANDLE pipe, PipeOperation& operation, std::string_view message, DWORD waitMs);

// The message's bytes, no more than `limit` of them: a longer message is
// cut there. Nothing where it fails or takes longer than `waitMs` for a part.
std::optional<std::string> ReadMessage(HANDLE pipe, PipeOperation& operation, std::size_t limit, DWORD waitMs);

}  // namespace kesp::win32
