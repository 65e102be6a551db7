// FORMPLOT chart run benchmark: an all-products run (F6) over a volume of 200 products with 10
// characteristics each, in this process on the headless platform, with the print utility replaced
// by a no-op that only counts the PLOT.PLT files it would print. Each run is timed; then the
// machine's floor: this one process writing the same bytes to the same number of files (each
// opened, written whole and closed). Writes the times to a JSON file and a summary to the output.
//   formplot_bench [JSON-FILE [RUNS]]
// No assertions on time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/workloads.h"
#include "formplot/formplot.h"
#include "platform/platform.h"

namespace {

constexpr int kProducts = 200;
constexpr int kChars = 10;

/// The print utility as a no-op: keeps the bytes of each file it would print (the first run's).
class NoOpPrint : public tv::ProgramControl {
 public:
  explicit NoOpPrint(std::string dir, bool keep) : dir_(std::move(dir)), keep_(keep) {}
  void StartAfresh(const std::string&) override {}
  void StartWithState(const std::string&, const std::string&) override {}
  int RunChild(const std::vector<std::string>&) override {
    ++charts;
    if (keep_) {
      std::ifstream in(dir_ + "/PLOT.PLT", std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      files.push_back(bytes.str());
    }
    return 0;
  }
  bool ProgramExists(const std::string&) override { return true; }
  int charts = 0;
  std::vector<std::string> files;

 private:
  std::string dir_;
  bool keep_;
};

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One all-products run; its time in seconds, or a negative time when it failed.
double ChartRun(const std::string& dir, NoOpPrint& print) {
  tv::Settings settings = tv::Settings::FromValues({{"headless", "1"},
                                                    {"keys", dir + "/keys.txt"},
                                                    {"snapshots", ""},
                                                    {"date", "03-15-1991"},
                                                    {"work_dir", dir}});
  std::unique_ptr<tv::PlatformHost> host = tv::CreateHeadlessPlatform(settings);
  tv::Platform& p = host->platform();
  p.programs = &print;
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = tv::RunOn(p, tv::formplot::Run);
  const double s = Seconds(t0);
  return rc == tv::kExitOk && print.charts == kProducts * kChars ? s : -1;
}

// The floor: the same files written by this process into dir/floor/, fresh: the files of the run
// before are removed first, outside the timed part, so that no run overwrites them.
double Floor(const std::string& dir, const std::vector<std::string>& files) {
  const std::string out = dir + "/floor";
  const std::string clear = "rm -rf " + out;
  if (std::system(clear.c_str()) != 0 || ::mkdir(out.c_str(), 0755) != 0) return -1;
  const auto t0 = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string name = out + "/" + std::to_string(i);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 ||
        ::write(fd, files[i].data(), files[i].size()) != static_cast<ssize_t>(files[i].size()) ||
        ::close(fd) != 0)
      return -1;
  }
  return Seconds(t0);
}

std::string List(const std::vector<double>& v) {
  std::string s;
  for (double x : v) s += (s.empty() ? "" : ", ") + std::to_string(x);
  return "[" + s + "]";
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty()      ? 0
         : v.size() % 2 ? v[v.size() / 2]
                        : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string json = argc > 1 ? argv[1] : "";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  char dir_template[] = "/tmp/formplot-bench-XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) return 1;
  const std::string dir = dir_template;
  tv::bench::WriteVolume(dir, "CTL", tv::bench::ChartProducts(kProducts));
  tv::bench::WriteFile(dir + "/keys.txt", "<F6>Y<F2>Y");

  // A first run, not timed, keeps the files the print utility would print; the timed runs only
  // count them.
  std::vector<double> run_s, floor_s;
  std::vector<std::string> files;
  long long bytes = 0;
  for (int i = 0; i <= runs; ++i) {
    NoOpPrint print(dir, i == 0);
    const double s = ChartRun(dir, print);
    if (s < 0) {
      std::fprintf(stderr, "formplot_bench: the run failed (%d charts)\n", print.charts);
      return 1;
    }
    if (i == 0)
      files = std::move(print.files);
    else
      run_s.push_back(s);
  }
  for (const std::string& f : files) bytes += static_cast<long long>(f.size());
  for (int i = 0; i < runs; ++i) {
    const double s = Floor(dir, files);
    if (s < 0) return 1;
    floor_s.push_back(s);
  }
  const int charts = static_cast<int>(files.size());
  std::printf(
      "FORMPLOT all-products run in process: %d products x %d characteristics, RZ a no-op\n",
      kProducts, kChars);
  std::printf("charts                 %d\n", charts);
  std::printf("bytes written          %lld (%.1f MB)\n", bytes, static_cast<double>(bytes) / 1e6);
  std::printf("run time, median       %.3f s\n", Median(run_s));
  std::printf("charts per second      %.0f\n", charts / Median(run_s));
  std::printf("floor, same files      %.3f s\n", Median(floor_s));
  std::printf("run time / floor       %.2f\n", Median(run_s) / Median(floor_s));
  if (!json.empty()) {
    std::ofstream out(json);
    out << "{\"charts\": " << charts << ", \"bytes\": " << bytes << ", \"run_s\": " << List(run_s)
        << ", \"floor_s\": " << List(floor_s) << "}\n";
  }
  const std::string cleanup = "rm -rf " + dir;
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
