// bench-gen: lays out the work folders of the whole-process benchmarks (bench/run), every one
// from the fixed seed, so two runs measure the same bytes:
//   bench-gen translate DIR N    import/ (an empty "CTL" study, the table as CSV) and export/ (the
//                                same N samples in a study), 3 characteristics x 5 readings
//   bench-gen charts DIR P       P products x 10 characteristics x 25 samples for FORMPLOT's
//                                all-products run, with the readings for the plotting peer
//   bench-gen capability DIR     a "CAP" study of 1000 measurements, a "CTL" study of 100 x 6 and
//                                20 products x 10 characteristics for the summary report, with the
//                                shared states SPREADSTAT is started with and the values for the
//                                peer
//   bench-gen logger DIR         an empty "CTL" study of one characteristic, subgroups of 3
//   bench-gen startup DIR        what each of the five programs needs to show its first screen
// Each folder gets a platform.conf for headless runs; the key scripts are written beside it.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/workloads.h"
#include "foundation/database_records.h"
#include "foundation/shared_state.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "standins/hubs.h"

namespace tv::bench {
namespace {

// The headless settings of a work folder. Snapshots stay in memory: the timed runs measure the
// program, not the harness writing two files per key wait; bench/run's check run of each
// workload sets TOLVANE_SNAPSHOTS to keep them in snapshots/ and looks at them.
void Conf(const std::string& dir, const std::string& keys, bool record_starts = true,
          const std::string& extra = "") {
  std::string conf = "headless = 1\nkeys = " + keys + "\nsnapshots =\ndate = 03-15-1991 10:30\n";
  if (record_starts) conf += "record_starts = starts.log\nrecord_missing_ok = 1\n";
  WriteFile(dir + "/platform.conf", conf + extra);
  ::mkdir((dir + "/snapshots").c_str(), 0755);
}

BenchProduct Product(const std::string& part, int charCount, int n, int history = 25) {
  BenchProduct p;
  p.partNo = part;
  p.subgroupSize = n;
  p.historyWindow = history;
  p.chars = BenchChars(charCount);
  return p;
}

// The state a hub hands on for study 1 of product p of the volume in dir.
SharedState TranslationState(const std::string& dir, const std::string& type, int p) {
  Settings settings = Settings::FromValues({{"work_dir", dir}});
  FileSystem files(settings);
  Profile profile;
  profile.DisplayType = "C";
  SharedState st;
  const std::string refused = standins::FillTranslationState(files, profile, "A", type, p, 1, st);
  if (!refused.empty()) {
    std::fprintf(stderr, "bench-gen: %s\n", refused.c_str());
    std::exit(1);
  }
  return st;
}

SharedState AnalysisState(const std::string& dir, const std::string& type, int p, int c, int run) {
  Settings settings = Settings::FromValues({{"work_dir", dir}});
  FileSystem files(settings);
  Profile profile;
  profile.DisplayType = "C";
  profile.CompanyName = "TOLVANE WORKS";
  standins::AnalysisRequest r;
  r.studyType = type;
  r.productNo = p;
  r.studyNo = 1;
  r.charNo = c;
  r.analysisMode = "CAP";
  r.runOption = run;
  SharedState st;
  const std::string refused = standins::FillAnalysisState(files, profile, r, st);
  if (!refused.empty()) {
    std::fprintf(stderr, "bench-gen: %s\n", refused.c_str());
    std::exit(1);
  }
  return st;
}

void WriteState(const std::string& dir, const std::string& name, const SharedState& st) {
  WriteFile(dir + "/" + name, EncodeSharedState(st));
}

// The readings of characteristic c (0-based) of every sample, one line each.
std::string Values(const BenchProduct& p, std::size_t c) {
  std::string out;
  char number[32];
  for (const SampleRecord& s : p.samples)
    for (int j = 0; j < p.subgroupSize; ++j) {
      std::snprintf(number, sizeof number, "%.*f\n", p.chars[c].decimals,
                    static_cast<double>(s.blocks[c].reading[static_cast<std::size_t>(j)]));
      out += number;
    }
  return out;
}

// One line per characteristic for the peers: its name (blanks as _), nominal, tolerances, decimals,
// subgroup size, then every reading.
std::string Characteristics(const std::vector<BenchProduct>& products) {
  std::string out;
  for (const BenchProduct& p : products)
    for (std::size_t c = 0; c < p.chars.size(); ++c) {
      const BenchChar& ch = p.chars[c];
      std::string name = p.partNo + "/" + ch.name;
      for (char& k : name) k = k == ' ' ? '_' : k;
      char head[96];
      std::snprintf(head, sizeof head, "%s %g %g %g %d %d", name.c_str(),
                    static_cast<double>(ch.nominal), static_cast<double>(ch.tolerance),
                    static_cast<double>(ch.tolerance), ch.decimals, p.subgroupSize);
      const std::string line = head;
      std::string values = Values(p, c);
      for (char& k : values) k = k == '\n' ? ' ' : k;
      out += line + " " + values + "\n";
    }
  return out;
}

// ---- the workloads -------------------------------------------------------------------------

// The mapping keys of the CSV import: date, time, comment, then each characteristic's readings.
std::string CsvMapping(int charCount, int n) {
  std::string keys = "1<Enter>2<Enter>3<Enter>";
  for (int c = 0; c < charCount; ++c) {
    keys += "<F10>";
    for (int j = 1; j <= n; ++j) keys += std::to_string(4 + c * n + j - 1) + "<Enter>";
  }
  return keys;
}

// The DIF import's: the export writes date, time, comment, then each flag with its readings.
std::string DifMapping(int charCount, int n) {
  std::string keys = "1<Enter>2<Enter>3<Enter>";
  for (int c = 0; c < charCount; ++c) {
    keys += "<F10>";
    for (int j = 1; j <= n; ++j) keys += std::to_string(4 + c * (n + 1) + j) + "<Enter>";
  }
  return keys;
}

// The marking keys of the fixed-length import for the lines the export writes: date 1-10, time
// 11-15, comment 16-35, then per characteristic its flag and its readings, each as wide as the
// characteristic's format (intDigits + 1 digit places, a point and the decimals).
std::string FixedMarking(const BenchProduct& product) {
  std::string keys;
  int pointer = 1;
  auto mark_at = [&](int to) {
    for (; pointer < to; ++pointer) keys += "<Right>";
    keys += "<F1>";
  };
  auto mark = [&](int from, int to) {
    mark_at(from);
    mark_at(to);
  };
  mark(1, 10);
  mark(11, 15);
  mark(16, 35);
  int place = 36;
  for (const BenchChar& c : product.chars) {
    keys += "<F10>";
    ++place;  // the flag
    const int width = kIntDigits + 1 + (c.decimals > 0 ? 1 + c.decimals : 0);
    for (int j = 0; j < product.subgroupSize; ++j, place += width) mark(place, place + width - 1);
  }
  return keys;
}

int Translate(const std::string& dir, int count) {
  ::mkdir(dir.c_str(), 0755);
  const int kChars = 3, kN = 5;
  Random random(kSeed);
  BenchProduct product = Product("SHAFT 40-118", kChars, kN);
  product.samples = MakeSamples(random, product, count);

  // export/: the study holding the samples; the export routines write the DIF and fixed-length
  // tables the imports read.
  const std::string exp = dir + "/export";
  WriteVolume(exp, "CTL", {product});
  SharedState st = TranslationState(exp, "CTL", 1);
  WriteState(exp, "study.state", st);
  WriteFile(exp + "/export-dif.keys", "2<Enter>TABLE.DIF<Enter><F2>");
  // The fixed-length export: F1 on the FILE STRUCTURE screen writes the file.
  WriteFile(exp + "/export-fixed.keys", "4<Enter>TABLE.FIX<Enter><F1><F2>");
  Conf(exp, "export-dif.keys");

  // import/: the same product with an empty study, and the table as CSV.
  const std::string imp = dir + "/import";
  BenchProduct empty = product;
  empty.samples.clear();
  WriteVolume(imp, "CTL", {empty});
  WriteState(imp, "study.state", TranslationState(imp, "CTL", 1));
  WriteFile(imp + "/TABLE.CSV", DelimitedTable(product));
  WriteFile(imp + "/import-csv.keys",
            "5<Enter>TABLE.CSV<Enter><Enter>" + CsvMapping(kChars, kN) + "<Enter><F2>");
  WriteFile(imp + "/import-dif.keys",
            "1<Enter>TABLE.DIF<Enter><Enter>" + DifMapping(kChars, kN) + "<Enter><F2>");
  WriteFile(imp + "/import-fixed.keys",
            "3<Enter>TABLE.FIX<Enter><Enter>" + FixedMarking(product) + "<Enter><F2>");
  Conf(imp, "import-csv.keys");
  return 0;
}

int Charts(const std::string& dir, int products) {
  const std::vector<BenchProduct> list = ChartProducts(products);
  WriteVolume(dir, "CTL", list);
  WriteFile(dir + "/charts.txt", Characteristics(list));
  // F6 charts every product (Y confirms), then F2 and Y leave for SPCHUB.
  WriteFile(dir + "/charts.keys", "<F6>Y<F2>Y");
  Conf(dir, "charts.keys", false, "rz_format = png\nprinter_dir = PRINT\n");
  return 0;
}

int Capability(const std::string& dir) {
  ::mkdir(dir.c_str(), 0755);
  // cap/: one characteristic of 1000 measurements.
  Random random(kSeed + 2);
  const std::string cap = dir + "/cap";
  BenchProduct capProduct = Product("BORE 1000", 1, 1);
  capProduct.samples = MakeSamples(random, capProduct, 1000);
  WriteVolume(cap, "CAP", {capProduct});
  WriteState(cap, "screen.state", AnalysisState(cap, "CAP", 1, 1, 1));
  WriteState(cap, "summary.state", AnalysisState(cap, "CAP", 1, 1, 220));
  WriteFile(cap + "/values.txt", Characteristics({capProduct}));
  // ctl/: 100 subgroups of 6 readings.
  const std::string ctl = dir + "/ctl";
  BenchProduct ctlProduct = Product("SHAFT 100", 1, 6, 100);
  ctlProduct.samples = MakeSamples(random, ctlProduct, 100);
  WriteVolume(ctl, "CTL", {ctlProduct});
  WriteState(ctl, "screen.state", AnalysisState(ctl, "CTL", 1, 1, 1));
  WriteState(ctl, "summary.state", AnalysisState(ctl, "CTL", 1, 1, 220));
  WriteFile(ctl + "/values.txt", Characteristics({ctlProduct}));
  // The capability screen: F1 from the capability chart, F2 back to the caller.
  for (const std::string& d : {cap, ctl}) {
    WriteFile(d + "/screen.keys", "<F1><F2>");
    WriteFile(d + "/none.keys", "");
    Conf(d, "screen.keys", true, "printer_dir = PRINT\n");
  }
  // summary/: 20 products of 10 characteristics; the report of each product runs as the hub
  // chains it, CHARTHUB and SPREADSTAT in turn, from CHARTHUB started with the report at its
  // first characteristic.
  const std::string sum = dir + "/summary";
  std::vector<BenchProduct> products;
  for (int p = 1; p <= 20; ++p) {
    BenchProduct bp = Product("PART-" + std::to_string(p), 10, 5, 50);
    bp.samples = MakeSamples(random, bp, 50);
    products.push_back(std::move(bp));
  }
  WriteVolume(sum, "CTL", products);
  for (int p = 1; p <= 20; ++p) {
    SharedState st = AnalysisState(sum, "CTL", p, 1, 220);
    st.further = "TV-SUMMARY 1,10,";
    WriteState(sum, "summary-" + std::to_string(p) + ".state", st);
  }
  WriteFile(sum + "/values.txt", Characteristics(products));
  WriteFile(sum + "/summary.keys", "");
  Conf(sum, "summary.keys", false, "printer_dir = PRINT\n");
  return 0;
}

int Logger(const std::string& dir) {
  BenchProduct p = Product("SHAFT 12", 1, 3);
  WriteVolume(dir, "CTL", {p});
  WriteState(dir, "study.state", TranslationState(dir, "CTL", 1));
  // Channel 1 for the characteristic, the readiness prompt, the save prompt.
  WriteFile(dir + "/logger.keys", "1<Enter><Enter><Enter>");
  Conf(dir, "logger.keys", true, "serial_device = LOGGER.TTY\nserial_timeout_ms = 10000\n");
  return 0;
}

int Startup(const std::string& dir) {
  Random random(kSeed + 3);
  BenchProduct p = Product("SHAFT 40-118", 3, 5);
  p.samples = MakeSamples(random, p, 25);
  WriteVolume(dir, "CTL", {p});
  WriteState(dir, "study.state", TranslationState(dir, "CTL", 1));
  WriteState(dir, "analysis.state", AnalysisState(dir, "CTL", 1, 1, 1));
  WriteFile(dir + "/none.keys", "");
  Conf(dir, "none.keys", true, "serial_device = LOGGER.TTY\n");
  return 0;
}

}  // namespace
}  // namespace tv::bench

int main(int argc, char** argv) {
  const std::vector<std::string> a(argv + 1, argv + argc);
  using namespace tv::bench;
  if (a.size() == 3 && a[0] == "translate") return Translate(a[1], std::atoi(a[2].c_str()));
  if (a.size() == 3 && a[0] == "charts") return Charts(a[1], std::atoi(a[2].c_str()));
  if (a.size() == 2 && a[0] == "capability") return Capability(a[1]);
  if (a.size() == 2 && a[0] == "logger") return Logger(a[1]);
  if (a.size() == 2 && a[0] == "startup") return Startup(a[1]);
  std::fprintf(stderr,
               "usage: bench-gen translate DIR N | charts DIR PRODUCTS | capability DIR | "
               "logger DIR | startup DIR\n");
  return 2;
}
