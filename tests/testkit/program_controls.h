// Program controls for tests: one that records every start and keeps each plot file the print
// utility is asked to print, and one that runs the started programs' Run in the test's own process,
// on the same platform, so that a test follows a chain of programs with one key script and the
// shared state.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/program_control.h"

namespace tv::testkit {

/// The text of a host file ("" when it cannot be read).
std::string ReadHostFile(const std::string& path);

/// Records starts as the recording program control writes them ("afresh NAME", "state NAME FILE",
/// "child ARG ..."); RunChild keeps a copy of PLOT.PLT from the work directory and then fails
/// `missing` times with error 53, returns 2 `failures` times, and 0 after that.
class CapturingPrograms : public ProgramControl {
 public:
  explicit CapturingPrograms(std::string work_dir) : work_dir_(std::move(work_dir)) {}
  void StartAfresh(const std::string& name) override;
  void StartWithState(const std::string& name, const std::string& state_file) override;
  int RunChild(const std::vector<std::string>& argv) override;
  bool ProgramExists(const std::string&) override { return true; }

  std::vector<std::string> starts;
  std::vector<std::string> plots;
  int missing = 0;
  int failures = 0;

 private:
  std::string work_dir_;
};

/// A program of an in-process chain.
using Program = std::function<int(Platform&)>;

/// Runs started programs in process. A start of a program that is not in `programs` raises error
/// 53, as a missing program file does. StartAfresh and StartWithState only note the start: the
/// current program then returns, and RunChain runs the started one on the same platform (same key
/// script position and type-ahead buffer, same snapshot numbering, the state file as its only
/// argument). RunChild runs the child at once and returns its exit code.
class InProcessPrograms : public ProgramControl {
 public:
  InProcessPrograms(Platform& platform, std::map<std::string, Program> programs)
      : platform_(platform), programs_(std::move(programs)) {}
  void StartAfresh(const std::string& name) override;
  void StartWithState(const std::string& name, const std::string& state_file) override;
  int RunChild(const std::vector<std::string>& argv) override;
  bool ProgramExists(const std::string& name) override { return programs_.count(name) != 0; }

  /// Runs first, then every program started in its place, until a program ends without starting
  /// another. Returns the last exit code.
  int RunChain(const std::string& first);

  std::vector<std::string> starts;  ///< every start, as the recording program control writes them
  std::vector<std::string> ran;     ///< the programs run in place of one another, in order

 private:
  struct Start {
    std::string name;
    std::vector<std::string> args;
  };
  const Program& Find(const std::string& name) const;
  Platform& platform_;
  std::map<std::string, Program> programs_;
  std::optional<Start> pending_;
};

}  // namespace tv::testkit
