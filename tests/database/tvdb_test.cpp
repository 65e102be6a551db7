// The database tool run as a program: the demo database is one that the chart run can work with
// (current studies, windows, limits) and is the same on every run; commands build records that
// read back; bad command lines are refused without touching a byte of the database.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>

#include "formplot/tv_limt.h"
#include "foundation/database_files.h"
#include "foundation/database_names.h"
#include "foundation/database_records.h"
#include "tests/testkit/headless_run.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

std::string TvdbPath() {
  const char* dir = std::getenv("TV_BINARY_DIR");
  return std::string(dir != nullptr ? dir : TV_BINARY_DIR) + "/tools/tvdb";
}

std::string ReadHost(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file below dir with its bytes.
std::map<std::string, std::string> Tree(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = ReadHost(e.path());
  }
  return out;
}

class Tvdb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(TvdbPath())) GTEST_SKIP() << "tvdb is not built: " << TvdbPath();
  }
  // Runs tvdb in the work directory (after the shell commands `before`); returns its exit code,
  // or -1 when a signal ended it; output in out_ / err_.
  int Run(const std::string& args, const std::string& before = "") {
    const std::string out = dir_.path() + "/tvdb.out";
    const std::string err = dir_.path() + "/tvdb.err";
    const std::string cmd = "cd '" + dir_.path() + "' && " + before + "'" + TvdbPath() + "' " +
                            args + " >'" + out + "' 2>'" + err + "'";
    const int status = std::system(cmd.c_str());
    out_ = ReadHost(out);
    err_ = ReadHost(err);
    fs::remove(out);
    fs::remove(err);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  testkit::WorkDir dir_;
  std::string out_, err_;
};

// The history of one characteristic as the chart run loads it: the window of the latest study
// that is not deleted, "F" samples left out when the product asks for it.
struct Loaded {
  int study = 0;
  int samples = 0;
  int loaded = 0;
  int countT = 0;
  int excluded = 0;
};

Loaded LoadHistory(FileSystem& files, const std::string& dp, int p, const ProductRecord& prod,
                   int c, formplot::SubgroupReadings& X, formplot::SubgroupTexts& status) {
  Loaded h;
  int s = prod.studyCount;
  while (s > 0 && SampleFile::Open(files, dp, "CTL", "A", p, s, prod.charCount).IsDeleted()) --s;
  h.study = s;
  if (s == 0) return h;
  SampleFile f = SampleFile::Open(files, dp, "CTL", "A", p, s, prod.charCount);
  h.samples = f.SampleCount();
  const int first = std::max(1, h.samples - prod.historyWindow + 1);
  for (int k = first; k <= h.samples; ++k) {
    const CharBlock b = f.ReadSample(k).blocks[c - 1];
    if (prod.exclusionSwitch == "F" && b.charFlag == 'F') {
      ++h.excluded;
      continue;
    }
    ++h.loaded;
    if (h.loaded > kSubgroupBound) continue;
    status[h.loaded] = std::string(1, b.charFlag);
    for (int j = 1; j <= prod.subgroupSize; ++j) X[h.loaded][j] = b.reading[j - 1];
    if (b.charFlag == 'T') ++h.countT;
  }
  return h;
}

