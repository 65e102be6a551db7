// One key script drives a chain of programs: each started program (and a caller whose child has
// returned) goes on with the keys still in the type-ahead buffer and then the script items not yet
// reached, and the snapshots of the chain are numbered on. In process through the test kit, and as
// real processes in a run folder, where the position passes through the chain file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "formplot/formplot.h"
#include "launcher/launcher.h"
#include "platform/headless/headless.h"
#include "platform/keys.h"
#include "standins/standins.h"
#include "tests/testkit/database_fixture.h"
#include "tests/testkit/headless_run.h"

extern char** environ;

namespace tv {
namespace {
namespace fs = std::filesystem;

// LAUNCHER -> SPCHUB -> FORMPLOT (one chart, printed by RZ as a child) -> SPCHUB -> LAUNCHER ->
// end.
const char kChainScript[] =
    "1<Enter>"      // LAUNCHER: statistical process control
    "1<Enter>"      // SPCHUB: blank control chart forms
    "1<Enter><F4>"  // FORMPLOT: select product 1 and chart it
    "<F2>Y"         // FORMPLOT: leave, back to SPCHUB
    "9<Enter>"      // SPCHUB: return to option selection
    "<Esc>";        // LAUNCHER: leave

void WriteRunFolder(const testkit::WorkDir& dir) {
  testkit::WriteStandardSetup(dir);
  std::vector<testkit::TestProduct> products;
  for (const char* part : {"SHAFT", "GEAR", "HOUSING", "COVER", "SPINDLE"})
    products.push_back(testkit::SimpleProduct(part));
  testkit::WriteVolume(dir, "A", products);
}

// The index of the first snapshot at or after `from` whose text holds needle, or -1.
int FindFrom(const std::vector<Snapshot>& snaps, std::size_t from, const std::string& needle) {
  for (std::size_t i = from; i < snaps.size(); ++i)
    if (snaps[i].text.find(needle) != std::string::npos) return static_cast<int>(i);
  return -1;
}

TEST(InProcessChain, OneScriptDrivesLauncherSpchubFormplotAndBack) {
  testkit::WorkDir dir;
  WriteRunFolder(dir);
  int rz_runs = 0;
  std::vector<std::string> rz_args;
  // clang-format off
  std::map<std::string, testkit::Program> programs = {
      {"LAUNCHER", launcher::Run},
      {"SPCHUB", standins::SpchubMain},
      {"FORMPLOT", formplot::Run},
      {"RZ",
       [&](Platform& p) {
         ++rz_runs;
         rz_args = p.args;
         return 0;
       }},
  };
  // clang-format on
  testkit::RunResult r = dir.RunChain(programs, "LAUNCHER", kChainScript);
  EXPECT_EQ(r.exit_code, kExitOk);
  EXPECT_EQ(r.ran,
            (std::vector<std::string>{"LAUNCHER", "SPCHUB", "FORMPLOT", "SPCHUB", "LAUNCHER"}));
  EXPECT_EQ(r.starts, (std::vector<std::string>{"afresh SPCHUB", "afresh FORMPLOT",
                                                "child RZ PLOT.PLT PLOT.RZ", "afresh SPCHUB",
                                                "afresh LAUNCHER"}));
  EXPECT_EQ(rz_runs, 1);
  EXPECT_EQ(rz_args, (std::vector<std::string>{"PLOT.PLT", "PLOT.RZ"}))
      << "the child gets its own arguments";
  EXPECT_EQ(r.keys_left, 0u);
  // The screens follow the chain in order, each program once where the script reaches it.
  int at = 0;
  for (const char* screen : {"OPTION SELECTION", "SPC MAIN MENU", "PRODUCT SELECTION",
                             "SPC MAIN MENU", "OPTION SELECTION"}) {
    at = FindFrom(r.snapshots, static_cast<std::size_t>(at), screen);
    ASSERT_GE(at, 0) << screen;
    ++at;
  }
}

TEST(InProcessChain, StartOfAProgramNotInTheChainIsFileNotFound) {
  testkit::WorkDir dir;
  WriteRunFolder(dir);
  // SPCHUB is missing: LAUNCHER shows its "not available" screen and stays.
  testkit::RunResult r =
      dir.RunChain({{"LAUNCHER", launcher::Run}}, "LAUNCHER", "1<Enter><F10><Esc>");
  EXPECT_EQ(r.exit_code, kExitOk);
  EXPECT_EQ(r.ran, std::vector<std::string>{"LAUNCHER"});
  EXPECT_NE(testkit::FindSnapshot(r, "This module is not available."), nullptr);
}

// A program with the shared state gets the state file as its only argument, and a child's keys
// come from the same script position.
TEST(InProcessChain, StateStartPassesTheFileAndChildrenTypeFromTheSameScript) {
  testkit::WorkDir dir;
  std::vector<std::string> seen;
  // clang-format off
  std::map<std::string, testkit::Program> programs = {
      {"FIRST",
       [&](Platform& p) {
         seen.push_back("FIRST " + WaitKey(*p.keyboard));
         EXPECT_EQ(p.programs->RunChild({"CHILD", "X"}), 7);
         seen.push_back("FIRST " + WaitKey(*p.keyboard));
         p.programs->StartWithState("NEXT", "TVSTATE.DAT");
         return kExitOk;
       }},
      {"CHILD",
       [&](Platform& p) {
         seen.push_back("CHILD " + WaitKey(*p.keyboard) + " " + p.args.at(0));
         return 7;
       }},
      {"NEXT",
       [&](Platform& p) {
         seen.push_back("NEXT " + p.args.at(0) + " " + std::to_string(p.args.size()) + " " + WaitKey(*p.keyboard));
         return kExitOk;
       }},
  };
  // clang-format on
  testkit::RunResult r = dir.RunChain(programs, "FIRST", "abcd");
  EXPECT_EQ(r.exit_code, kExitOk);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"FIRST a", "CHILD b X", "FIRST c", "NEXT TVSTATE.DAT 1 d"}));
  EXPECT_EQ(r.ran, (std::vector<std::string>{"FIRST", "NEXT"}));
}

