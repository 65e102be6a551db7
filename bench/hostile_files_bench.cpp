// Hostile files against the file layer and the programs: the peak memory and the time of each
// case, each run in a child process of its own (its peak is its own) in a fresh directory. The
// cases: a 5 GB sparse state file and the state file as a link to /dev/zero; a 1 GiB line read with
// a bounded line reader; a 5 GB sparse SP.DAT and SP.DAT as a link to /dev/zero, read by the setup
// reader, by LAUNCHER and by FORMPLOT on the headless platform; FORMPLOT charting a product whose
// charCount is damaged (-32768, and 32767 over a sparse sample file of more than 2^31 records);
// FORMPLOT charting stored limits and readings that are no finite numbers; TRANSLATE importing
// hostile DIF and delimited files into a study of three samples (counts of a billion, lines of
// 10 MB and of 1 GiB, binary garbage, NUL bytes, 101 fields, fields of 100,000 characters,
// readings of 1e39). Prints each case's outcome, time and peak resident size against the bound of
// 64 MiB; the exit code is 1 when a case went over it.
//
//   build/plain/bench/hostile_files_bench            every case
//   build/plain/bench/hostile_files_bench line-huge  one case
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "bench/study_files.h"
#include "formplot/formplot.h"
#include "foundation/database_records.h"
#include "foundation/profile.h"
#include "foundation/setup.h"
#include "foundation/shared_state.h"
#include "launcher/launcher.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/system_error.h"
#include "translate/translate.h"

