// The demo database: a small machining plant's SPC data on volume A, drawn from a fixed seed so
// that every run writes the same bytes.
//
//   CTLDATA  (control chart studies)
//     1 SHAFT 40-118     3 characteristics, n = 5, window 25; studies 1 (30 samples) and 2 (60),
//                        diameters in mm to 3 decimals, a one-sided runout limit, a skipped
//                        characteristic, a companion file for study 2
//     2 BRACKET 7731     2 characteristics, n = 4, window 50, exclusionSwitch "F"; study 2 (75
//                        samples) has samples flagged "F" and "S"; stored limits on the hole
//                        position; the latest study 3 is deleted
//     3 (free slot "DLT")
//     4 VALVE COVER V6   4 bolt torques, n = 3, window 100, 120 samples (the window holds 100)
//     5 PISTON PIN 22    1 characteristic, n = 2, window 30; the diameter drifts with tool wear
//     6 GEAR BLANK G-58  10 characteristics, n = 6, window 40, 45 samples, one-sided hardness,
//                        flatness and runout limits
//   MVGDATA  (moving statistics)  1 MIXER BATCH M2, single readings of viscosity and pH
//   CAPDATA  (capability)         1 SPRING 12X40, 50 parts of three characteristics
//                                 2 GASKET 80, 40 parts: a bead height the gauge always reads
//                                   the same, a strongly skewed surface roughness below an upper
//                                   limit, and an inner diameter with a plus tolerance only
//   Vol-LBL of each study type with the label of volume A (and B for CTLDATA).
//
// SP.DAT is written into the directory when it has none: empty DataPath (the database lies in
// the working directory), colour display, colour monitor, the company name, the fifth value.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>

#include "foundation/database_files.h"
#include "foundation/database_names.h"
#include "foundation/database_records.h"
#include "tools/tvdb/tvdb.h"

namespace tv::tvdb {

namespace {

// A generator whose numbers are the same on every platform: mt19937 and a Box-Muller normal.
class Draw {
 public:
  explicit Draw(std::uint32_t seed) : rng_(seed) {}
  double Uniform() { return (static_cast<double>(rng_()) + 0.5) / 4294967296.0; }
  double Normal(double mean, double sd) {
    const double u1 = Uniform();
    const double u2 = Uniform();
    return mean + sd * std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  }

 private:
  std::mt19937 rng_;
};

// A value as measured: rounded to the gauge's decimals.
float Measured(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return static_cast<float>(std::round(value * scale) / scale);
}

// Shop-floor dates: working days from a start date, a fixed number of samples a day.
class Calendar {
 public:
  Calendar(int month, int day, int year, int per_day)
      : month_(month), day_(day), year_(year), per_day_(per_day) {}
  // The date and time of the next sample.
  std::pair<std::string, std::string> Next() {
    if (slot_ == per_day_) {
      slot_ = 0;
      do {
        Advance();
      } while (Weekday() >= 5);
    }
    static const char* kTimes[] = {"06:45", "09:15", "11:40", "14:05", "16:30", "19:10"};
    char date[16];
    std::snprintf(date, sizeof date, "%02d-%02d-%04d", month_, day_, year_);
    return {date, kTimes[slot_++ % 6]};
  }

 private:
  static int DaysIn(int month, int year) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
  }
  void Advance() {
    if (++day_ > DaysIn(month_, year_)) {
      day_ = 1;
      if (++month_ > 12) {
        month_ = 1;
        ++year_;
      }
    }
  }
  // 0 Monday ... 6 Sunday (Zeller's rule).
  int Weekday() const {
    int m = month_, y = year_;
    if (m < 3) {
      m += 12;
      --y;
    }
    const int h = (day_ + 13 * (m + 1) / 5 + y + y / 4 - y / 100 + y / 400) % 7;  // 0 Saturday
    return (h + 5) % 7;
  }
  int month_, day_, year_, per_day_;
  int slot_ = 0;
};

// How one characteristic's readings are drawn: normal around a mean that may drift over the
// study, never below a floor (runout, flatness), rounded to the characteristic's decimals.
struct Process {
  double mean;
  double sd;
  double drift_per_sample = 0;
  double floor = -1e30;
  bool lognormal =
      false;  ///< e^(normal(ln mean, sd)): mean is the median, sd the spread of the log
};

struct CharSpec {
  CharacteristicRecord record;
  Process process;
};

class DemoWriter {
 public:
  DemoWriter(FileSystem& files, std::string dataPath)
      : files_(files), dataPath_(std::move(dataPath)), draw_(19910315) {}