TEST_F(Tvdb, DemoDatabaseSuitsTheChartRun) {
  ASSERT_EQ(Run("demo db"), 0) << err_;
  FileSystem files(Settings::FromValues({}));
  const std::string dp = dir_.path() + "/db/";
  EXPECT_EQ(VolumeLabelLookup(files, dp, "CTL", "A"), "PLANT 1 MACHINING   ");

  ProductLibrary lib = ProductLibrary::Open(files, dp, "CTL", "A");
  ASSERT_GE(lib.RecordCount(), 5);
  int free_slots = 0, stored = 0, excluded = 0, skipped = 0, fell_back = 0;
  std::set<int> sizes;
  const formplot::FactorTable factors = formplot::BuildFactorTable();
  // clang-format off
  for (int p = 1; p <= lib.RecordCount(); ++p) {
    const ProductRecord prod = lib.Read(p);
    if (prod.IsFreeSlot()) {
      ++free_slots;
      continue;
    }
    ASSERT_EQ(prod.recordType, "CTL");
    ASSERT_GE(prod.charCount, 1);
    ASSERT_LE(prod.charCount, 10);
    ASSERT_GE(prod.historyWindow, 25);
    sizes.insert(prod.subgroupSize);
    CharacteristicFile cf = CharacteristicFile::Open(files, dp, "CTL", "A", p);
    ASSERT_EQ(cf.RecordCount(), prod.charCount) << "product " << p;
    for (int c = 1; c <= prod.charCount; ++c) {
      formplot::SubgroupReadings X{};
      formplot::SubgroupTexts status;
      const Loaded h = LoadHistory(files, dp, p, prod, c, X, status);
      ASSERT_GT(h.study, 0) << "product " << p;
      if (h.study < prod.studyCount) ++fell_back;
      EXPECT_GE(h.samples, 30);
      EXPECT_LE(h.samples, 120);
      EXPECT_LE(h.loaded, 100) << "product " << p << " characteristic " << c;
      EXPECT_GE(h.countT, 2);
      excluded += h.excluded;
      for (int k = 1; k <= h.loaded; ++k) skipped += status[k] == "S";

      const CharacteristicRecord ch = cf.Read(c);
      formplot::SubgroupSingles avg{}, rng{};
      formplot::LimitSet l;
      formplot::CALCXBR(avg, rng, X, static_cast<std::int16_t>(h.loaded), prod.subgroupSize,
              static_cast<std::int16_t>(h.countT), status, l.centerLine, l.averageRange);
      l.lcl = ch.storedLcl;
      l.ucl = ch.storedUcl;
      l.rangeUcl = ch.storedRangeUcl;
      l.decimals = ch.decimals;
      if (ch.HasStoredLimits()) ++stored;
      ASSERT_NO_THROW(formplot::CntlLimit(l, factors, prod.subgroupSize)) << "product " << p;
      EXPECT_LT(l.lcl, l.centerLine);
      EXPECT_GT(l.ucl, l.centerLine);
      // The process lies within its tolerance's neighbourhood: the centre line is near the
      // nominal value (or below / above a one-sided limit).
      if (!IsNoValue(ch.specNominal)) {
        EXPECT_NEAR(l.centerLine, ch.specNominal, 2 * std::max(ch.specUpper, ch.specLower))
            << "product " << p << " characteristic " << c;
      }
    }
  }
  // clang-format on
  EXPECT_EQ(free_slots, 1);
  EXPECT_EQ(stored, 1);
  EXPECT_GT(excluded, 0);
  EXPECT_GT(skipped, 0);
  EXPECT_GT(fell_back, 0);
  EXPECT_EQ(sizes, (std::set<int>{2, 3, 4, 5, 6}));

  ProductLibrary mvg = ProductLibrary::Open(files, dp, "MVG", "A");
  ASSERT_EQ(mvg.RecordCount(), 1);
  EXPECT_EQ(mvg.Read(1).subgroupSize, 1);
  ProductLibrary cap = ProductLibrary::Open(files, dp, "CAP", "A");
  ASSERT_EQ(cap.RecordCount(), 2);
  SampleFile capfile = SampleFile::Open(files, dp, "CAP", "A", 1, 1, cap.Read(1).charCount);
  EXPECT_EQ(capfile.record_length(), 35);
  EXPECT_GE(capfile.SampleCount(), 30);
  EXPECT_EQ(capfile.ReadStudyRecord().studyComment, "INCOMING INSPECTION ");
}

TEST_F(Tvdb, DemoDatabaseIsTheSameOnEveryRun) {
  ASSERT_EQ(Run("demo one"), 0) << err_;
  ASSERT_EQ(Run("demo two"), 0) << err_;
  const auto one = Tree(dir_.path() + "/one");
  EXPECT_GT(one.size(), 20u);
  EXPECT_TRUE(one == Tree(dir_.path() + "/two"));
  // A second demo into the same directory is refused and changes nothing.
  EXPECT_EQ(Run("demo one"), 1);
  EXPECT_NE(err_.find("already holds a database"), std::string::npos) << err_;
  EXPECT_TRUE(one == Tree(dir_.path() + "/one"));
}

