// Program starts: child processes with their exit status, missing programs, recorded starts.
#include <gtest/gtest.h>

#include "platform/program_control.h"
#include "platform/system_error.h"
#include "tests/testkit/headless_run.h"

namespace tv {
namespace {

TEST(ExecProgramControl, ChildReturnsItsStatusAndGetsItsArgumentsWithoutAShell) {
  testkit::WorkDir dir;
  dir.MakeProgram("CHILD");
  dir.Write("CHILD", "#!/bin/sh\nprintf '%s|' \"$@\" > args.txt\nexit 3\n");
  ExecProgramControl pc(dir.path());
  int shown = 0;
  int start_hooks = 0;
  pc.before_child = [&] { ++shown; };
  pc.before_start = [&] { ++start_hooks; };
  pc.after_start = [&] { ++start_hooks; };
  EXPECT_EQ(pc.RunChild({"CHILD", "PLOT.PLT", "a b;$(x)"}), 3);
  // The screen is shown before the child runs; the terminal is never handed over for it.
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(start_hooks, 0);
  EXPECT_EQ(dir.Read("args.txt"), "PLOT.PLT|a b;$(x)|");
}

// A child reads nothing from the program's keyboard and writes nothing on its screen: its input
// is empty and what it prints is appended to its log in the log folder, made when missing; with
// no log folder given the log lies in the work directory, never in the caller's own directory.
TEST(ExecProgramControl, ChildReadsNothingAndWritesToItsLog) {
  for (const bool log_folder : {true, false}) {
    SCOPED_TRACE(log_folder ? "log folder given" : "no log folder");
    testkit::WorkDir dir;
    dir.MakeProgram("CHILD");
    dir.Write("CHILD",
              "#!/bin/sh\nif read line; then echo \"READ $line\"; else echo NO INPUT; fi\n"
              "echo TO ERROR >&2\nexit 0\n");
    ExecProgramControl pc = log_folder ? ExecProgramControl(dir.path(), dir.path() + "/LOGS")
                                       : ExecProgramControl(dir.path());
    const std::string log = log_folder ? "LOGS/CHILD.LOG" : "CHILD.LOG";
    EXPECT_EQ(pc.ChildLog("CHILD"), dir.path() + "/" + log);
    EXPECT_EQ(pc.RunChild({"CHILD"}), 0);
    EXPECT_EQ(pc.RunChild({"CHILD"}), 0);
    EXPECT_EQ(dir.Read(log), "NO INPUT\nTO ERROR\nNO INPUT\nTO ERROR\n");
  }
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
