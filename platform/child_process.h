// Running a tool of the host system (a renderer, a print command) as a child process: an argument
// vector, never a shell; input from /dev/null and output appended to a file or discarded, so a
// tool never reads the keyboard or writes over the screen of the program that runs it.
#pragma once

#include <string>
#include <vector>

namespace tv {

/// Exit status of a tool that could not be started (no such program, not executable).
inline constexpr int kToolNotStarted = 127;

/// Runs argv[0] (looked up on PATH unless it holds a '/') with the arguments and waits for it.
/// Its standard output and error are appended to output_file, or discarded when that is empty.
/// Returns the exit status, 128 + the signal number for a tool that was killed, and
/// kToolNotStarted when it could not be started.
int RunTool(const std::vector<std::string>& argv, const std::string& output_file = "");

}  // namespace tv