TEST_F(Tvdb, CommandsBuildRecordsThatReadBack) {
  const std::string d = "-d 'db/' ";
  ASSERT_EQ(Run(d + "init"), 0) << err_;
  ASSERT_EQ(Run(d + "add-product partNo='FLANGE 80' partId=F80 charCount=2 subgroupSize=3 "
                    "historyWindow=25 headerCaption1=MACHINE"),
            0)
      << err_;
  EXPECT_EQ(out_, "product 1\n");
  ASSERT_EQ(Run(d + "add-char 1 charName='BORE DIA' units=MM specNominal=40 specUpper=0.02 "
                    "specLower=0.02 intDigits=2 decimals=3"),
            0)
      << err_;
  ASSERT_EQ(Run(d + "add-char 1 charName=FLATNESS units=MM specUpper=0.01 decimals=3"), 0) << err_;
  ASSERT_EQ(Run(d + "add-study 1 headerValue1=MILL-2"), 0) << err_;
  ASSERT_EQ(Run(d + "add-sample 1 1 date=08-05-1991 time=07:30 c1=40.003,40.001,39.998 c2=S"), 0)
      << err_;
  ASSERT_EQ(
      Run(d + "add-sample 1 1 date=08-05-1991 c1=F:40.010,40.004,40.006 c2=0.004,0.006,0.005"), 0)
      << err_;
  EXPECT_EQ(out_, "product 1 study 1 sample 2\n");

  FileSystem files(Settings::FromValues({}));
  const std::string dp = dir_.path() + "/db/";
  const ProductRecord prod = ProductLibrary::Open(files, dp, "CTL", "A").Read(1);
  EXPECT_EQ(prod.partNo, "FLANGE 80       ");
  EXPECT_EQ(prod.studyCount, 1);
  const CharacteristicRecord flat = CharacteristicFile::Open(files, dp, "CTL", "A", 1).Read(2);
  EXPECT_TRUE(IsNoValue(flat.specNominal));
  EXPECT_EQ(flat.specUpper, 0.01f);
  SampleFile f = SampleFile::Open(files, dp, "CTL", "A", 1, 1, 2);
  ASSERT_EQ(f.SampleCount(), 2);
  EXPECT_EQ(f.ReadHeader().headerValue1, "MILL-2    ");
  const SampleRecord s1 = f.ReadSample(1);
  EXPECT_EQ(s1.blocks[1].charFlag, 'S');
  EXPECT_EQ(s1.blocks[0].reading[2], 39.998f);
  EXPECT_TRUE(s1.blocks[0].SlotIsBlank(4));
  EXPECT_EQ(f.ReadSample(2).blocks[0].charFlag, 'F');
  f.Close();

  ASSERT_EQ(Run(d + "--json show sample 1 1 1"), 0) << err_;
  EXPECT_EQ(out_,
            "{\"sampleDate\": \"08-05-1991\", \"sampleTime\": \"07:30\", \"sampleComment\": \"" +
                std::string(20, ' ') +
                "\", \"blocks\": [{\"charFlag\": \"T\", \"reading\": [40.003, 40.001, 39.998]}, "
                "{\"charFlag\": \"S\", \"reading\": [null, null, null]}]}\n");

  ASSERT_EQ(Run(d + "delete-study 1 1"), 0) << err_;
  EXPECT_TRUE(SampleFile::Open(files, dp, "CTL", "A", 1, 1, 2).IsDeleted());
  ASSERT_EQ(Run(d + "set-label C 'GAUGE ROOM'"), 0) << err_;
  EXPECT_EQ(VolumeLabelLookup(files, dp, "CTL", "C"), "GAUGE ROOM          ");
}

