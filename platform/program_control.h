// Program control: end the current program and start another one by name, afresh or with the
// shared state, and run a command line as a child process. Programs are looked for in the working
// directory ("./NAME", or the setting "work_dir"): no shell, no PATH search.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/settings.h"

namespace tv {

class ProgramControl {
 public:
  virtual ~ProgramControl() = default;
  /// Starts NAME afresh in place of the current program. On success the current program is gone
  /// (or, when starts are recorded, the start is written down and the call returns: the program
  /// then ends). A missing or non-executable program raises SystemError(53).
  virtual void StartAfresh(const std::string& name) = 0;
  /// Starts NAME with the shared state held in state_file (its only argument).
  virtual void StartWithState(const std::string& name, const std::string& state_file) = 0;
  /// Runs argv[0] from the current directory with the given arguments and waits; returns its exit
  /// status. The child does not share the program's screen or keyboard: its standard input is
  /// /dev/null and its output goes to its log, so keys typed meanwhile stay queued for the
  /// program. A missing program raises SystemError(53).
  virtual int RunChild(const std::vector<std::string>& argv) = 0;
  /// Whether a program file NAME exists in the current directory and can be run.
  virtual bool ProgramExists(const std::string& name) = 0;
};

/// Real starts with exec and fork. The hooks show the screen and restore the terminal modes
/// before a program starts in place of this one, and take the terminal back when the start fails;
/// before_child shows the screen before a child runs (the terminal stays as it is).
class ExecProgramControl : public ProgramControl {
 public:
  /// Programs are looked for in, and run in, work_dir (empty: the working directory).
  /// child_log_dir: the folder (a host path) where a child NAME's standard output and error are
  /// appended, to NAME.LOG; it is made when missing. Empty: work_dir, where the child runs.
  explicit ExecProgramControl(std::string work_dir = "", std::string child_log_dir = "")
      : work_dir_(std::move(work_dir)), child_log_dir_(std::move(child_log_dir)) {}
  std::function<void()> before_start;
  std::function<void()> after_start;
  std::function<void()> before_child;
  void StartAfresh(const std::string& name) override;
  void StartWithState(const std::string& name, const std::string& state_file) override;
  int RunChild(const std::vector<std::string>& argv) override;
  bool ProgramExists(const std::string& name) override;
  /// The log of a child program NAME.
  std::string ChildLog(const std::string& name) const { return LogDir() + "/" + name + ".LOG"; }

 private:
  std::string LogDir() const {
    if (!child_log_dir_.empty()) return child_log_dir_;
    return work_dir_.empty() ? "." : work_dir_;
  }
  std::string work_dir_;
  std::string child_log_dir_;
};

/// Records starts in a file (one line each: "afresh NAME", "state NAME FILE", "child ARG ...")
/// instead of performing them; RunChild returns 0. A program that does not exist in the current
/// directory still raises SystemError(53), unless "record_missing_ok" is set.
class RecordingProgramControl : public ProgramControl {
 public:
  explicit RecordingProgramControl(std::string record_file, bool require_program = true,
                                   std::string work_dir = "")
      : record_file_(std::move(record_file)),
        require_program_(require_program),
        work_dir_(std::move(work_dir)) {}
  void StartAfresh(const std::string& name) override;
  void StartWithState(const std::string& name, const std::string& state_file) override;
  int RunChild(const std::vector<std::string>& argv) override;
  bool ProgramExists(const std::string& name) override;

 private:
  void Record(const std::string& line);
  std::string record_file_;
  bool require_program_;
  std::string work_dir_;
};

}  // namespace tv