namespace {

using tv::FileSystem;
using tv::bench::Put;
using tv::bench::Study;
using tv::bench::StudyState;
using tv::bench::WriteStudy;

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

void DamagedProduct(const std::string& dir, int charCount, long long records) {
  WriteStudy(dir, {charCount, 0, records});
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
                       const std::string& keys, std::vector<std::string> args = {}) {
  tv::Settings settings = tv::Settings::FromValues({{"headless", "1"},
                                                    {"work_dir", dir},
                                                    {"key_text", keys},
                                                    {"snapshots", ""},
                                                    {"record_starts", dir + "/starts.log"},
                                                    {"record_missing_ok", "1"},
                                                    {"date", "03-15-1991 10:30:00"}});
  auto host = tv::CreateHeadlessPlatform(settings, std::move(args));
  return "exit " + std::to_string(tv::RunOn(host->platform(), program));
}

// TRANSLATE importing `content` (written by `write`) into a study of three samples with the
// routine ("1" DIF, "5" delimited); when the file gets as far as the mapping screen, date, time
// and comment are mapped to fields 1 to 3 and the readings to 4 and 5. The outcome: the exit
// code and the samples appended.
std::string Import(const std::string& dir, const char* routine, bool mapped,
                   const std::function<void(const std::string& path)>& write,
                   const std::string& more_keys = "") {
  WriteStudy(dir, {1, 3});
  Put(dir + "/TVSTATE.DAT", tv::EncodeSharedState(StudyState(3)));
  for (const char* hub : {"CHARTHUB", "SPCHUB"}) {
    Put(dir + "/" + hub, "#!/bin/sh\nexit 0\n");
    ::chmod((dir + "/" + hub).c_str(), 0755);
  }
  const std::string name = routine == std::string("1") ? "HOSTILE.DIF" : "HOSTILE.CSV";
  write(dir + "/" + name);
  const std::string keys = std::string(routine) + "<Enter>" + name + "<Enter>" +
                           (mapped ? "<Enter>1<Enter>2<Enter>3<Enter><F10>4<Enter>5<Enter>" : "") +
                           "<Enter><F2>" + more_keys;
  const std::uintmax_t before = std::filesystem::file_size(dir + "/CTLDATA/A/CTL-1.1");
  const std::string outcome = RunProgram(dir, tv::translate::Run, keys, {"TVSTATE.DAT"});
  const std::uintmax_t after = std::filesystem::file_size(dir + "/CTLDATA/A/CTL-1.1");
  const int length = tv::SampleRecordLength(tv::SampleLayout::kControl, 1);
  return outcome + ", " + std::to_string((after - before) / static_cast<std::uintmax_t>(length)) +
         " samples appended";
}

std::function<void(const std::string&)> Text(std::string content) {
  return [content = std::move(content)](const std::string& path) { Put(path, content); };
}

// Writes `text` with `size` bytes of `fill` in place of its first byte 1, 64 KiB at a time, so
// that the case's own memory stays small: what is measured is the program's.
std::function<void(const std::string&)> Filled(std::string text, std::size_t size, char fill) {
  return [text = std::move(text), size, fill](const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return std::perror(path.c_str());
    const std::size_t at = text.find('\x01');
    std::fwrite(text.data(), 1, at, f);
    const std::string chunk(64 << 10, fill);
    for (std::size_t left = size; left > 0;) {
      const std::size_t n = std::min(left, chunk.size());
      std::fwrite(chunk.data(), 1, n, f);
      left -= n;
    }
    std::fwrite(text.data() + at + 1, 1, text.size() - at - 1, f);
    std::fclose(f);
  };
}

// `size` bytes from a fixed seed, written 64 KiB at a time.
std::function<void(const std::string&)> Garbage(std::size_t size, std::uint32_t seed) {
  return [size, seed](const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return std::perror(path.c_str());
    std::uint32_t x = seed;
    std::string chunk(64 << 10, '\0');
    for (std::size_t left = size; left > 0;) {
      const std::size_t n = std::min(left, chunk.size());
      for (std::size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        chunk[i] = static_cast<char>(x >> 24);
      }
      std::fwrite(chunk.data(), 1, n, f);
      left -= n;
    }
    std::fclose(f);
  };
}

// A DIF sheet: the header with its TUPLES and VECTORS as given, the rows of five items (three
// texts, two readings), EOD.
std::string Dif(const std::string& tuples, const std::string& vectors,
                const std::vector<std::vector<std::string>>& rows,
                const std::string& title = "\"sheet\"") {
  std::string dif = "TABLE\n0,1\n" + title + "\nVECTORS\n0," + vectors + "\n\"\"\nTUPLES\n0," +
                    tuples + "\n\"\"\nDATA\n0,0\n\"\"\n";
  for (const auto& row : rows) {
    dif += "-1,0\nBOT\n";
    for (std::size_t i = 0; i < row.size(); ++i)
      dif += i < 3 ? "1,0\n" + row[i] + "\n" : "0," + row[i] + "\nV\n";
  }
  return dif + "-1,0\nEOD\n";
}

const std::vector<std::string> kRow = {"\"D\"", "\"T\"", "\"C\"", "1", "2"};
const std::string kCsvRow = "\"D\",\"T\",\"C\",1,2\r\n";

std::string Fields(int count) {
  std::string line = "\"D\",\"T\",\"C\",1,2";
  for (int f = 6; f <= count; ++f) line += "," + std::to_string(f);
  return line + "\r\n";
}

// FORMPLOT charting product 1 of a study of five samples (Esc at an error line).
std::string Chart(const std::string& dir, const Study& study) {
  WriteStudy(dir, study);
  return RunProgram(dir, tv::formplot::Run, "1<Enter><F4><Esc><F2>Y");
}

constexpr float kInf = std::numeric_limits<float>::infinity();

struct Case {
  const char* name;
  std::function<std::string(const std::string& dir, FileSystem& files)> run;
};

const std::vector<Case>& Cases() {
  // clang-format off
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
      {"formplot-limit-nan",
       [](const std::string& dir, FileSystem&) {
         return Chart(dir, {1, 5, -1, [](tv::CharacteristicRecord& c) {
                              c.storedLcl = std::numeric_limits<float>::quiet_NaN();
                              c.storedUcl = 12;
                              c.storedRangeUcl = 3;
                            }});
       }},
      {"formplot-limit-inf",
       [](const std::string& dir, FileSystem&) {
         return Chart(dir, {1, 5, -1, [](tv::CharacteristicRecord& c) {
                              c.storedLcl = -kInf;
                              c.storedUcl = kInf;
                              c.storedRangeUcl = kInf;
                            }});
       }},
      {"formplot-reading-inf",
       [](const std::string& dir, FileSystem&) {
         return Chart(dir, {1, 5, -1, {}, [](tv::SampleRecord& s) { s.blocks[0].reading[0] = kInf; }});
       }},
      {"translate-dif-tuples-1e9",
       [](const std::string& dir, FileSystem&) { return Import(dir, "1", true, Text(Dif("1000000000", "5", {kRow, kRow}))); }},
      {"translate-dif-vectors-1e9",
       [](const std::string& dir, FileSystem&) { return Import(dir, "1", false, Text(Dif("1", "1000000000", {kRow}))); }},
      {"translate-dif-line-10mb",
       [](const std::string& dir, FileSystem&) {
         return Import(dir, "1", false, Filled(Dif("1", "5", {kRow}, "\x01"), 10 << 20, '7'));
       }},
      {"translate-dif-line-1gib",
       [](const std::string& dir, FileSystem&) {
         // A sparse file: one line of 1 GiB of NUL bytes.
         return Import(dir, "1", false, [](const std::string& path) { Sparse(path, 1LL << 30); });
       }},
      {"translate-dif-text-100k",
       [](const std::string& dir, FileSystem&) {
         return Import(dir, "1", false,
                       Filled(Dif("1", "5", {{"\"D\"", "\"T\"", "\"\x01\"", "1", "2"}}), 100000, 'C'));
       }},
      {"translate-dif-garbage-10mb",
       [](const std::string& dir, FileSystem&) { return Import(dir, "1", false, Garbage(10 << 20, 16)); }},
      {"translate-dif-reading-1e39",
       [](const std::string& dir, FileSystem&) {
         return Import(dir, "1", true, Text(Dif("2", "5", {kRow, {"\"D\"", "\"T\"", "\"C\"", "1e39", "2"}})));
       }},
      {"translate-csv-line-10mb",
       [](const std::string& dir, FileSystem&) {
         return Import(dir, "5", false, Filled("\x01\r\n" + kCsvRow, 10 << 20, '7'));
       }},
      {"translate-csv-line-10mb-second",
       [](const std::string& dir, FileSystem&) {
         return Import(dir, "5", true, Filled(kCsvRow + "\x01\r\n" + kCsvRow, 10 << 20, '7'));
       }},
      {"translate-csv-nul-1gib",
       [](const std::string& dir, FileSystem&) {
         return Import(dir, "5", false, [](const std::string& path) { Sparse(path, 1LL << 30); });
       }},
      {"translate-csv-garbage-10mb",
       [](const std::string& dir, FileSystem&) {
         // Its first line is one numeric field: the mapping screen, F2 back to the file name, F2
         // to the routine selection, F2 to leave.
         return Import(dir, "5", false, Garbage(10 << 20, 5), "<F2><F2>");
       }},
      {"translate-csv-101-fields",
       [](const std::string& dir, FileSystem&) { return Import(dir, "5", false, Text(Fields(101) + kCsvRow)); }},
      {"translate-csv-101-fields-second",
       [](const std::string& dir, FileSystem&) { return Import(dir, "5", true, Text(kCsvRow + Fields(101))); }},
      {"translate-csv-field-100k",
       [](const std::string& dir, FileSystem&) {
         return Import(dir, "5", false, Filled("\"D\",\"T\",\"\x01\",1,2\r\n", 100000, 'C'));
       }},
      {"translate-csv-reading-1e39",
       [](const std::string& dir, FileSystem&) {
         return Import(dir, "5", true, Text("\"D\",\"T\",\"C\",1e39,-1e39\r\n"));
       }},
  };
  // clang-format on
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
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
    outcome.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(child, &status, 0, &usage);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status)) outcome += " ended by signal " + std::to_string(WTERMSIG(status));
  for (char& ch : outcome) ch = ch == '\n' ? ' ' : ch;
  const bool within = WIFEXITED(status) && usage.ru_maxrss <= kBoundKiB;
  std::printf("%-32s %9.1f ms  peak %6ld KiB  %-11s %s\n", c.name, ms, usage.ru_maxrss,
              within ? "ok" : "OVER 64 MiB", outcome.c_str());
  std::error_code error;
  std::filesystem::remove_all(dir, error);
  if (error) std::fprintf(stderr, "%s: %s\n", dir.c_str(), error.message().c_str());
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