  void Volume(const std::string& type, const std::vector<std::pair<char, std::string>>& labels) {
    MakeVolumeDirectories(files_, dataPath_, type, "A");
    VolumeLabelLookup(files_, dataPath_, type, "A");
    RandomFile file = files_.OpenRandom(VolumeLabelName(dataPath_, type), kVolumeLabelRecordLength);
    for (const auto& [v, text] : labels) file.Write(v - 'A' + 1, EncodeLabelRecord({text}));
  }

  int Product(const std::string& type, ProductRecord r, const std::vector<CharSpec>& chars) {
    r.recordType = r.recordType.empty() ? type : r.recordType;
    r.charCount = static_cast<std::int16_t>(chars.size());
    RandomFile lib = Library(type);
    const int p = static_cast<int>(lib.RecordCount()) + 1;
    AppendWholeRecord(lib, EncodeProductRecord(r));
    RandomFile cf = files_.OpenRandom(CharacteristicFileName(dataPath_, type, "A", p),
                                      kCharacteristicRecordLength);
    for (const CharSpec& c : chars) AppendWholeRecord(cf, EncodeCharacteristicRecord(c.record));
    return p;
  }

  void FreeSlot(const std::string& type) {
    ProductRecord r;
    r.recordType = "DLT";
    RandomFile lib = Library(type);
    AppendWholeRecord(lib, EncodeProductRecord(r));
  }

  // A study of `count` samples; `flag` may set a block's flag (sample k, characteristic c).
  int Study(const std::string& type, int p, const std::vector<CharSpec>& chars,
            const SampleHeader& header, Calendar calendar, int count,
            const std::function<char(int k, int c)>& flag = {},
            const std::function<std::string(int k)>& comment = {}) {
    RandomFile lib = Library(type);
    ProductRecord product = DecodeProductRecord(lib.Read(p));
    const int s = product.studyCount + 1;
    const int n = product.subgroupSize;
    SampleFile file = SampleFile::Open(files_, dataPath_, type, "A", p, s, product.charCount,
                                       FileMode::kReadWrite);
    file.AppendRecord(EncodeSampleHeader(header, file.record_length()));
    const bool cap = file.layout() == SampleLayout::kCapability;
    if (cap) {
      const auto [date, time] = calendar.Next();
      file.AppendRecord(
          EncodeStudyRecord({date, time, comment ? comment(0) : "", ""}, file.record_length()));
    }
    for (int k = 1; k <= count; ++k) {
      SampleRecord sample;
      const auto [date, time] = calendar.Next();
      sample.sampleDate = date;
      sample.sampleTime = time;
      if (comment) sample.sampleComment = comment(k);
      for (std::size_t c = 0; c < chars.size(); ++c) {
        const Process& pr = chars[c].process;
        const char f = flag ? flag(k, static_cast<int>(c) + 1) : 'T';
        if (f == 'S') {
          sample.blocks.push_back(CharBlock::Skipped());
          continue;
        }
        std::vector<float> readings;
        for (int j = 0; j < (cap ? 1 : n); ++j) {
          double x = pr.lognormal ? std::exp(draw_.Normal(std::log(pr.mean), pr.sd))
                                  : draw_.Normal(pr.mean + pr.drift_per_sample * (k - 1), pr.sd);
          if (x < pr.floor) x = pr.floor;
          readings.push_back(Measured(x, chars[c].record.decimals));
        }
        CharBlock block = CharBlock::Taken(readings);
        block.charFlag = f;
        sample.blocks.push_back(block);
      }
      file.AppendSample(sample, n);
    }
    file.Close();
    // The data-entry program's rewrite of the product's study count.
    product.studyCount = static_cast<std::int16_t>(s);
    lib.Write(p, EncodeProductRecord(product));
    return s;
  }

