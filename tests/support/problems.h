// The program's problems compared and printed as the tests need: every
// expected one is made with the program's own sentences (messages.h).
#pragma once

#include <ostream>

#include "messages.h"

inline bool operator==(const Problem& a, const Problem& b)
{
    return a.reason == b.reason && a.details == b.details && a.missing == b.missing;
}

inline void PrintTo(const Problem& problem, std::ostream* out)
{
    *out << '"' << problem.reason << "\" (" << problem.details << ")"
         << (problem.missing ? ", missing" : "");
}