TEST_F(Tvdb, BadCommandLinesChangeNothing) {
  const std::string d = "-d 'db/' ";
  ASSERT_EQ(Run(d + "add-product partNo=P charCount=2 subgroupSize=4"), 0) << err_;
  ASSERT_EQ(Run(d + "add-char 1 charName=A specNominal=1 specUpper=0.1 specLower=0.1"), 0);
  ASSERT_EQ(Run(d + "add-char 1 charName=B specUpper=5"), 0);
  ASSERT_EQ(Run(d + "add-study 1"), 0);
  ASSERT_EQ(Run(d + "add-sample 1 1 c1=1,2,3,4 c2=1,2,3,4"), 0);
  const auto before = Tree(dir_.path() + "/db");

  struct Case {
    const char* args;
    int exit_code;
  };
  // clang-format off
  const Case cases[] = {
      {"", 2},
      {"frobnicate", 2},
      {"-v K list-products", 2},
      {"-t XYZ list-products", 2},
      {"add-product partNo=Q", 2},                          // no charCount
      {"add-product partNo=Q charCount=11 subgroupSize=2", 2},
      {"add-product partNo=Q charCount=2 subgroupSize=7", 2},
      {"add-product partNo=Q charCount=2 subgroupSize=2 colour=red", 2},
      {"add-char 1 charName=C specNominal=1", 1},           // product 1 has both characteristics
      {"add-char 1 charName=C specUpper=1 specLower=2", 2}, // two one-sided limits
      {"add-char 1 charName=C specNominal=abc", 2},
      {"add-char 9 charName=C specNominal=1", 1},           // no product 9
      {"add-sample 1 1 c1=1,2,3", 2},                       // three readings, subgroup size 4
      {"add-sample 1 1 c1=1,2,3,4,5", 2},
      {"add-sample 1 1 c1=1,2,x,4", 2},
      {"add-sample 1 1 c3=1,2,3,4", 2},                     // no characteristic 3
      {"add-sample 1 1 c1=XY:1,2,3,4", 2},
      {"add-sample 1 2 c1=1,2,3,4", 1},                     // no study 2
      {"add-sample 1 1 date", 2},
      {"delete-study 1 2", 1},
      {"delete-study 1", 2},
      {"show sample 1 1 2", 1},
      {"show char 1 3", 1},
      {"show what 1", 2},
      {"set-label K LABEL", 2},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(Run(d + c.args), c.exit_code) << c.args << "\n" << err_;
    EXPECT_FALSE(err_.empty()) << c.args;
    if (c.exit_code == 2) {
      EXPECT_NE(err_.find("usage: tvdb"), std::string::npos) << c.args;
    }
    EXPECT_TRUE(Tree(dir_.path() + "/db") == before) << c.args << " changed the database";
  }
}

// A directory that cannot be made (a file in its place) ends the command with status 1 and a
// message naming it, and the file is left as it was: `init` once reported success for a volume
// whose folder was never made.
TEST_F(Tvdb, DirectoryThatCannotBeMadeIsNamed) {
  struct Case {
    const char* in_the_way;
    const char* args;
  };
  // clang-format off
  const Case cases[] = {
      {"db", "init"},                                                // DataPath
      {"db/CTLDATA", "init"},                                        // the study type's
      {"db/CTLDATA/B", "-v B init"},                                 // the volume's
      {"db/CTLDATA/A", "add-product partNo=P charCount=1 subgroupSize=2"},
      {"db/CTLDATA/C", "set-label C LABEL"},
  };
  // clang-format on
  for (const Case& c : cases) {
    fs::remove_all(dir_.path() + "/db");
    const fs::path blocker = fs::path(dir_.path()) / c.in_the_way;
    fs::create_directories(blocker.parent_path());
    std::ofstream(blocker) << "x";
    EXPECT_EQ(Run(std::string("-d 'db/' ") + c.args), 1) << c.args << "\n" << err_;
    EXPECT_NE(err_.find(std::string(c.in_the_way) + ")"), std::string::npos) << c.args << "\n"
                                                                             << err_;
    EXPECT_EQ(ReadHost(blocker), "x") << c.args;
  }
}

