// The print program's reading of its one argument: which of the two
// minutes' readings it takes.
#pragma once
#include <string>

#include "platform/process/clock.h"

namespace printclient::uuArgument {

// The control encodes no later than 2 s before the minute count changes,
// so a program started with an argument of the minute before starts
// within this of the change unless its start took this plus those 2 s or
// longer. Only then can both minutes' readings be the right one.
inline constexpr unsigned kLateStartMs = 5000;

enum class TReading {
  Read,        // one reading, the request
  Unreadable,  // neither minute gives a request the control makes
  Ambiguous,   // both could be right and they differ
};

// Reads ARGUMENT for a program started at STARTED (its start as the system
// recorded it): the request, tag first, or ''. The start minute's reading
// is taken when it is a request the control makes, else the minute
// before's. Within kLateStartMs of the minute's change, when both are
// such requests, differ and one is a shift report, neither is taken: the
// key leaves no other trace of which is right.
std::string ReadArgument(const std::string& Argument, win::TDateTime Started, TReading* How = nullptr);

}  // namespace printclient::uuArgument
