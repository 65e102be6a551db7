// Program starts: child processes with their exit status, missing programs, recorded starts.
#include <gtest/gtest.h>

#include "platform/program_control.h"
#include "platform/system_error.h"
#include "tests/testkit/headless_run.h"

namespace tv {
namespace {

TEST(ExecProgramControl, ChildReturnsItsStatusAndGetsItsArgumentsWithoutAShell) {
  testkit::WorkDir dir;
  dir.Write("CHILD", "#!/bin/sh\nprintf '%s|' \"$@\" > args.txt\nexit 3\n");
  dir.MakeProgram("CHILD");
  dir.Write("CHILD", "#!/bin/sh\nprintf '%s|' \"$@\" > args.txt\nexit 3\n");
  ExecProgramControl pc(dir.path());
  int hooks = 0;
  pc.before_start = [&] { ++hooks; };
  pc.after_start = [&] { ++hooks; };
  EXPECT_EQ(pc.RunChild({"CHILD", "PLOT.PLT", "a b;$(x)"}), 3);
  EXPECT_EQ(hooks, 2);
  EXPECT_EQ(dir.Read("args.txt"), "PLOT.PLT|a b;$(x)|");
}

TEST(ExecProgramControl, MissingOrNotRunnableProgramIsFileNotFound) {
  testkit::WorkDir dir;
  dir.Write("NOTEXEC", "data");
  ExecProgramControl pc(dir.path());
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
}

TEST(RecordingProgramControl, RecordsStartsAndStillRefusesMissingPrograms) {
  testkit::WorkDir dir;
  dir.MakeProgram("SPCHUB");
  RecordingProgramControl pc(dir.path() + "/starts.log", true, dir.path());
  pc.StartAfresh("SPCHUB");
  pc.StartWithState("SPCHUB", "STATE.TVS");
  EXPECT_EQ(pc.RunChild({"SPCHUB", "X"}), 0);
  EXPECT_THROW(pc.StartAfresh("GAUGEHUB"), SystemError);
  EXPECT_EQ(dir.Read("starts.log"), "afresh SPCHUB\nstate SPCHUB STATE.TVS\nchild SPCHUB X\n");
}

}  // namespace
}  // namespace tv
