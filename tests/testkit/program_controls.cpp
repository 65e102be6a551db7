/*
 * Replaces program starts in tests, either by logging them or by running registered callables on
 * one shared platform. In process, a start only fills pending_, which RunChain picks up once the
 * current callable has returned, while a child runs nested inside its caller.
 */
#include "tests/testkit/program_controls.h"

#include <fstream>
#include <sstream>

#include "platform/system_error.h"

namespace tv::testkit {

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {

std::string ChildLine(const std::vector<std::string>& argv) {
  std::string line = "child";
  for (const std::string& a : argv) line += " " + a;
  return line;
}

[[noreturn]] void NotFound(const std::string& name) {
  throw SystemError(err::kFileNotFound, "File not found: " + name);
}

}  // namespace

void CapturingPrograms::StartAfresh(const std::string& name) { starts.push_back("afresh " + name); }

void CapturingPrograms::StartWithState(const std::string& name, const std::string& state_file) {
  starts.push_back("state " + name + " " + state_file);
}

int CapturingPrograms::RunChild(const std::vector<std::string>& argv) {
  starts.push_back(ChildLine(argv));
  // Copied before either failure branch, so failed attempts leave their plot too: missing = 1 and
  // failures = 1 give a throw, then 2, then 0, with three entries in plots.
  plots.push_back(ReadHostFile(work_dir_ + "/PLOT.PLT"));
  if (missing > 0) {
    --missing;
    NotFound(argv.empty() ? "" : argv[0]);
  }
  if (failures > 0) {
    --failures;
    return 2;
  }
  return 0;
}

const Program& InProcessPrograms::Find(const std::string& name) const {
  auto it = programs_.find(name);
  if (it == programs_.end()) NotFound(name);
  return it->second;
}

void InProcessPrograms::StartAfresh(const std::string& name) {
  // Looked up first, so an unknown name throws with starts and pending_ unchanged.
  Find(name);
  starts.push_back("afresh " + name);
  pending_ = Start{name, {}};
}

void InProcessPrograms::StartWithState(const std::string& name, const std::string& state_file) {
  Find(name);
  starts.push_back("state " + name + " " + state_file);
  pending_ = Start{name, {state_file}};
}

int InProcessPrograms::RunChild(const std::vector<std::string>& argv) {
  if (argv.empty()) NotFound("");
  const Program& child = Find(argv[0]);
  starts.push_back(ChildLine(argv));
  // The child sees only the words after argv[0]; the caller's arguments return when it ends.
  std::vector<std::string> caller_args = platform_.args;
  platform_.args.assign(argv.begin() + 1, argv.end());
  const int status = RunOn(platform_, child);
  platform_.args = std::move(caller_args);
  return status;
}

int InProcessPrograms::RunChain(const std::string& first) {
  Start next{first, platform_.args};
  for (;;) {
    // Cleared before each run, so a start found afterwards was made during it; of several, the
    // last wins.
    pending_.reset();
    platform_.args = next.args;
    ran.push_back(next.name);
    const int status = RunOn(platform_, Find(next.name));
    if (!pending_) return status;
    next = *pending_;
  }
}

}  // namespace tv::testkit
