// How many processors this process may run on.
#pragma once

namespace kesp {

// The processors this process may run on: fewer than the machine has where
// it is bound to some (taskset, a container's share, a job's affinity on
// Windows), which the standard library's count does not see. At least 1.
unsigned ProcessorsToRunOn();

}  // namespace kesp
