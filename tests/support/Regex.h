#pragma once
// The standard regex for the tests. GCC at -O1 with the sanitizers warns that
// the std::function of a regex automaton's state may be used uninitialized
// when the state is moved: the move reads it only for a matcher state, which
// always has it set.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#else
#include <regex>
#endif
