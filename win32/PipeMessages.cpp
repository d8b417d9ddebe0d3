/*
 * Runs one overlapped pipe operation at a time, each wait bounded, and builds the writing and
 * reading of messages on it. Begin readies the state for the call that starts the operation, and
 * Finish must follow that call at once, since it reads the call's last error. The same
 * PipeOperation can serve again once Finish has returned.
 */
#include "PipeMessages.h"

namespace kesp::win32 {

PipeOperation::PipeOperation() : event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

OVERLAPPED* PipeOperation::Begin() {
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = event_.get();
    ::ResetEvent(event_.get());
    return &overlapped_;
}

PipeOperation::Outcome PipeOperation::Finish(HANDLE handle, BOOL started, DWORD waitMs, DWORD& bytes) {
    bytes = 0;
    const DWORD error = started ? ERROR_SUCCESS : ::GetLastError();
    // Only a pending operation is waited for; one that ended at once, even with ERROR_MORE_DATA,
    // goes straight to GetOverlappedResult for its byte count.
    if (error == ERROR_IO_PENDING && ::WaitForSingleObject(event_.get(), waitMs) != WAIT_OBJECT_0) {
        Cancel(handle);
        return Outcome::Failed;
    }
    if (error != ERROR_SUCCESS && error != ERROR_IO_PENDING && error != ERROR_MORE_DATA) return Outcome::Failed;
    if (::GetOverlappedResult(handle, &overlapped_, &bytes, FALSE)) return Outcome::Done;
    return ::GetLastError() == ERROR_MORE_DATA ? Outcome::MoreData : Outcome::Failed;
}

void PipeOperation::Cancel(HANDLE handle) {
    DWORD bytes = 0;
    ::CancelIoEx(handle, &overlapped_);
    ::GetOverlappedResult(handle, &overlapped_, &bytes, TRUE);
}

bool WriteMessage(HANDLE pipe, PipeOperation& operation, std::string_view message, DWORD waitMs) {
    const auto size = static_cast<DWORD>(message.size());
    DWORD written = 0;
    const BOOL started = ::WriteFile(pipe, message.data(), size, nullptr, operation.Begin());
    // A short write counts as a failure.
    return operation.Finish(pipe, started, waitMs, written) == PipeOperation::Outcome::Done && written == size;
}

std::optional<std::string> ReadMessage(HANDLE pipe, PipeOperation& operation, std::size_t limit, DWORD waitMs) {
    std::string message(limit, '\0');
    std::size_t used = 0;
    for (;;) {
        DWORD got = 0;
        const BOOL started = ::ReadFile(pipe, message.data() + used, static_cast<DWORD>(limit - used), nullptr,
                                        operation.Begin());
        const PipeOperation::Outcome outcome = operation.Finish(pipe, started, waitMs, got);
        used += got;
        if (outcome == PipeOperation::Outcome::Failed) return std::nullopt;
        // With `limit` 10, a 25-byte message gives 10 bytes and MoreData; `used` has then reached
        // the limit, so those 10 bytes are returned.
        if (outcome == PipeOperation::Outcome::Done || used == limit) break;
    }
    message.resize(used);
    return message;
}

}  // namespace kesp::win32