  void MarkDeleted(const std::string& type, int p, int s, int charCount) {
    RandomFile file = files_.OpenRandom(SampleFileName(dataPath_, type, "A", p, s),
                                        SampleRecordLength(type, charCount));
    std::string record = file.Read(2);
    record.replace(0, 3, "DLT");
    file.Write(2, record);
  }

  // The demo database is written into a folder of its own that no other program uses yet, so its
  // writes take no locks.
  RandomFile Library(const std::string& type) {
    return files_.OpenRandom(ProductLibraryName(dataPath_, type, "A"), kProductRecordLength);
  }

  void Companion(const std::string& type, int p, int s, int samples) {
    MaintainCompanionFile(files_, dataPath_, type, "A", p, s, 0, samples);
  }

 private:
  FileSystem& files_;
  std::string dataPath_;
  Draw draw_;
};

ProductRecord Product(const std::string& partNo, const std::string& partId,
                      std::vector<std::string> captions, int n, int window,
                      const std::string& exclusion = " ", const std::string& sigma = "E") {
  ProductRecord r;
  r.partNo = partNo;
  r.partId = partId;
  r.headerCaption1 = captions[0];
  r.headerCaption2 = captions[1];
  r.headerCaption3 = captions[2];
  r.subgroupSize = static_cast<std::int16_t>(n);
  r.historyWindow = static_cast<std::int16_t>(window);
  r.exclusionSwitch = exclusion;
  r.sigmaMethod = sigma;
  r.reservedB = " ";
  r.reservedC = " ";
  return r;
}

// A characteristic with a nominal value and tolerances.
CharSpec Toleranced(const std::string& name, const std::string& units, float nominal, float plus,
                    float minus, int digits, int decimals, Process process) {
  CharSpec c;
  c.record.charName = name;
  c.record.units = units;
  c.record.specNominal = nominal;
  c.record.specUpper = plus;
  c.record.specLower = minus;
  c.record.intDigits = static_cast<std::int16_t>(digits);
  c.record.decimals = static_cast<std::int16_t>(decimals);
  c.process = process;
  return c;
}

// A characteristic with one one-sided limit (upper when `upper`).
CharSpec OneSided(const std::string& name, const std::string& units, float limit, bool upper,
                  int digits, int decimals, Process process) {
  CharSpec c = Toleranced(name, units, NoValue, NoValue, NoValue, digits, decimals, process);
  (upper ? c.record.specUpper : c.record.specLower) = limit;
  return c;
}

}  // namespace

