// Running a program as a child process: an argument vector, never a shell; input from /dev/null
// and output appended to a file or discarded, so a child never reads the keyboard or writes over
// the screen of the program that runs it. The signals the programs ignore (IgnoreWriteSignals)
// are back at their defaults in the child.
#pragma once

#include <string>
#include <vector>

namespace tv {

/// Exit status of a tool that could not be started (no such program, not executable).
inline constexpr int kToolNotStarted = 127;

/// How a child run ended: the errno of a start that failed (0 when the child started), otherwise
/// the exit status, 128 + the signal number for a child that was killed.
struct ChildRun {
  int start_error = 0;
  int status = 0;
};

/// Runs the program file (looked up on PATH when search_path is set and it holds no '/') with
/// argv (argv[0] its name as it sees it) in the directory dir (empty: this one; a relative file
/// is taken there) and waits for it. Its standard output and error are appended to output_file,
/// or discarded when that is empty or cannot be opened.
ChildRun RunChildProcess(const std::string& file, const std::vector<std::string>& argv,
                         const std::string& output_file, bool search_path,
                         const std::string& dir = "");

/// Runs a tool of the host system, argv[0] looked up on PATH unless it holds a '/', and waits
/// for it. Its standard output and error are appended to output_file, or discarded when that is
/// empty. Returns the exit status, 128 + the signal number for a tool that was killed, and
/// kToolNotStarted when it could not be started.
int RunTool(const std::vector<std::string>& argv, const std::string& output_file = "");

}  // namespace tv
