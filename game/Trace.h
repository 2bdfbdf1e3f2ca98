#pragma once

// The game-flow trace: with VORNS_TRACE set in the environment, each start-up and
// shutdown step and each state change is written to the debugger output
// (stderr) as one line, so tests and people can follow the road the program took.
namespace trace {
bool Enabled();
void Line(const char* kind, const char* what);
void State(int from, int to);
}  // namespace trace
