// Program starts: child processes with their exit status, missing programs, recorded starts.
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/program_control.h"
#include "platform/system_error.h"
#include "tests/testkit/headless_run.h"

namespace tv {
namespace {

// Runs body with the working directory set to dir.
template <class F>
void InDir(const testkit::WorkDir& dir, F body) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  body();
  ASSERT_EQ(chdir(old), 0);
}

TEST(ExecProgramControl, ChildReturnsItsStatusAndGetsItsArgumentsWithoutAShell) {
  testkit::WorkDir dir;
  dir.Write("CHILD", "#!/bin/sh\nprintf '%s|' \"$@\" > args.txt\nexit 3\n");
  dir.MakeProgram("CHILD");
  dir.Write("CHILD", "#!/bin/sh\nprintf '%s|' \"$@\" > args.txt\nexit 3\n");
  InDir(dir, [&] {
    ExecProgramControl pc;
    int hooks = 0;
    pc.before_start = [&] { ++hooks; };
    pc.after_start = [&] { ++hooks; };
    EXPECT_EQ(pc.RunChild({"CHILD", "PLOT.PLT", "a b;$(x)"}), 3);
    EXPECT_EQ(hooks, 2);
  });
  EXPECT_EQ(dir.Read("args.txt"), "PLOT.PLT|a b;$(x)|");
}

TEST(ExecProgramControl, MissingOrNotRunnableProgramIsFileNotFound) {
  testkit::WorkDir dir;
  dir.Write("NOTEXEC", "data");
  InDir(dir, [&] {
    ExecProgramControl pc;
    for (const char* name : {"NOSUCH", "NOTEXEC", "../NOSUCH", ""}) {
      try {
        pc.RunChild({name});
        ADD_FAILURE() << name;
      } catch (const SystemError& e) {
        EXPECT_EQ(e.number(), err::kFileNotFound) << name;
      }
      try {
        pc.StartAfresh(name);
        ADD_FAILURE() << name;
      } catch (const SystemError& e) {
        EXPECT_EQ(e.number(), err::kFileNotFound) << name;
      }
    }
    EXPECT_FALSE(pc.ProgramExists("NOTEXEC"));
  });
}

TEST(RecordingProgramControl, RecordsStartsAndStillRefusesMissingPrograms) {
  testkit::WorkDir dir;
  dir.MakeProgram("SPCHUB");
  InDir(dir, [&] {
    RecordingProgramControl pc("starts.log");
    pc.StartAfresh("SPCHUB");
    pc.StartWithState("SPCHUB", "STATE.TVS");
    EXPECT_EQ(pc.RunChild({"SPCHUB", "X"}), 0);
    EXPECT_THROW(pc.StartAfresh("GAUGEHUB"), SystemError);
  });
  EXPECT_EQ(dir.Read("starts.log"), "afresh SPCHUB\nstate SPCHUB STATE.TVS\nchild SPCHUB X\n");
}

}  // namespace
}  // namespace tv