// ---- the chain file -----------------------------------------------------------------------------

TEST(ChainState, EncodesAndDecodesPositionAheadKeysAndSnapshotNumber) {
  const ChainState state{ScriptPosition{12, {key::kF1, "\r", std::string(1, '\0'), "<"}}, 41};
  ChainState back;
  ASSERT_TRUE(DecodeChainState(EncodeChainState(state), back));
  EXPECT_EQ(back, state);
  ChainState empty;
  ASSERT_TRUE(DecodeChainState(EncodeChainState(empty), back));
  EXPECT_EQ(back, empty);
}

TEST(ChainState, RefusesTextsThatAreNoChainState) {
  const ChainState before{ScriptPosition{3, {"x"}}, 2};
  for (const char* bad :
       {"", "tolvane-chain 2\nused 1\nsnapshots 0\nahead\n",
        "tolvane-chain 1\nused -1\nsnapshots 0\nahead\n",
        "tolvane-chain 1\nused 1\nsnapshots x\nahead\n", "tolvane-chain 1\nused 1\nsnapshots 0\n",
        "tolvane-chain 1\nused 1\nsnapshots 0\nahead 0\n",
        "tolvane-chain 1\nused 1\nsnapshots 0\nahead 4G\n",
        "tolvane-chain 1\nused 1\nsnapshots 0\nahead 000000\n"}) {
    ChainState s = before;
    EXPECT_FALSE(DecodeChainState(bad, s)) << bad;
    EXPECT_EQ(s, before) << "a refused text leaves the state alone: " << bad;
  }
}

// The chain file is read word by word: any blanks between the words, a sign before a number; the
// ahead keys are the rest of the "ahead" line only, and a file cut right after "ahead" is refused.
TEST(ChainState, ReadsItsWordsWhateverBlanksStandBetweenThem) {
  // clang-format off
  struct Case {
    const char* text;
    ChainState want;
  } cases[] = {
      {"tolvane-chain 1\nused 3\nsnapshots 2\nahead  ", ChainState{ScriptPosition{3, {}}, 2}},
      {"tolvane-chain 1\n  used\t+3 snapshots\r\n\n 2 ahead 61 6263\t\n", ChainState{ScriptPosition{3, {"a", "bc"}}, 2}},
      {"tolvane-chain 1\nused 0\nsnapshots 0\nahead\n61\n", ChainState{ScriptPosition{0, {}}, 0}},
      {"tolvane-chain 1\nused 12\nsnapshots 9999999\nahead 3C\n", ChainState{ScriptPosition{12, {"<"}}, 9999999}},
  };
  // clang-format on
  for (const Case& c : cases) {
    ChainState got;
    ASSERT_TRUE(DecodeChainState(c.text, got)) << c.text;
    EXPECT_EQ(got, c.want) << c.text;
  }
  for (const char* bad : {"tolvane-chain 1\r\nused 1\nsnapshots 0\nahead\n",
                          "tolvane-chain 1\nused 3\nsnapshots 2\nahead",
                          "tolvane-chain 1\nused 99999999999999999999\nsnapshots 0\nahead\n",
                          "tolvane-chain 1\nused 1\nsnapshots 10000000\nahead\n",
                          "tolvane-chain 1\nused\nsnapshots 0\nahead\n",
                          "tolvane-chain 1\nused 1 snapshots 0 ahead6\n",
                          "tolvane-chain 1\nused 1\nsnapshots 0\nahead 3c\n"}) {
    ChainState s;
    EXPECT_FALSE(DecodeChainState(bad, s)) << bad;
  }
}