// Rewrites fields of product p in the library of db/ (as a damaged file or another program would).
void PatchProduct(const std::string& dp, int p, const std::function<void(ProductRecord&)>& patch) {
  FileSystem files(Settings::FromValues({}));
  RandomFile lib = files.OpenRandom(ProductLibraryName(dp, "CTL", "A"), kProductRecordLength);
  ProductRecord r = DecodeProductRecord(lib.Read(p));
  patch(r);
  lib.Write(p, EncodeProductRecord(r));
}

// The reading commands create and change nothing, also where the study count names studies
// without sample files, the volume has no library and Vol-LBL is missing.
TEST_F(Tvdb, ReadingCommandsWriteNothing) {
  const std::string d = "-d 'db/' ";
  ASSERT_EQ(Run(d + "add-product partNo=P charCount=1 subgroupSize=2"), 0) << err_;
  ASSERT_EQ(Run(d + "add-char 1 charName=A specUpper=5"), 0) << err_;
  ASSERT_EQ(Run(d + "add-study 1"), 0) << err_;
  ASSERT_EQ(Run(d + "add-sample 1 1 c1=1,2"), 0) << err_;
  PatchProduct(dir_.path() + "/db/", 1, [](ProductRecord& r) { r.studyCount = 400; });
  ASSERT_EQ(Run(d + "add-product partNo=Q charCount=1 subgroupSize=2"), 0) << err_;
  const auto before = Tree(dir_.path() + "/db");
  ASSERT_FALSE(fs::exists(dir_.path() + "/db/CTLDATA/Vol-LBL"));

  struct Case {
    const char* args;
    int exit_code;
  };
  // clang-format off
  const Case cases[] = {
      {"list-studies 1", 0},      {"--json list-studies 1", 0}, {"list-products", 0},
      {"-v C list-products", 0},  {"-t CAP list-products", 0},  {"list-chars 2", 0},
      {"list-samples 1 1", 0},    {"list-samples 1 7", 1},      {"show label", 0},
      {"show label J", 0},        {"show header 1 3", 1},       {"show sample 1 1 1", 0},
      {"show char 2 1", 1},       {"show companion 1 1 1", 1},  {"show product 2", 0},
      {"-v C show product 1", 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(Run(d + c.args), c.exit_code) << c.args << "\n" << err_;
    EXPECT_TRUE(Tree(dir_.path() + "/db") == before) << c.args << " wrote to the database";
  }
  EXPECT_EQ(Run(d + "list-studies 1"), 0);
  EXPECT_EQ(std::count(out_.begin(), out_.end(), '\n'), 400);
  EXPECT_EQ(out_.substr(0, 12), "1  samples 1");
  EXPECT_NE(out_.find("\n2  samples 0"), std::string::npos) << out_.substr(0, 200);
  EXPECT_EQ(Run(d + "--json show label D"), 0);
  EXPECT_EQ(out_, "{\"volume\": \"D\", \"label\": \"" + std::string(20, ' ') + "\"}\n");
}

// add-study writes the study's records before the product's study count. A run cut off after
// the first (a sample file with no more than its header records that no study count names) is
// written afresh by the next run; a sample file that holds samples is refused and left alone.
TEST_F(Tvdb, AddStudyCutOffBeforeTheStudyCountIsCompletedByTheNextRun) {
  struct Case {
    const char* type;
    int leftover_bytes;  // the sample file of study 2 as a cut-off run left it
    int exit_code;
  };
  // clang-format off
  const Case cases[] = {
      {"CTL", 0, 0}, {"CTL", 40, 0}, {"CTL", 100, 0}, {"CTL", 200, 1},
      {"CAP", 35, 0}, {"CAP", 50, 0}, {"CAP", 70, 0}, {"CAP", 71, 1},
  };
  // clang-format on
  int n = 0;
  for (const Case& c : cases) {
    const std::string db = "db" + std::to_string(++n) + "/";  // a fresh database for each case
    const std::string d = "-d '" + db + "' -t " + c.type + " ";
    ASSERT_EQ(Run(d + "add-product partNo=P charCount=2 subgroupSize=1"), 0) << err_;
    ASSERT_EQ(Run(d + "add-study 1"), 0) << err_;
    const std::string name = dir_.path() + "/" + db + c.type + "DATA/A/" + c.type + "-1.2";
    { std::ofstream(name, std::ios::binary) << std::string(c.leftover_bytes, 'z'); }

    EXPECT_EQ(Run(d + "add-study 1 headerValue1=SECOND"), c.exit_code)
        << c.type << " " << c.leftover_bytes << err_;
    FileSystem files(Settings::FromValues({}));
    const std::string dp = dir_.path() + "/" + db;
    const ProductRecord prod = ProductLibrary::Open(files, dp, c.type, "A").Read(1);
    if (c.exit_code == 0) {
      EXPECT_EQ(prod.studyCount, 2);
      SampleFile f = SampleFile::Open(files, dp, c.type, "A", 1, 2, 2);
      EXPECT_EQ(f.ReadHeader().headerValue1, "SECOND    ");
      EXPECT_EQ(f.SampleCount(), 0);
      EXPECT_EQ(f.file().Length(), SampleRecordOffset(f.layout()) * f.record_length());
      EXPECT_EQ(Run(d + "add-sample 1 2 c1=1 c2=2"), 0) << err_;
      EXPECT_EQ(out_, "product 1 study 2 sample 1\n");
    } else {
      EXPECT_EQ(prod.studyCount, 1);
      EXPECT_EQ(ReadHost(name), std::string(c.leftover_bytes, 'z'));
    }
  }
}

// Damaged counts in a product record: a charCount from which no sample record length can be
// formed is refused with a message and exit code 1 (never a crash), a charCount above 10 is taken
// as 10, a subgroup size a sample cannot hold and a negative study count are refused where used.
TEST_F(Tvdb, DamagedCountsAreRefusedWithAMessage) {
  struct Case {
    std::int16_t charCount;
    std::int16_t subgroupSize;
    std::int16_t studyCount;
    const char* args;
    int exit_code;
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
      {-3, 2, 1, "show sample 1 1 1", 1, "charCount is -3"},
      {-3, 2, 1, "list-samples 1 1", 1, "charCount is -3"},
      {0, 2, 1, "list-studies 1", 1, "charCount is 0"},
      {-32768, 2, 0, "add-study 1", 1, "charCount is -32768"},
      {-1, 2, 1, "add-sample 1 1", 1, "charCount is -1"},
      {32767, 2, 1, "list-samples 1 1", 0, "10: \"T\" 1 2"},
      {32767, 2, 1, "show sample 1 1 1", 0, "10: \"T\" 1 2"},
      {2, 7, 1, "add-sample 1 1 c1=1,2,3,4,5,6,7", 1, "subgroup size 7"},
      {2, -4, 1, "add-sample 1 1", 1, "subgroup size -4"},
      {2, 2, -2, "add-study 1", 1, "damaged study count (-2)"},
  };
  // clang-format on
  const std::string d = "-d 'db/' ";
  ASSERT_EQ(Run(d + "add-product partNo=P charCount=10 subgroupSize=2"), 0) << err_;
  ASSERT_EQ(Run(d + "add-study 1"), 0) << err_;
  std::string blocks;
  for (int c = 1; c <= 10; ++c) blocks += " c" + std::to_string(c) + "=1,2";
  ASSERT_EQ(Run(d + "add-sample 1 1" + blocks), 0) << err_;
  const std::string dp = dir_.path() + "/db/";
  for (const Case& c : cases) {
    PatchProduct(dp, 1, [&](ProductRecord& r) {
      r.charCount = c.charCount;
      r.subgroupSize = c.subgroupSize;
      r.studyCount = c.studyCount;
    });
    const auto before = Tree(dir_.path() + "/db");
    EXPECT_EQ(Run(d + c.args), c.exit_code) << c.args << " charCount " << c.charCount << "\n"
                                            << err_;
    const std::string& text = c.exit_code == 0 ? out_ : err_;
    EXPECT_NE(text.find(c.message), std::string::npos) << c.args << ": " << text.substr(0, 300);
    if (c.exit_code != 0) {
      EXPECT_TRUE(Tree(dir_.path() + "/db") == before) << c.args;
    }
  }
}

// A sample appended across the file-size limit (ulimit -f) fails like a full disk and leaves only
// whole records; without the limit the same append succeeds.
TEST_F(Tvdb, AppendAcrossTheFileSizeLimitLeavesWholeRecords) {
  const std::string d = "-d 'db/' ";
  ASSERT_EQ(Run(d + "add-product partNo=P charCount=1 subgroupSize=5"), 0) << err_;
  ASSERT_EQ(Run(d + "add-study 1"), 0) << err_;
  ASSERT_EQ(Run(d + "add-sample 1 1 c1=1,2,3,4,5"), 0) << err_;
  // 54 records of 75 bytes (4050 bytes); the limit of 8 blocks of 512 bytes ends the next record
  // 46 bytes in.
  const std::string name = dir_.path() + "/db/CTLDATA/A/CTL-1.1";
  std::string bytes = ReadHost(name);
  ASSERT_EQ(bytes.size(), 150u);
  const std::string sample = bytes.substr(75);
  while (bytes.size() < 54 * 75) bytes += sample;
  { std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes; }

  EXPECT_EQ(Run(d + "add-sample 1 1 c1=6,7,8,9,10", "ulimit -f 8 && "), 1) << err_;
  EXPECT_NE(err_.find("Disk full"), std::string::npos) << err_;
  EXPECT_EQ(ReadHost(name).size(), bytes.size());
  EXPECT_TRUE(ReadHost(name) == bytes) << "the records before the append changed";
  ASSERT_EQ(Run(d + "add-sample 1 1 c1=6,7,8,9,10"), 0) << err_;
  EXPECT_EQ(out_, "product 1 study 1 sample 54\n");
  EXPECT_EQ(ReadHost(name).size(), 55u * 75);
}

}  // namespace
}  // namespace tv

