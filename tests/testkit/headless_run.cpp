/*
 * Gives tests a throwaway directory, runs programs in it on a headless platform and gathers what
 * they leave into a RunResult. Run and RunChain both build the platform from RunSettings, let
 * prepare alter it, execute, and have Collect copy the snapshots and keyboard counters while the
 * host still exists. Run takes its starts from the log file in the directory, RunChain from the
 * in-process program control. The other functions search the snapshots or compare text with golden
 * files.
 */
#include "tests/testkit/headless_run.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tv::testkit {
namespace fs = std::filesystem;

// Row 0 or a row past the end gives an empty string, the same as a blank row.
std::string RunResult::Row(const Snapshot& snap, int r) {
  std::istringstream in(snap.text);
  std::string line;
  for (int i = 1; std::getline(in, line); ++i)
    if (i == r) return line;
  return "";
}

WorkDir::WorkDir() {
  std::string templ = (fs::temp_directory_path() / "tvtest.XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable buffer with its own terminating
  // null.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

WorkDir::~WorkDir() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void WorkDir::Write(const std::string& name, const std::string& content) const {
  fs::path p = fs::path(path_) / name;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

// A file that cannot be opened reads as an empty string; Run relies on this when no start was
// logged.
std::string WorkDir::Read(const std::string& name) const {
  std::ifstream in(fs::path(path_) / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WorkDir::Exists(const std::string& name) const { return fs::exists(fs::path(path_) / name); }

void WorkDir::WriteSetup(const std::vector<std::string>& values) const {
  std::string text;
  for (const std::string& v : values) text += v + "\r\n";
  Write("SP.DAT", text);
}

void WorkDir::MakeProgram(const std::string& name) const {
  Write(name, "#!/bin/sh\nexit 0\n");
  fs::permissions(fs::path(path_) / name, fs::perms::owner_all, fs::perm_options::add);
}

Settings WorkDir::RunSettings(const std::string& keys) const {
  // clang-format off
  std::map<std::string, std::string> values = {
      {"headless", "1"},
      {"work_dir", path_},
      {"key_text", keys},
      {"snapshots", ""},
      {"record_starts", path_ + "/starts.log"},
      {"date", "03-15-1991 10:30:00"},
      {"printer_dir", path_ + "/PRINT"},
  };
  // clang-format on
  for (const auto& [k, v] : settings) values[k] = v;
  // The entries of settings were laid over the defaults just before, so a test can replace any of
  // them. Run still reads starts.log in this directory, so a test that points record_starts
  // elsewhere does not get those starts in its result.
  return Settings::FromValues(values);
}

namespace {

void Collect(HeadlessHost& host, RunResult& result) {
  result.snapshots = host.snapshots().taken();
  result.final_screen = MakeSnapshot(host.platform().screen);
  result.lock_resets = host.keyboard().lock_resets();
  result.label_clears = host.keyboard().label_clears();
  result.keys_left = host.keyboard().remaining();
}

}  // namespace

RunResult WorkDir::Run(const std::function<int(Platform&)>& program, const std::string& keys,
                       std::vector<std::string> args,
                       const std::function<void(Platform&)>& prepare) const {
  std::error_code ec;
  // Starts logged by an earlier run in this directory must not show up in this result.
  fs::remove(fs::path(path_) / "starts.log", ec);
  RunResult result;
  {
    // The block ends the life of the host before starts.log is read below.
    auto host = CreateHeadlessPlatform(RunSettings(keys), std::move(args));
    auto& headless = static_cast<HeadlessHost&>(*host);
    if (prepare) prepare(host->platform());
    result.exit_code = RunOn(host->platform(), program);
    Collect(headless, result);
  }
  std::istringstream starts(Read("starts.log"));
  for (std::string line; std::getline(starts, line);) result.starts.push_back(line);
  return result;
}

RunResult WorkDir::RunChain(const std::map<std::string, Program>& programs,
                            const std::string& first, const std::string& keys,
                            const std::function<void(Platform&)>& prepare) const {
  RunResult result;
  auto host = CreateHeadlessPlatform(RunSettings(keys));
  auto& headless = static_cast<HeadlessHost&>(*host);
  InProcessPrograms chain(host->platform(), programs);
  // The platform gets a plain pointer to this local object. It is set before prepare runs, so
  // prepare can wrap or replace it, but starts and ran are still taken from chain.
  host->platform().programs = &chain;
  if (prepare) prepare(host->platform());
  result.exit_code = chain.RunChain(first);
  Collect(headless, result);
  result.starts = chain.starts;
  result.ran = chain.ran;
  return result;
}

const Snapshot* FindSnapshot(const RunResult& r, const std::string& needle) {
  for (const Snapshot& s : r.snapshots)
    if (s.text.find(needle) != std::string::npos) return &s;
  return nullptr;
}

std::string ShownInOrder(const RunResult& r, const std::vector<std::string>& texts) {
  // For texts A and B, with A in snapshot 0 and B in snapshots 0 and 2, A matches at 0, the search
  // moves on to 1 and B matches at 2.
  std::size_t at = 0;  // the first snapshot the next text may be in
  for (std::size_t i = 0; i < texts.size(); ++i) {
    while (at < r.snapshots.size() && r.snapshots[at].text.find(texts[i]) == std::string::npos)
      ++at;
    if (at == r.snapshots.size()) {
      // A second search over all the snapshots tells a text that came too early from one that
      // never came. For the first text the scan above has already covered everything.
      const bool anywhere = FindSnapshot(r, texts[i]) != nullptr;
      return "\"" + texts[i] + "\" is " + (anywhere ? "shown only before " : "not shown ") +
             (i == 0 ? std::string("in any snapshot") : "after \"" + texts[i - 1] + "\"") + " (" +
             std::to_string(r.snapshots.size()) + " snapshots)";
    }
    // Stepping past the match makes the next text need a later snapshot, even if this one shows it
    // too.
    ++at;
  }
  return "";
}

std::string GoldenPath(const std::string& name) {
  return (fs::path(TV_SOURCE_DIR) / "tests" / "golden" / name).string();
}

std::string CompareGolden(const std::string& name, const std::string& text) {
  const fs::path p = GoldenPath(name);
  const char* gen = std::getenv("GENERATE");
  // Only the exact value 1 rewrites the file; the result is then empty, as for equal texts,
  // without any comparison.
  if (gen != nullptr && std::string(gen) == "1") {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return "";
  }
  std::ifstream in(p, std::ios::binary);
  if (!in) return "golden file " + p.string() + " is missing (run with GENERATE=1 to write it)";
  std::ostringstream s;
  s << in.rdbuf();
  std::string want = s.str();
  if (want == text) return "";
  // The first differing lines are enough to see what moved; a plot file has hundreds.
  constexpr int kShown = 12;
  std::istringstream a(want), b(text);
  std::string la, lb, diff;
  int differing = 0;
  // Lines are paired by number, not aligned, so one inserted line can make all the lines after it
  // count as differing.
  for (int line = 1; a || b; ++line) {
    bool ga = static_cast<bool>(std::getline(a, la));
    bool gb = static_cast<bool>(std::getline(b, lb));
    if (!ga && !gb) break;
    // A failed getline can leave the previous line in the string, so the marker keeps a stale line
    // from being compared.
    if (!ga) la = "<none>";
    if (!gb) lb = "<none>";
    if (la == lb) continue;
    // Counting goes on after the limit for the closing note: 20 differing lines show 12 and then
    // "and 8 more lines".
    if (++differing <= kShown)
      diff += "line " + std::to_string(line) + "\n  want: " + la + "\n  got:  " + lb + "\n";
  }
  if (differing > kShown) diff += "... and " + std::to_string(differing - kShown) + " more lines\n";
  // For example, "a" with and without a line end both read as the single line "a".
  if (differing == 0) diff = "the lines agree; the texts differ in a final line end\n";
  return "differs from " + p.string() + ":\n" + diff;
}

}  // namespace tv::testkit