TEST(ChainState, KeyboardResumesWithTheAheadKeysThenTheScriptItemsNotYetReached) {
  const std::vector<ScriptItem> items = ParseKeyScript("a<ahead>b<ahead>cde<snap>f");
  int snaps = 0;
  ScriptKeyboard first(items, [&snaps] { ++snaps; });
  ASSERT_TRUE(first.WaitForKey(0));
  EXPECT_EQ(first.Poll(), "a");  // b and c are now waiting in the buffer
  const ScriptPosition at = first.position();
  EXPECT_EQ(at.ahead, (std::vector<std::string>{"b", "c"}));
  ScriptKeyboard next(items, [&snaps] { ++snaps; });
  next.Resume(at);
  std::string typed;
  try {
    for (;;) {
      next.WaitForKey(0);
      typed += next.Poll();
    }
  } catch (const ScriptEnded&) {
  }
  EXPECT_EQ(typed, "bcdef");
}

// The chain file is written again only when it would change: a program that took no key and no
// snapshot hands on the file it was handed, and after a child has returned the file is known by
// what the child left, so a text that no longer matches it (or a file that could not be read) is
// written, never skipped.
TEST(ChainFile, RewrittenOnlyWhenTheStateItHoldsChanges) {
  testkit::WorkDir dir;
  HeadlessHost host(
      Settings::FromValues({{"snapshots", dir.path() + "/snaps"}, {"key_text", "abc"}}), {});
  const std::string file = dir.path() + "/snaps/chain";
  auto held = [&] {
    ChainState s;
    EXPECT_TRUE(DecodeChainState(dir.Read("snaps/chain"), s));
    return s;
  };
  struct stat first {};
  host.SaveChain();
  ASSERT_EQ(::stat(file.c_str(), &first), 0);
  EXPECT_EQ(held().position.used, 0u);
  host.SaveChain();  // nothing used since: the same file, not replaced
  struct stat again {};
  ASSERT_EQ(::stat(file.c_str(), &again), 0);
  EXPECT_EQ(again.st_ino, first.st_ino);

  ScriptKeyboard& keys = host.keyboard();
  ASSERT_TRUE(keys.WaitForKey(0));
  EXPECT_EQ(keys.Poll(), "a");
  host.SaveChain();
  EXPECT_EQ(held().position.used, 1u);

  // A child took "b" (a snapshot at its key wait) and wrote its own state; back from it, the caller
  // goes on after "b", and with nothing used since it leaves the child's file as it is.
  const ChainState child{ScriptPosition{2, {}}, 2};
  dir.Write("snaps/chain", EncodeChainState(child));
  struct stat written {};
  ASSERT_EQ(::stat(file.c_str(), &written), 0);
  host.LoadChain();
  host.SaveChain();
  EXPECT_EQ(held(), child);
  ASSERT_EQ(::stat(file.c_str(), &again), 0);
  EXPECT_EQ(again.st_ino, written.st_ino);
  ASSERT_TRUE(keys.WaitForKey(0));
  EXPECT_EQ(keys.Poll(), "c");

  // A child that left a file that is no chain state: the caller's own state is written over it,
  // even though the caller wrote that very text before.
  host.SaveChain();
  const ChainState mine = held();
  EXPECT_EQ(mine.position.used, 3u);
  dir.Write("snaps/chain", "garbage");
  host.LoadChain();
  host.SaveChain();
  EXPECT_EQ(held(), mine);
  ::unsetenv("TOLVANE_CHAIN");
}

// The snapshots of a writer that goes to a directory: numbered on from its caller's, and only the
// last one is kept in memory.
TEST(SnapshotFolder, NumbersOnAndKeepsOnlyTheLastInMemory) {
  testkit::WorkDir dir;
  Screen screen;
  SnapshotWriter writer(screen, dir.path() + "/snapshots");
  writer.ContinueAfter(7);
  for (const char* text : {"ONE", "TWO", "THREE"}) {
    screen.PrintAt(1, 1, text);
    writer.Take();
  }
  EXPECT_EQ(writer.count(), 10);
  ASSERT_EQ(writer.taken().size(), 1u);
  EXPECT_EQ(writer.taken().back().text.substr(0, 5), "THREE");
  EXPECT_FALSE(dir.Exists("snapshots/0007.txt"));
  EXPECT_EQ(dir.Read("snapshots/0008.txt").substr(0, 3), "ONE");
  EXPECT_EQ(dir.Read("snapshots/0010.txt").substr(0, 5), "THREE");
  // In memory only, every snapshot is kept.
  SnapshotWriter memory(screen, "");
  for (int i = 0; i < 3; ++i) memory.Take();
  EXPECT_EQ(memory.taken().size(), 3u);
}

