// The search function of a kernel: the one named where this processor runs
// it, else the plain one.
#pragma once

#include "kesp/MarkerSearch.h"
#include "scan/SearchTables.h"

namespace kesp::scan {

KernelFunction FunctionFor(Kernel kernel);

}  // namespace kesp::scan
