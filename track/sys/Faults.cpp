#include "sys/Faults.h"

#include <atomic>
#include <mutex>

namespace kesp::sys::faults {
namespace {
struct Plan {
    long nth = 0;
    Fault fault = Fault::Fail;
    Error error;
    std::optional<Call> only;
    std::function<void()> action;
    long seen = 0;
    bool armed = false;
    bool fired = false;
};
Plan plan;
// A long scan reads from several threads at once; an action runs under the
// lock, so no other call goes on until it is done.
std::recursive_mutex planLock;
// Whether a test armed the hook since the last Disarm(): unarmed, a call
// takes no lock, so threads reading tracks at once do not wait on each other.
std::atomic<bool> active{false};
std::atomic<bool> timesHidden{false};
}  // namespace

void HideTimes(bool hidden) { timesHidden = hidden; }
bool TimesHidden() { return timesHidden; }

void Arm(long nth, Fault fault, Error error, std::optional<Call> only) {
    const std::lock_guard lock(planLock);
    plan = Plan{nth, fault, error, only, {}, 0, true, false};
    active = true;
}

void ArmAction(long nth, std::function<void()> action, std::optional<Call> only) {
    const std::lock_guard lock(planLock);
    plan = Plan{nth, Fault::Action, {}, only, std::move(action), 0, true, false};
    active = true;
}

void Disarm() {
    const std::lock_guard lock(planLock);
    plan = Plan{};
    active = false;
}

long CallsSeen() {
    const std::lock_guard lock(planLock);
    return plan.seen;
}

bool Fired() {
    const std::lock_guard lock(planLock);
    return plan.fired;
}

std::optional<Injected> Next(Call call) {
    if (!active) return std::nullopt;
    const std::lock_guard lock(planLock);
    if (plan.only && *plan.only != call) return std::nullopt;
    ++plan.seen;
    if (!plan.armed || plan.seen != plan.nth) return std::nullopt;
    plan.armed = false;
    plan.fired = true;
    if (plan.fault == Fault::Action) {
        const auto action = std::move(plan.action);
        action();
        return std::nullopt;
    }
    return Injected{plan.fault, plan.error};
}

}  // namespace kesp::sys::faults
