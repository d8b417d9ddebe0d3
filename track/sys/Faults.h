// A test hook in the file layer: the Nth system call from now fails, is
// interrupted or reads short, so tests can walk a failure through every call
// of a load or a save. It speaks in the file layer's own terms, so the same
// test arms it on every system. Only test programs have it (the file layer
// built with KESP_FAULT_HOOK, and sys/Faults.cpp): in the shipped programs
// Through() is the system call itself. Unarmed, it costs one atomic load per
// call and no lock, so threads reading tracks at once do not wait on each
// other.
#pragma once

#include <functional>
#include <optional>

#include "kesp/File.h"

namespace kesp::sys::faults {

enum class Call { Open, Lock, Stat, Seek, Read, Write, Sync, Close, Lease, Times };

enum class Fault {
    Fail,       // the call fails with the given error
    Interrupt,  // the call is interrupted before doing anything, and restarted
    ShortRead,  // a read returns fewer bytes than asked for
    Action,     // a test's action runs first, then the call goes on as usual
};

// What an injected failure reports unless a test names another: a cause with
// no text of its own, so every system words it "I/O error 5".
inline constexpr Error kInjectedError{Cause::Other, 5};

// The error the system reports by its own number `code` (errno, or
// GetLastError() on Windows), for injecting a failure as the system words it;
// defined with the hooked file layer alone.
Error SystemError(long code);

// Arms the hook: the `nth` call (1-based) from now on, of `only` kind if
// given, gets `fault`. The hook fires once and then disarms itself.
void Arm(long nth, Fault fault, Error error = kInjectedError, std::optional<Call> only = std::nullopt);
inline void Arm(long nth, Fault fault, std::optional<Call> only) { Arm(nth, fault, kInjectedError, only); }
// Arms the hook so that `action` runs just before the `nth` call: a file
// shrinks, grows or the process dies right there.
void ArmAction(long nth, std::function<void()> action, std::optional<Call> only = std::nullopt);
void Disarm();
// Calls seen since the last Arm(), of the armed kind if any; none are
// counted once disarmed.
long CallsSeen();
bool Fired();

// As a file system that keeps no times, or whose times do not move on a
// write in place (FAT and exFAT drivers): while on, every stamp the file
// layer takes has its times at 0.
void HideTimes(bool hidden);
bool TimesHidden();
// What a stamp just taken keeps of its times.
inline void Stamped([[maybe_unused]] ChangeStamp& stamp) {
#ifdef KESP_FAULT_HOOK
    if (TimesHidden()) stamp.born = stamp.changed = stamp.modified = 0;
#endif
}

// The one entry point of every system call in the file layer. Counts the
// call and runs `systemCall(shortRead)`, which returns its own error; an
// injected failure is returned instead, an interruption restarts the call,
// and `shortRead` tells a read to return fewer bytes than asked for.
template <typename SystemCall>
Error Through(Call call, SystemCall&& systemCall);

struct Injected {
    Fault fault;
    Error error;
};
// Counts `call` and says which fault, if any, it gets.
std::optional<Injected> Next(Call call);

template <typename SystemCall>
[[gnu::always_inline]] inline Error Through([[maybe_unused]] Call call, SystemCall&& systemCall) {
#ifdef KESP_FAULT_HOOK
    for (;;) {
        const std::optional<Injected> injected = Next(call);
        if (injected && injected->fault == Fault::Interrupt) continue;
        if (injected && injected->fault == Fault::Fail) return injected->error;
        const bool shortRead = injected && injected->fault == Fault::ShortRead;
        return systemCall(shortRead);
    }
#else
    return systemCall(false);
#endif
}

}  // namespace kesp::sys::faults