void WriteDemoDatabase(const std::string& dir) {
  namespace fs = std::filesystem;
  for (const char* sub : {"CTLDATA", "MVGDATA", "CAPDATA"}) {
    if (fs::exists(fs::path(dir) / sub)) {
      throw DatabaseError(dir + " already holds a database (" + sub + "); choose a new directory");
    }
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir))
    throw DatabaseError("cannot create the directory " + dir + (ec ? ": " + ec.message() : ""));

  FileSystem files(Settings::FromValues({}));
  DemoWriter w(files, dir + "/");

  // ---- control chart studies ------------------------------------------------------------------
  w.Volume("CTL", {{'A', "PLANT 1 MACHINING"}, {'B', "PLANT 1 ASSEMBLY"}});

  const std::vector<CharSpec> shaft = {
      Toleranced("OUTER DIAMETER", "MM", 25.000f, 0.050f, 0.050f, 2, 3, {25.004, 0.008}),
      Toleranced("LENGTH", "MM", 118.00f, 0.20f, 0.20f, 3, 2, {117.98, 0.04}),
      OneSided("RUNOUT", "MM", 0.030f, true, 1, 3, {0.012, 0.004, 0, 0.001}),
  };
  const int p1 = w.Product(
      "CTL", Product("SHAFT 40-118", "S40118", {"MACHINE", "OPERATOR", "GAUGE"}, 5, 25), shaft);
  w.Study("CTL", p1, shaft, {"LATHE 4", "R. DUVAL", "MIC-117", ""}, Calendar(1, 7, 1991, 3), 30);
  w.Study(
      "CTL", p1, shaft, {"LATHE 4", "K. MERTEN", "MIC-117", ""}, Calendar(2, 4, 1991, 3), 60,
      [](int k, int c) { return (c == 3 && (k == 17 || k == 44)) ? 'S' : 'T'; },
      [](int k) {
        return k == 1 ? std::string("NEW BAR STOCK") : k == 38 ? "INSERT CHANGED" : "";
      });
  w.Companion("CTL", p1, 2, 60);

  CharSpec hole = Toleranced("HOLE POSITION", "MM", 36.50f, 0.10f, 0.10f, 2, 2, {36.502, 0.021});
  hole.record.storedLcl = 36.46f;
  hole.record.storedUcl = 36.54f;
  hole.record.storedRangeUcl = 0.10f;
  const std::vector<CharSpec> bracket = {
      Toleranced("WEIGHT", "G", 412.0f, 4.0f, 4.0f, 3, 1, {411.6, 1.1}), hole};
  const int p2 = w.Product(
      "CTL", Product("BRACKET 7731", "BR7731", {"PRESS", "SHIFT", "DIE NO."}, 4, 50, "F"), bracket);
  w.Study("CTL", p2, bracket, {"PRESS 2", "EARLY", "D-7731-1", ""}, Calendar(1, 14, 1991, 4), 40);
  w.Study(
      "CTL", p2, bracket, {"PRESS 2", "LATE", "D-7731-2", ""}, Calendar(3, 4, 1991, 4), 75,
      [](int k, int c) {
        for (int f : {12, 31, 47, 58, 66, 70}) {
          if (k == f) return 'F';  // weighed on the uncalibrated scale
        }
        return (k == 25 && c == 2) ? 'S' : 'T';
      },
      [](int k) { return k == 12 ? std::string("SCALE NOT CALIBRATED") : ""; });
  const int deleted = w.Study("CTL", p2, bracket, {"PRESS 3", "EARLY", "D-7731-2", ""},
                              Calendar(4, 22, 1991, 4), 10);
  w.MarkDeleted("CTL", p2, deleted, 2);

  w.FreeSlot("CTL");

  std::vector<CharSpec> cover;
  for (int b = 1; b <= 4; ++b) {
    cover.push_back(Toleranced("BOLT TORQUE " + std::to_string(b), "N.M", 24.0f, 2.0f, 2.0f, 2, 1,
                               {24.1 + 0.15 * (b - 2), 0.45}));
  }
  const int p4 = w.Product(
      "CTL", Product("VALVE COVER V6", "VC-6", {"STATION", "SHIFT", "WRENCH"}, 3, 100), cover);
  w.Study("CTL", p4, cover, {"ASSY 3", "DAY", "TW-22", ""}, Calendar(2, 11, 1991, 6), 120,
          [](int k, int c) {
            if (c == 4 && k % 29 == 0) return 'S';
            return (k == 53 || k == 88) && c == 1 ? 'F' : 'T';
          });

  const std::vector<CharSpec> pin = {
      Toleranced("PIN DIAMETER", "MM", 22.000f, 0.008f, 0.008f, 2, 3, {21.9985, 0.0015, 0.00016})};
  const int p5 = w.Product(
      "CTL", Product("PISTON PIN 22", "PP22", {"GRINDER", "OPERATOR", "GAUGE"}, 2, 30), pin);
  w.Study("CTL", p5, pin, {"CG-1", "A. SOLBERG", "AIR-3", ""}, Calendar(5, 6, 1991, 5), 45, {},
          [](int k) { return k == 1 ? std::string("WHEEL DRESSED") : ""; });

  const std::vector<CharSpec> gear = {
      Toleranced("OUTSIDE DIA", "MM", 58.000f, 0.030f, 0.030f, 2, 3, {58.003, 0.007}),
      Toleranced("BORE DIA", "MM", 20.000f, 0.021f, 0.000f, 2, 3, {20.011, 0.0035}),
      Toleranced("FACE WIDTH", "MM", 12.00f, 0.05f, 0.05f, 2, 2, {11.99, 0.012}),
      Toleranced("HUB DIA", "MM", 32.00f, 0.05f, 0.05f, 2, 2, {32.01, 0.011}),
      Toleranced("HUB LENGTH", "MM", 8.00f, 0.05f, 0.05f, 1, 2, {8.00, 0.013}),
      OneSided("HARDNESS", "HRC", 28.0f, false, 2, 1, {31.5, 1.0}),
      OneSided("FLATNESS", "MM", 0.020f, true, 1, 3, {0.008, 0.003, 0, 0.001}),
      OneSided("RUNOUT", "MM", 0.025f, true, 1, 3, {0.010, 0.004, 0, 0.001}),
      Toleranced("WEIGHT", "KG", 0.210f, 0.010f, 0.010f, 1, 3, {0.2105, 0.0022}),
      Toleranced("TOOTH BLANK DIA", "MM", 56.50f, 0.10f, 0.10f, 2, 2, {56.52, 0.025}),
  };
  const int p6 =
      w.Product("CTL", Product("GEAR BLANK G-58", "G58", {"CELL", "OPERATOR", "CMM"}, 6, 40), gear);
  w.Study("CTL", p6, gear, {"CELL 5", "M. ARNAUD", "CMM-2", ""}, Calendar(6, 3, 1991, 2), 45);

  // ---- moving statistics ----------------------------------------------------------------------
  w.Volume("MVG", {{'A', "PLANT 1 MIXING"}});
  const std::vector<CharSpec> batch = {
      Toleranced("VISCOSITY", "MPA.S", 1250.0f, 100.0f, 100.0f, 4, 0, {1262, 24}),
      Toleranced("PH VALUE", "PH", 7.20f, 0.30f, 0.30f, 1, 2, {7.18, 0.06}),
  };
  const int m1 =
      w.Product("MVG", Product("MIXER BATCH M2", "MB2", {"MIXER", "SHIFT", "LAB"}, 1, 30), batch);
  w.Study("MVG", m1, batch, {"M2", "DAY", "LAB 1", ""}, Calendar(3, 4, 1991, 2), 40);

  // ---- capability -----------------------------------------------------------------------------
  w.Volume("CAP", {{'A', "INCOMING GOODS"}});
  const std::vector<CharSpec> spring = {
      Toleranced("FREE LENGTH", "MM", 40.00f, 0.40f, 0.40f, 2, 2, {40.05, 0.11}),
      Toleranced("SPRING RATE", "N/MM", 12.50f, 0.60f, 0.60f, 2, 2, {12.42, 0.17}),
      Toleranced("WIRE DIA", "MM", 1.600f, 0.015f, 0.015f, 1, 3, {1.602, 0.004}),
  };
  const int c1 = w.Product(
      "CAP", Product("SPRING 12X40", "SP1240", {"SUPPLIER", "LOT", "GAUGE"}, 1, 50), spring);
  w.Study("CAP", c1, spring, {"HALVORSEN", "L-9104", "CAL-5", ""}, Calendar(4, 2, 1991, 50), 50, {},
          [](int k) { return k == 0 ? std::string("INCOMING INSPECTION") : ""; });

  // Drawn last, so that the data above stay as they were before this product was added.
  CharSpec roughness = OneSided("SURFACE ROUGH.", "UM RA", 3.2f, true, 1, 2, {0.9, 1.4});
  roughness.process.lognormal = true;
  const std::vector<CharSpec> gasket = {
      Toleranced("BEAD HEIGHT", "MM", 1.5f, 0.2f, 0.2f, 1, 1, {1.5, 0.0}),
      roughness,
      Toleranced("INNER DIAMETER", "MM", 80.00f, 0.30f, NoValue, 2, 2, {80.12, 0.05}),
  };
  const int c2 =
      w.Product("CAP", Product("GASKET 80", "GK80", {"SUPPLIER", "LOT", "GAUGE"}, 1, 40), gasket);
  w.Study("CAP", c2, gasket, {"VIKAN SEAL", "L-2207", "CAL-5", ""}, Calendar(5, 13, 1991, 40), 40,
          {}, [](int k) { return k == 0 ? std::string("FIRST ARTICLE") : ""; });

  // ---- setup file -------------------------------------------------------------------------------
  if (!fs::exists(fs::path(dir) / "SP.DAT")) {
    TextWriter sp = files.CreateText(dir + "/SP.DAT");
    for (const char* line : {"", "C", "", "NORTHFIELD PRECISION PARTS", "1"}) sp.WriteLine(line);
    sp.Close();
  }
  std::cout << "demo database written to " << dir << "\n";
}

}  // namespace tv::tvdb