namespace tv {
namespace {

// A header write that fails (here a file size limit of 0 blocks) is cut back: the sample file is
// left without a torn header, the study is not counted, and the tool fails.
TEST_F(Tvdb, AddStudyWhoseHeaderWriteFailsLeavesNoPartOfIt) {
  ASSERT_EQ(Run("-d db/ add-product partNo=P charCount=10 subgroupSize=2"), 0) << err_;
  const std::string library = ReadHost(dir_.path() + "/db/CTLDATA/CTL-LIB.A");
  // (The limit holds for the tool's own message file too, so only the exit code tells.)
  EXPECT_EQ(Run("-d db/ add-study 1 headerValue1=X", "ulimit -f 0; "), 1);
  const fs::path samples = dir_.path() + "/db/CTLDATA/A/CTL-1.1";
  EXPECT_TRUE(!fs::exists(samples) || fs::file_size(samples) == 0);
  EXPECT_EQ(ReadHost(dir_.path() + "/db/CTLDATA/CTL-LIB.A"), library);
  EXPECT_EQ(Run("-d db/ add-study 1 headerValue1=X"), 0) << err_;
  EXPECT_EQ(out_, "product 1 study 1\n");
}

// A product library far longer than any product number (a sparse 5 GB file) is listed up to
// product 32767 and no further.
TEST_F(Tvdb, ListProductsStopsAtTheLastProductNumber) {
  ASSERT_EQ(Run("-d db/ add-product partNo=P charCount=1 subgroupSize=2"), 0) << err_;
  fs::resize_file(dir_.path() + "/db/CTLDATA/CTL-LIB.A", std::uintmax_t{5} << 30);
  ASSERT_EQ(Run("-d db/ list-products"), 0) << err_;
  EXPECT_EQ(std::count(out_.begin(), out_.end(), '\n'), 32767);
  EXPECT_NE(out_.find("\n32767 "), std::string::npos);
  EXPECT_EQ(out_.find("\n32768 "), std::string::npos);
}

}  // namespace
}  // namespace tv
