// Starting programs by name from the current directory: in place of the current program (exec)
// or as a child process, each with an argument vector and never through a shell.
#include "platform/program_control.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/child_process.h"
#include "platform/io.h"
#include "platform/system_error.h"

extern char** environ;

namespace tv {
namespace {

// A bare program name: no path separators, not empty, not "." or "..".
bool BareName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

// The program file NAME in the directory dir (empty: the working directory).
std::string ProgramPath(const std::string& dir, const std::string& name) {
  return (dir.empty() ? "." : dir) + "/" + name;
}

bool Runnable(const std::string& dir, const std::string& name) {
  if (!BareName(name)) return false;
  std::string path = ProgramPath(dir, name);
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

[[noreturn]] void NotFound(const std::string& name) {
  throw SystemError(err::kFileNotFound, "File not found: " + name);
}

void Exec(const std::string& dir, const std::string& name, std::vector<std::string> args,
          const std::function<void()>& before, const std::function<void()>& after) {
  if (!Runnable(dir, name)) NotFound(name);
  std::string path = ProgramPath(dir, name);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(name.c_str()));
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (before) before();
  // The started program runs in the directory it was found in.
  int here = dir.empty() ? -1 : ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int e = 0;
  if (!dir.empty() && (here < 0 || ::chdir(dir.c_str()) != 0)) {
    e = errno;
  } else {
    ::execve(("./" + name).c_str(), argv.data(), environ);
    e = errno;
  }
  if (here >= 0) {
    if (::fchdir(here) != 0) e = errno;
    ::close(here);
  }
  if (after) after();
  if (e == ENOENT || e == ENOEXEC || e == EACCES) NotFound(name);
  ThrowErrno(e, path);
}

}  // namespace

void ExecProgramControl::StartAfresh(const std::string& name) {
  Exec(work_dir_, name, {}, before_start, after_start);
}

void ExecProgramControl::StartWithState(const std::string& name, const std::string& state_file) {
  Exec(work_dir_, name, {state_file}, before_start, after_start);
}

int ExecProgramControl::RunChild(const std::vector<std::string>& argv) {
  if (argv.empty() || !Runnable(work_dir_, argv[0])) NotFound(argv.empty() ? "" : argv[0]);
  if (before_child) before_child();
  // Best effort: a log folder that cannot be made only sends the child's output to /dev/null.
  ::mkdir(LogDir().c_str(), 0777);
  const std::string log = ChildLog(argv[0]);
  // The child runs in work_dir, where "./NAME" is found.
  const ChildRun run = RunChildProcess("./" + argv[0], argv, log, false, work_dir_);
  if (run.start_error == ENOENT || run.start_error == ENOEXEC || run.start_error == EACCES)
    NotFound(argv[0]);
  if (run.start_error != 0) ThrowErrno(run.start_error, ProgramPath(work_dir_, argv[0]));
  return run.status;
}

bool ExecProgramControl::ProgramExists(const std::string& name) {
  return Runnable(work_dir_, name);
}

void RecordingProgramControl::Record(const std::string& line) {
  UniqueFd out = CreateFresh(record_file_, true);
  WriteAll(out.get(), line + "\n", record_file_);
  out.Close(record_file_);
}

void RecordingProgramControl::StartAfresh(const std::string& name) {
  if (require_program_ && !Runnable(work_dir_, name)) NotFound(name);
  Record("afresh " + name);
}

void RecordingProgramControl::StartWithState(const std::string& name,
                                             const std::string& state_file) {
  if (require_program_ && !Runnable(work_dir_, name)) NotFound(name);
  Record("state " + name + " " + state_file);
}

int RecordingProgramControl::RunChild(const std::vector<std::string>& argv) {
  if (argv.empty() || (require_program_ && !Runnable(work_dir_, argv[0])))
    NotFound(argv.empty() ? "" : argv[0]);
  std::string line = "child";
  for (const std::string& a : argv) line += " " + a;
  Record(line);
  return 0;
}

bool RecordingProgramControl::ProgramExists(const std::string& name) {
  return !require_program_ || Runnable(work_dir_, name);
}

}  // namespace tv
