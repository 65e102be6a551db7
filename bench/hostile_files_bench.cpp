// Hostile files against the file layer and the programs: the peak memory and the time of each
// case, each run in a child process of its own (its peak is its own) in a fresh directory. The
// cases: a 5 GB sparse state file and the state file as a link to /dev/zero; a 1 GiB line read with
// a bounded line reader; a 5 GB sparse SP.DAT and SP.DAT as a link to /dev/zero, read by the setup
// reader, by LAUNCHER and by FORMPLOT on the headless platform; FORMPLOT charting a product whose
// charCount is damaged (-32768, and 32767 over a sparse sample file of more than 2^31 records).
// Prints each case's outcome, time and peak resident size against the bound of 64 MiB; the exit
// code is 1 when a case went over it.
//
//   build/plain/bench/hostile_files_bench            every case
//   build/plain/bench/hostile_files_bench line-huge  one case
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "formplot/formplot.h"
#include "foundation/database.h"
#include "foundation/profile.h"
#include "foundation/setup.h"
#include "foundation/shared_state.h"
#include "launcher/launcher.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/system_error.h"

namespace {

using tv::FileSystem;

constexpr long kBoundKiB = 64 * 1024;

void Sparse(const std::string& path, long long bytes) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f != nullptr) std::fclose(f);
  if (::truncate(path.c_str(), bytes) != 0) std::perror(path.c_str());
}

void LinkToZero(const std::string& path) {
  ::unlink(path.c_str());
  if (::symlink("/dev/zero", path.c_str()) != 0) std::perror("symlink");
}

// A volume A of one product with a damaged charCount and one study, below dir (the working
// directory, where SP.DAT puts the database); the sample file is sparse, `records` records long.
void DamagedProduct(const std::string& dir, int charCount, long long records) {
  ::mkdir((dir + "/CTLDATA").c_str(), 0755);
  ::mkdir((dir + "/CTLDATA/A").c_str(), 0755);
  auto put = [&](const std::string& name, const std::string& bytes) {
    std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::perror(name.c_str());
    if (f != nullptr) std::fclose(f);
  };
  put("SP.DAT", "\r\nC\r\n\r\nTOLVANE WORKS\r\nX\r\n");
  tv::ProductRecord r;
  r.recordType = "CTL";
  r.partNo = "SHAFT";
  r.charCount = static_cast<std::int16_t>(charCount);
  r.subgroupSize = 2;
  r.studyCount = 1;
  r.historyWindow = 25;
  put("CTLDATA/CTL-LIB.A", tv::EncodeProductRecord(r));
  tv::CharacteristicRecord c;
  c.charName = "DIA";
  put("CTLDATA/A/CTL-1", tv::EncodeCharacteristicRecord(c));
  const int length = tv::SampleRecordLength(tv::SampleLayout::kControl, charCount);
  put("CTLDATA/A/CTL-1.1", tv::EncodeSampleHeader({"LATHE 4", "", "", ""}, length));
  Sparse(dir + "/CTLDATA/A/CTL-1.1", records * length);
}

// What a file-layer read gave.
std::string Outcome(const std::function<void()>& op) {
  try {
    op();
    return "read";
  } catch (const tv::SystemError& e) {
    return "error " + std::to_string(e.number()) + " (" + tv::ErrorText(e.number()) + ")";
  } catch (const tv::SharedStateError& e) {
    return std::string("refused: ") + e.what();
  }
}

// A whole program on the headless platform in dir, its starts recorded; its end as an exit code.
std::string RunProgram(const std::string& dir, const std::function<int(tv::Platform&)>& program,
                       const std::string& keys) {
  tv::Settings settings = tv::Settings::FromValues({{"headless", "1"},
                                                    {"work_dir", dir},
                                                    {"key_text", keys},
                                                    {"snapshots", ""},
                                                    {"record_starts", dir + "/starts.log"},
                                                    {"record_missing_ok", "1"},
                                                    {"date", "03-15-1991 10:30:00"}});
  auto host = tv::CreateHeadlessPlatform(settings);
  return "exit " + std::to_string(tv::RunOn(host->platform(), program));
}

