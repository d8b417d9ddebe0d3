// A test hook in the file layer: the Nth system call from now fails, is
// interrupted or reads short, so tests can walk a failure through every call
// of a load or a save. Unarmed, it costs one branch per call.
#pragma once

#include <functional>
#include <optional>

namespace kesp::sys::faults {

enum class Call { Open, Lock, Stat, Seek, Read, Write, Sync, Close };

enum class Fault {
    Fail,       // the call fails with the given system error number
    Interrupt,  // the call is interrupted before doing anything (EINTR)
    ShortRead,  // a read returns fewer bytes than asked for
    Action,     // a test's action runs first, then the call goes on as usual
};

// Arms the hook: the `nth` call (1-based) from now on, of `only` kind if
// given, gets `fault`. The hook fires once and then disarms itself.
void Arm(long nth, Fault fault, int code, std::optional<Call> only = std::nullopt);
// Arms the hook so that `action` runs just before the `nth` call: a file
// shrinks, grows or the process dies right there.
void ArmAction(long nth, std::function<void()> action, std::optional<Call> only = std::nullopt);
void Disarm();
// Calls seen since the last Arm() or Disarm(), of the armed kind if any.
long CallsSeen();
bool Fired();

// Used by the file layer: counts `call` and says which fault, if any, it gets.
std::optional<Fault> Next(Call call, int& code);

}  // namespace kesp::sys::faults