// ---- real processes ----------------------------------------------------------------------------

std::string BinaryDir() {
  const char* dir = std::getenv("TV_BINARY_DIR");
  return dir != nullptr ? dir : TV_BINARY_DIR;
}

// Lays out a run folder as the run command does: the programs the build lists, the stand-ins under
// their names.
void InstallPrograms(const testkit::WorkDir& dir) {
  const fs::path bin = BinaryDir();
  const fs::path to = dir.path();
  std::istringstream programs(testkit::ReadHostFile(bin / "programs.txt"));
  for (std::string program; std::getline(programs, program);)
    if (!program.empty()) fs::copy_file(bin / program, to / program);
  ASSERT_TRUE(fs::exists(to / "LAUNCHER") && fs::exists(to / "FORMPLOT"))
      << "programs.txt lists the programs";
  fs::copy_file(bin / "standins" / "tv-standin", to / "tv-standin");
  for (const char* name : {"SPCHUB", "RZ"}) fs::create_symlink("tv-standin", to / name);
}

// Runs ./LAUNCHER in the folder with the environment settings; a run that does not end within a
// minute is stopped (exit 124).
int RunLauncher(const testkit::WorkDir& dir, const std::vector<std::string>& env_settings) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("TOLVANE_", 0) != 0) env.emplace_back(*e);
  env.insert(env.end(), env_settings.begin(), env_settings.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {"timeout", "60", "./LAUNCHER"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (dir.path() + "/run.log").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "timeout", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Each script ends its chain: the whole way back to LAUNCHER and out, and a script that runs out
// in SPCHUB after one chart (it once started FORMPLOT again and again, typing its first keys anew).
TEST(ProcessChain, OneScriptEndsTheChainAndNumbersTheSnapshotsOn) {
  struct Case {
    const char* name;
    const char* script;
    int exit_code;
    std::vector<const char*> screens;  // in the order the chain shows them
  };
  // clang-format off
  const Case cases[] = {
      {"back to LAUNCHER and out", kChainScript, kExitOk,
       {"OPTION SELECTION", "SPC MAIN MENU", "PRODUCT SELECTION", "SPC MAIN MENU", "OPTION SELECTION"}},
      {"script runs out in SPCHUB", "1<Enter>1<Enter>5<Enter><F4><F2>y", kExitScriptEnded,
       {"OPTION SELECTION", "SPC MAIN MENU", "PRODUCT SELECTION", "SPC MAIN MENU"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::WorkDir dir;
    WriteRunFolder(dir);
    InstallPrograms(dir);
    dir.Write("keys.txt", c.script);
    const int rc = RunLauncher(dir, {"TOLVANE_HEADLESS=1", "TOLVANE_KEYS=keys.txt",
                                     "TOLVANE_DATE=03-15-1991 10:30", "TOLVANE_PRINTER_DIR=PRINT"});
    ASSERT_EQ(rc, c.exit_code) << dir.Read("run.log");
    // Snapshots 0001 ... N without a gap, none written twice over: the screens follow the chain.
    std::vector<Snapshot> snaps;
    for (int n = 1;; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "snapshots/%04d.txt", n);
      if (!dir.Exists(name)) break;
      snaps.push_back(Snapshot{dir.Read(name), "", false});
    }
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir.path() + "/snapshots"))
      if (e.path().extension() == ".txt") ++files;
    EXPECT_EQ(files, static_cast<int>(snaps.size()));
    int at = 0;
    for (const char* screen : c.screens) {
      at = FindFrom(snaps, static_cast<std::size_t>(at), screen);
      ASSERT_GE(at, 0) << screen << " after snapshot " << at;
      ++at;
    }
    EXPECT_EQ(FindFrom(snaps, static_cast<std::size_t>(at), "PRODUCT SELECTION"), -1)
        << "FORMPLOT runs once";
    // The one chart went through RZ as a child, and FORMPLOT went on after it.
    EXPECT_TRUE(dir.Exists("PRINT/CHART-0001.png")) << dir.Read("PRINT/RZ.LOG");
    EXPECT_FALSE(dir.Exists("PRINT/CHART-0002.png"));
    // Where the chain ended: the whole script used.
    ChainState end;
    ASSERT_TRUE(DecodeChainState(dir.Read("snapshots/chain"), end));
    EXPECT_EQ(end.position.used, ParseKeyScript(c.script).size());
    EXPECT_EQ(end.snapshots, static_cast<int>(snaps.size()));
  }
}

}  // namespace
}  // namespace tv