struct Case {
  const char* name;
  std::function<std::string(const std::string& dir, FileSystem& files)> run;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"state-huge",
       [](const std::string& dir, FileSystem& files) {
         Sparse(dir + "/TVSTATE.DAT", 5LL << 30);
         return Outcome([&] { tv::ReadSharedStateFile(files, dir + "/TVSTATE.DAT"); });
       }},
      {"state-zero",
       [](const std::string& dir, FileSystem& files) {
         LinkToZero(dir + "/TVSTATE.DAT");
         return Outcome([&] { tv::ReadSharedStateFile(files, dir + "/TVSTATE.DAT"); });
       }},
      {"line-huge",
       [](const std::string& dir, FileSystem& files) {
         Sparse(dir + "/IMPORT.TXT", 1LL << 30);
         return Outcome([&] {
           tv::LineReader in = files.OpenLines(dir + "/IMPORT.TXT", 255);
           in.ReadLine();
         });
       }},
      {"setup-huge",
       [](const std::string& dir, FileSystem& files) {
         Sparse(dir + "/SP.DAT", 5LL << 30);
         tv::Profile profile;
         return Outcome([&] { tv::ReadSetup(files, profile, 5); });
       }},
      {"setup-zero",
       [](const std::string& dir, FileSystem& files) {
         LinkToZero(dir + "/SP.DAT");
         tv::Profile profile;
         return Outcome([&] { tv::ReadSetup(files, profile, 5); });
       }},
      {"launcher-setup-huge",
       [](const std::string& dir, FileSystem&) {
         Sparse(dir + "/SP.DAT", 5LL << 30);
         return RunProgram(dir, tv::launcher::Run, "1<Enter>");
       }},
      {"launcher-setup-zero",
       [](const std::string& dir, FileSystem&) {
         LinkToZero(dir + "/SP.DAT");
         return RunProgram(dir, tv::launcher::Run, "1<Enter>");
       }},
      {"formplot-setup-zero",
       [](const std::string& dir, FileSystem&) {
         LinkToZero(dir + "/SP.DAT");
         return RunProgram(dir, tv::formplot::Run, "<Esc>");
       }},
      {"formplot-charcount-low",
       [](const std::string& dir, FileSystem&) {
         DamagedProduct(dir, -32768, 6);
         return RunProgram(dir, tv::formplot::Run, "1<Enter><F4><Esc>");
       }},
      {"formplot-charcount-high",
       [](const std::string& dir, FileSystem&) {
         DamagedProduct(dir, 32767, (1LL << 31) + 6);
         return RunProgram(dir, tv::formplot::Run, "1<Enter><F4><F2>Y");
       }},
  };
  return cases;
}

// Runs one case in a child process; prints its line and returns whether it kept within the bound.
bool Measure(const Case& c) {
  char dir_template[] = "/tmp/hostile-bench-XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) return false;
  const std::string dir = dir_template;
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return false;
  const auto start = std::chrono::steady_clock::now();
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    ::dup2(pipe_fds[1], STDERR_FILENO);  // a program's message is part of the outcome
    FileSystem files(tv::Settings::FromValues({{"work_dir", dir}}));  // SP.DAT by its bare name
    const std::string outcome = c.run(dir, files);
    if (::write(pipe_fds[1], outcome.data(), outcome.size()) < 0) std::perror("write");
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string outcome;
  char buf[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) outcome.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(child, &status, 0, &usage);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status)) outcome += " ended by signal " + std::to_string(WTERMSIG(status));
  for (char& ch : outcome) ch = ch == '\n' ? ' ' : ch;
  const bool within = WIFEXITED(status) && usage.ru_maxrss <= kBoundKiB;
  std::printf("%-24s %9.1f ms  peak %6ld KiB  %-11s %s\n", c.name, ms, usage.ru_maxrss,
              within ? "ok" : "OVER 64 MiB", outcome.c_str());
  std::string cleanup = "rm -rf '" + dir + "'";
  if (std::system(cleanup.c_str()) != 0) std::perror("rm");
  return within;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: %s [CASE]\n", argv[0]);
    return 2;
  }
  bool all_within = true;
  bool found = false;
  for (const Case& c : Cases()) {
    if (argc == 2 && c.name != std::string(argv[1])) continue;
    found = true;
    all_within = Measure(c) && all_within;
  }
  if (!found) {
    std::fprintf(stderr, "unknown case %s; the cases:", argv[1]);
    for (const Case& c : Cases()) std::fprintf(stderr, " %s", c.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  return all_within ? 0 : 1;
}
