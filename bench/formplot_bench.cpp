// FORMPLOT chart run benchmark: an all-products run (F6) over a volume of 200 products with 10
// characteristics each, on the headless platform, with the print utility replaced by a no-op that
// only notes the size of PLOT.PLT. Reports charts per second, bytes written, and the ratio of the
// run's time to writing the same files with cat (one cat per chart). No assertions on time.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "formplot/formplot.h"
#include "foundation/database.h"
#include "platform/platform.h"

extern char** environ;

namespace {

constexpr int kProducts = 200;
constexpr int kChars = 10;
constexpr int kSamples = 25;
constexpr int kSubgroup = 5;

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

void BuildVolume() {
  ::mkdir("CTLDATA", 0755);
  ::mkdir("CTLDATA/A", 0755);
  std::string library;
  for (int p = 1; p <= kProducts; ++p) {
    tv::ProductRecord pr;
    pr.recordType = "CTL";
    pr.partNo = "PART-" + std::to_string(p);
    pr.partId = "ID" + std::to_string(p);
    pr.headerCaption1 = "MACHINE";
    pr.headerCaption2 = "OPERATOR";
    pr.headerCaption3 = "";
    pr.charCount = kChars;
    pr.subgroupSize = kSubgroup;
    pr.studyCount = 1;
    pr.sigmaMethod = " ";
    pr.exclusionSwitch = " ";
    pr.historyWindow = kSamples;
    library += tv::EncodeProductRecord(pr);
    std::string chars;
    for (int c = 1; c <= kChars; ++c) {
      tv::CharacteristicRecord cr;
      cr.charName = "CHAR " + std::to_string(c);
      cr.units = "MM";
      cr.specNominal = 10.0f + c;
      cr.specUpper = 0.5f;
      cr.specLower = 0.5f;
      cr.intDigits = 2;
      cr.decimals = 2 + c % 2;
      chars += tv::EncodeCharacteristicRecord(cr);
    }
    WriteFile("CTLDATA/A/CTL-" + std::to_string(p), chars);
    const int reclen = tv::SampleRecordLength(tv::SampleLayout::kControl, kChars);
    tv::SampleHeader h;
    h.headerValue1 = "LATHE " + std::to_string(p % 7);
    std::string samples = tv::EncodeSampleHeader(h, reclen);
    for (int k = 1; k <= kSamples; ++k) {
      tv::SampleRecord s;
      s.sampleDate = "03-01-1991";
      s.sampleTime = "10:00";
      for (int c = 1; c <= kChars; ++c) {
        std::vector<float> r;
        for (int j = 0; j < kSubgroup; ++j)
          r.push_back(10.0f + c + 0.01f * static_cast<float>((k * 7 + j * 3 + c) % 11));
        s.blocks.push_back(tv::CharBlock::Taken(r));
      }
      samples += tv::EncodeSampleRecord(s, tv::SampleLayout::kControl, kChars, kSubgroup);
    }
    WriteFile("CTLDATA/A/CTL-" + std::to_string(p) + ".1", samples);
  }
  WriteFile("CTLDATA/CTL-LIB.A", library);
  WriteFile("SP.DAT", "\r\nC\r\n\r\nTOLVANE WORKS\r\nX\r\n");
  WriteFile("keys.txt", "<F6>Y<F2>Y");
}

/// The print utility as a no-op: notes the size of the file it would print and keeps one copy.
class NoOpPrint : public tv::ProgramControl {
 public:
  void StartAfresh(const std::string&) override {}
  void StartWithState(const std::string&, const std::string&) override {}
  int RunChild(const std::vector<std::string>&) override {
    struct stat st {};
    if (::stat("PLOT.PLT", &st) == 0) bytes += st.st_size;
    if (charts == 0) {
      std::ifstream in("PLOT.PLT", std::ios::binary);
      std::ofstream out("sample.plt", std::ios::binary);
      out << in.rdbuf();
    }
    ++charts;
    return 0;
  }
  bool ProgramExists(const std::string&) override { return true; }
  long long bytes = 0;
  int charts = 0;
};

int RunCat(const std::string& from, const std::string& to) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string cat = "cat";
  std::string src = from;
  char* argv[] = {cat.data(), src.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main() {
  char dir_template[] = "/tmp/formplot-bench-XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) return 1;
  const std::string dir = dir_template;
  if (::chdir(dir.c_str()) != 0) return 1;
  BuildVolume();

  tv::Settings settings = tv::Settings::FromValues(
      {{"headless", "1"}, {"keys", dir + "/keys.txt"}, {"snapshots", ""}, {"date", "03-15-1991"}});
  std::unique_ptr<tv::PlatformHost> host = tv::CreateHeadlessPlatform(settings);
  tv::Platform& p = host->platform();
  NoOpPrint print;
  p.programs = &print;

  const auto t0 = std::chrono::steady_clock::now();
  const int rc = tv::RunOn(p, tv::formplot::Run);
  const auto t1 = std::chrono::steady_clock::now();
  const double run_s = std::chrono::duration<double>(t1 - t0).count();

  // The same bytes written by cat: one cat per chart of the sample chart's size.
  const auto c0 = std::chrono::steady_clock::now();
  for (int i = 0; i < print.charts; ++i) RunCat("sample.plt", "cat.plt");
  const auto c1 = std::chrono::steady_clock::now();
  const double cat_s = std::chrono::duration<double>(c1 - c0).count();
  struct stat st {};
  const long long sample_bytes = ::stat("sample.plt", &st) == 0 ? st.st_size : 0;

  std::printf("FORMPLOT all-products run: %d products x %d characteristics, exit %d\n", kProducts,
              kChars, rc);
  std::printf("charts                 %d\n", print.charts);
  std::printf("bytes written          %lld (%.1f MB)\n", print.bytes, print.bytes / 1e6);
  std::printf("run time               %.3f s\n", run_s);
  std::printf("charts per second      %.1f\n", run_s > 0 ? print.charts / run_s : 0.0);
  std::printf("cat, same files        %.3f s (%d x %lld bytes)\n", cat_s, print.charts,
              sample_bytes);
  std::printf("run time / cat time    %.2f\n", cat_s > 0 ? run_s / cat_s : 0.0);
  std::string cleanup = "rm -rf " + dir;
  if (std::system(cleanup.c_str()) != 0) return 1;
  return rc == 0 && print.charts == kProducts * kChars ? 0 : 1;
}
