// CHARTSUM and MOVESUM run headless on small databases: the piston-ring chart of the reference
// data (the limits FORMPLOT computes for the first 25 subgroups, stored, then the signals of the
// later 15 against them), the moving-statistics chart with stored limits at n = 1, a chart
// without limits, the pages, the printed page's instructions and golden screens in colour,
// monochrome and Hercules.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "chartsum/chartsum.h"
#include "formplot/tv_limt.h"
#include "foundation/audit.h"
#include "foundation/database_files.h"
#include "foundation/database_records.h"
#include "foundation/format.h"
#include "foundation/shared_state.h"
#include "foundation/study.h"
#include "standins/hpgl_render.h"
#include "standins/standins.h"
#include "tests/chartsum/oracle.h"
#include "tests/testkit/database_fixture.h"
#include "tests/testkit/headless_run.h"
#include "tests/testkit/study_fixture.h"

namespace tv::chartsum {
namespace {

std::vector<std::vector<float>> Subgroups(const std::string& name) {
  std::vector<std::vector<float>> out;
  std::ifstream in(std::string(TV_REFERENCE_DIR) + "/" + name);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::vector<float> r(5);
    for (float& v : r) row >> v;
    out.push_back(r);
  }
  return out;
}

testkit::GivenSample Sample(const std::vector<float>& r, int k) {
  testkit::GivenSample s{{r}, "T"};
  s.date = "03-" + std::string(k % 28 + 1 < 10 ? "0" : "") + std::to_string(k % 28 + 1) + "-1991";
  return s;
}

// A study of one characteristic as the chart tests see it: the characteristic's nominal 11
// (+/- 1.5), the state's company NORTHFIELD PRECISION PARTS.
testkit::StudyFixture ChartStudy(const std::string& type, const std::string& part, int n,
                                 testkit::TestChar ch) {
  testkit::StudyFixture study;
  study.studyType = type;
  study.partNo = part;
  study.subgroupSize = n;
  study.chars = {ch};
  study.specNominal = 11.0f;
  study.companyName = "NORTHFIELD PRECISION PARTS";
  return study;
}

// The piston-ring product: one characteristic of three decimals, subgroups of 5, a window of 25.
testkit::StudyFixture PistonRings(int phase1, int phase2, testkit::TestChar ch = {"INSIDE DIA"}) {
  ch.decimals = 3;
  testkit::StudyFixture study = ChartStudy("CTL", "PISTON RING", 5, ch);
  study.historyWindow = 25;
  const auto one = Subgroups("pistonrings_qcc_phase1_subgroups.txt");
  const auto two = Subgroups("pistonrings_qcc_phase2_subgroups.txt");
  for (int k = 0; k < phase1; ++k)
    study.given.push_back(Sample(one[static_cast<std::size_t>(k)], k + 1));
  for (int k = 0; k < phase2; ++k)
    study.given.push_back(Sample(two[static_cast<std::size_t>(k)], phase1 + k + 1));
  return study;
}

void WriteStudy(const testkit::WorkDir& dir, const testkit::StudyFixture& study) {
  study.Write(dir);
  testkit::WriteStandardSetup(dir);
}

// The state a hub starts the chart with: the study's, its first characteristic, run option 1.
SharedState State(const testkit::StudyFixture& study, const std::string& display = "C",
                  const std::string& mono = "") {
  SharedState st = study.State();
  st.charNo = 1;
  st.runOption = 1;
  st.DisplayType = display;
  st.MonoFlag = mono;
  return st;
}

testkit::RunResult RunChart(const testkit::WorkDir& dir, const SharedState& st,
                            const std::string& keys, bool moving = false) {
  dir.Write("TVSTATE.DAT", EncodeSharedState(st));
  for (const char* prog : {"CHARTHUB", "MOVEHUB", "RZ", "SPREADSTAT"}) dir.MakeProgram(prog);
  return dir.Run(moving ? standins::MovesumMain : standins::ChartsumMain, keys, {"TVSTATE.DAT"});
}

std::string Row(const Snapshot& s, int r) { return testkit::RunResult::Row(s, r); }

CharacteristicRecord ReadChar(const testkit::WorkDir& dir, const testkit::StudyFixture& study) {
  FileSystem files = testkit::StudyFixture::Files(dir);
  const StudyAddress a = study.Address();
  CharacteristicFile f =
      CharacteristicFile::Open(files, a.dataPath, a.studyType, a.volume, a.productNo);
  return f.Read(1);
}

TEST(PistonRings, PhaseOneLimitsShownPrintedAndStoredThenPhaseTwoSignals) {
  testkit::WorkDir dir;
  const testkit::StudyFixture study = PistonRings(25, 0);
  WriteStudy(dir, study);
  const std::string before = dir.Read("CTLDATA/A/CTL-1");
  // The limits FORMPLOT computes: 74.014 / 73.988, range 0.048, centre 74.0012, R-bar 0.0228.
  const testkit::RunResult shown = RunChart(dir, State(study), "P<F5>Y<F2>");
  ASSERT_FALSE(shown.snapshots.empty());
  const Snapshot& first = shown.snapshots.front();
  EXPECT_EQ(Trim(Row(first, 3)), "UCL 74.014  CL 74.0012  LCL 73.988  R UCL 0.048  RBAR 0.0228")
      << first.text;
  EXPECT_NE(first.text.find("SAMPLES 1-25 OF 25"), std::string::npos);
  EXPECT_NE(first.text.find("LIMITS FROM SAMPLES 1 TO 25"), std::string::npos);
  // The printed heading with the same limits and the rules, the page handed to RZ.
  const std::string stream = dir.Read("PRINT/PRINTER.TXT");
  EXPECT_NE(stream.find("UCL 74.014  CL 74.0012  LCL 73.988  R UCL 0.048  RBAR 0.0228\r\n"),
            std::string::npos)
      << stream;
  EXPECT_NE(stream.find("RULES APPLIED: 1, 2, 3, 4 (7 POINTS), 5\r\n"), std::string::npos);
  EXPECT_NE(stream.find("PRODUCT PISTON RING"), std::string::npos);
  EXPECT_NE(std::find(shown.starts.begin(), shown.starts.end(), "child RZ PLOT.PLT PLOT.RZ"),
            shown.starts.end());
  EXPECT_FALSE(dir.Exists("PLOT.PLT")) << "the page file is removed once printed";
  EXPECT_EQ(shown.starts.back(), "state CHARTHUB TVSTATE.DAT");
  // F5 and Y stored exactly those limits, in the three fields' bytes only.
  const CharacteristicRecord stored = ReadChar(dir, study);
  EXPECT_FLOAT_EQ(stored.storedLcl, 73.988f);
  EXPECT_FLOAT_EQ(stored.storedUcl, 74.014f);
  EXPECT_FLOAT_EQ(stored.storedRangeUcl, 0.048f);
  const std::string after = dir.Read("CTLDATA/A/CTL-1");
  ASSERT_EQ(after.size(), before.size());
  // A LIMITS line per field in the audit file, written before the record.
  const std::string audit = dir.Read("CTLDATA/Audit-LOG");
  const std::string user = LoginUserName();
  EXPECT_EQ(
      audit,
      "\"03-15-1991 10:30:00\",\"" + user +
          "\",\"LIMITS\",\"A\",1,1,0,1,\"storedLcl\",\"\",\"73.988\",\"FROM SAMPLES 1 TO 25\"\r\n"
          "\"03-15-1991 10:30:00\",\"" +
          user +
          "\",\"LIMITS\",\"A\",1,1,0,1,\"storedUcl\",\"\",\"74.014\",\"FROM SAMPLES 1 TO 25\"\r\n"
          "\"03-15-1991 10:30:00\",\"" +
          user +
          "\",\"LIMITS\",\"A\",1,1,0,1,\"storedRangeUcl\",\"\",\".048\",\"FROM SAMPLES 1 TO "
          "25\"\r\n");
  EXPECT_EQ(after.substr(0, 49), before.substr(0, 49));
  EXPECT_EQ(after.substr(61), before.substr(61)) << "only the stored limits' bytes change";

  // Phase two appended: the chart of all 40 against the stored limits.
  {
    FileSystem files = testkit::StudyFixture::Files(dir);
    SampleAppender app(files, study.Address(), 1, 5);
    ASSERT_EQ(app.Begin(), SampleRefusal::kNone);
    const auto two = Subgroups("pistonrings_qcc_phase2_subgroups.txt");
    for (std::size_t k = 0; k < two.size(); ++k) {
      SampleRecord s;
      s.sampleDate = "04-01-1991";
      s.sampleTime = "10:00";
      s.blocks = {CharBlock::Taken(two[k])};
      ASSERT_TRUE(app.Append(s));
    }
    app.Sync();
    app.End();
  }
  const testkit::RunResult second = RunChart(dir, State(study), "L<F2><F2>");
  ASSERT_GE(second.snapshots.size(), 2u);
  EXPECT_EQ(Trim(Row(second.snapshots[0], 3)),
            "UCL 74.014  CL 74.0010  LCL 73.988  R UCL 0.048  RBAR 0.0227  (STORED)");
  EXPECT_NE(second.snapshots[0].text.find("SAMPLES 16-40 OF 40"), std::string::npos);
  // The expected signals: the oracle on the averages and ranges of all 40 subgroups.
  std::vector<ChartPoint> avg, rng;
  const auto one = Subgroups("pistonrings_qcc_phase1_subgroups.txt");
  auto all = one;
  for (const auto& r : Subgroups("pistonrings_qcc_phase2_subgroups.txt")) all.push_back(r);
  for (std::size_t k = 0; k < all.size(); ++k) {
    float sum = 0, lo = all[k][0], hi = all[k][0];
    for (float v : all[k]) {
      sum += v;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    avg.push_back({static_cast<int>(k + 1), 'T', sum / 5.0f});
    rng.push_back({static_cast<int>(k + 1), 'T', hi - lo});
  }
  std::vector<Signal> expected = Oracle(avg, {74.001f, 74.014f, 73.988f}, RuleSet{});
  for (const ChartPoint& r : rng)
    if (r.value > 0.048f) expected.push_back({r.sample, 'R', 1});
  std::stable_sort(expected.begin(), expected.end(),
                   [](const Signal& a, const Signal& b) { return a.sample < b.sample; });
  // The published chart has subgroups 37, 38 and 39 beyond the upper limit.
  for (int k : {37, 38, 39})
    EXPECT_NE(std::find(expected.begin(), expected.end(), Signal{k, 'X', 1}), expected.end()) << k;
  const Snapshot& list = second.snapshots[1];
  std::string lines;
  for (const Signal& s : expected) {
    const std::string line = SignalLine(s, false);
    lines += line + "\n";
    EXPECT_NE(list.text.find(line), std::string::npos) << line << "\n" << list.text;
  }
  EXPECT_EQ(SignalLine({37, 'X', 1}, false), "SUBGROUP    37 X RULE 1");
  // Nothing more than the oracle's signals is listed.
  std::size_t listed = 0;
  for (std::size_t at = list.text.find("SUBGROUP "); at != std::string::npos;
       at = list.text.find("SUBGROUP ", at + 1))
    ++listed;
  EXPECT_EQ(listed, expected.size()) << lines << list.text;
}

// A characteristic record changed by another program since the chart was drawn: nothing is stored
// and no audit line written.
TEST(StoreLimits, AStaleRecordIsRefused) {
  testkit::WorkDir dir;
  const testkit::StudyFixture study = PistonRings(25, 0);
  WriteStudy(dir, study);
  FileSystem files = testkit::StudyFixture::Files(dir);
  const ChartData c = LoadChart(files, State(study), RuleSet{});
  CharacteristicRecord other = c.characteristic;
  other.units = "IN";
  {
    RandomFile f = files.OpenRandom("CTLDATA/A/CTL-1", kCharacteristicRecordLength);
    f.Write(1, EncodeCharacteristicRecord(other));
  }
  const std::string before = dir.Read("CTLDATA/A/CTL-1");
  EXPECT_EQ(StoreLimits(files, study.Address(), 1, c.characteristic, 1, 2, 3, DateTime{}, ""),
            EditOutcome::kChanged);
  EXPECT_EQ(dir.Read("CTLDATA/A/CTL-1"), before);
  EXPECT_FALSE(dir.Exists("CTLDATA/Audit-LOG"));
}

// The HP-GL page uses only the instructions of FORMPLOT's forms, and labels its marks.
TEST(ChartPage, OnlyTheFormsInstructions) {
  testkit::WorkDir dir;
  const testkit::StudyFixture study = PistonRings(25, 0);
  WriteStudy(dir, study);
  FileSystem files = testkit::StudyFixture::Files(dir);
  const ChartData c = LoadChart(files, State(study), RuleSet{});
  ASSERT_EQ(c.message, "");
  const std::string page = ChartPageHpgl(c, State(study), 1, 25);
  const std::set<std::string> allowed = {"IN", "SP", "PU", "PA", "PD", "LB", "SI"};
  std::set<std::string> used;
  // clang-format off
  for (std::size_t i = 0; i < page.size();) {
    if (page[i] == '\r' || page[i] == '\n' || page[i] == ';') {
      ++i;
      continue;
    }
    const std::string op = page.substr(i, 2);
    used.insert(op);
    ASSERT_TRUE(allowed.count(op)) << "instruction " << op << " at " << i;
    const std::size_t end = op == "LB" ? page.find('\x03', i) : page.find(';', i);
    ASSERT_NE(end, std::string::npos);
    i = end + 1;
  }
  // clang-format on
  EXPECT_TRUE(used.count("LB") && used.count("PD"));
  // RZ's renderer reads it whole (it refuses anything that is not FORMPLOT's HP-GL).
  standins::PlotDrawing drawing;
  EXPECT_NO_THROW(drawing = standins::ReadHpgl(page));
  EXPECT_FALSE(drawing.empty());
  EXPECT_NE(page.find("LBUCL 74.014\x03"), std::string::npos);
  EXPECT_NE(page.find("LB*\x03"), std::string::npos) << "points are labelled marks";
}

// MOVESUM with stored limits at n = 1: the centre is their midpoint and the moving-range bar the
// stored range limit / 3.27; the tolerance limits are drawn on the individuals chart; "F" gets its
// own mark and no signal, "S" no point.
TEST(Movesum, StoredLimitsAtOne) {
  testkit::WorkDir dir;
  testkit::StudyFixture study = ChartStudy("MVG", "BUSHING", 1, {"BORE", 9.0f, 11.0f, 1.308f});
  const float values[] = {10.2f, 9.8f, 10.1f, 11.5f, 10.0f, 8.0f, 10.3f};
  const char* flags[] = {"T", "T", "T", "T", "S", "F", "T"};
  for (int k = 0; k < 7; ++k) study.given.push_back({{{values[k]}}, flags[k]});
  WriteStudy(dir, study);
  const testkit::RunResult r = RunChart(dir, State(study), "<F2>", true);
  ASSERT_FALSE(r.snapshots.empty());
  const std::string& t = r.snapshots.front().text;
  EXPECT_EQ(Trim(Row(r.snapshots.front(), 3)),
            "UCL 11.00  CL 10.000  LCL 9.00  MR UCL 1.31  MRBAR 0.400  (STORED)")
      << t;
  EXPECT_NE(t.find("INDIVIDUALS AND MOVING RANGE CHART"), std::string::npos);
  EXPECT_NE(t.find("SUBGROUP     4 I RULE 1"), std::string::npos) << t;
  // 11.5 - 10.1 = 1.4 is above 1.31; 10.3 - 11.5 bridges the "S" and the "F": 1.2 is not.
  EXPECT_NE(t.find("SUBGROUP     4 MR RULE 1"), std::string::npos) << t;
  EXPECT_EQ(t.find("SUBGROUP     7"), std::string::npos) << t;
  EXPECT_EQ(t.find("SUBGROUP     6"), std::string::npos) << "the F sample is never flagged";
  EXPECT_NE(t.find("o"), std::string::npos);
  EXPECT_EQ(r.starts.back(), "state MOVEHUB TVSTATE.DAT");
  // F6 and Y clear the stored limits; the chart is then computed from the window's "T" samples.
  const testkit::RunResult cleared = RunChart(dir, State(study), "<F6>Y<F2>", true);
  EXPECT_FALSE(ReadChar(dir, study).HasStoredLimits());
  ASSERT_GE(cleared.snapshots.size(), 2u);
  EXPECT_NE(cleared.snapshots.back().text.find("STORED LIMITS CLEARED."), std::string::npos);
  EXPECT_NE(cleared.snapshots.back().text.find("LIMITS FROM SAMPLES 1 TO 7"), std::string::npos)
      << cleared.snapshots.back().text;
}

// A control product of subgroups of one has no factors: the points without limits, and why.
TEST(NoLimits, SaidAndNoSignals) {
  testkit::WorkDir dir;
  testkit::StudyFixture study = ChartStudy("CTL", "PIN", 1, {"DIA"});
  study.samples = 3;
  WriteStudy(dir, study);
  const testkit::RunResult r = RunChart(dir, State(study), "<F5><F2>");
  ASSERT_GE(r.snapshots.size(), 2u);
  EXPECT_NE(r.snapshots[0].text.find("NO LIMITS: SAMPLE SIZE NOT 2-6."), std::string::npos)
      << r.snapshots[0].text;
  EXPECT_EQ(r.snapshots[0].text.find("SUBGROUP"), std::string::npos);
  EXPECT_NE(r.snapshots[1].text.find("NO LIMITS TO STORE."), std::string::npos);
}

// Pages of 25: the start shows the page ending at the study's last sample, PgUp the first,
// back from SPREADSTAT (run option 4) the page ending at lastSampleNo.
TEST(Pages, KeysAndTheReturnFromSpreadstat) {
  testkit::WorkDir dir;
  const testkit::StudyFixture study = PistonRings(25, 15);
  WriteStudy(dir, study);
  const testkit::RunResult r = RunChart(dir, State(study), "<PgUp><PgDn><Home><End><F2>");
  ASSERT_GE(r.snapshots.size(), 5u);
  const char* want[] = {"SAMPLES 16-40 OF 40", "SAMPLES 1-25 OF 40", "SAMPLES 16-40 OF 40",
                        "SAMPLES 1-25 OF 40", "SAMPLES 16-40 OF 40"};
  for (int i = 0; i < 5; ++i)
    EXPECT_NE(r.snapshots[static_cast<std::size_t>(i)].text.find(want[i]), std::string::npos) << i;
  SharedState back = State(study);
  back.runOption = 4;
  back.lastSampleNo = 30;
  const testkit::RunResult b = RunChart(dir, back, "<F2>");
  EXPECT_NE(b.snapshots.front().text.find("SAMPLES 6-30 OF 40"), std::string::npos);
}

// A summary report going on passes straight through to the hub.
TEST(Summary, PassesThroughToTheHub) {
  testkit::WorkDir dir;
  const testkit::StudyFixture study = PistonRings(25, 0);
  WriteStudy(dir, study);
  SharedState st = State(study);
  st.runOption = 220;
  st.further = "TV-SUMMARY 2,1,";
  const testkit::RunResult r = RunChart(dir, st, "");
  EXPECT_EQ(r.starts, std::vector<std::string>{"state CHARTHUB TVSTATE.DAT"});
}

// ---- golden screens ----------------------------------------------------------------------------

// The chart at the first key wait, written to files: its text and colours in every mode, and on
// Hercules its picture too (the line joining the points is in the pixels only).
void CompareFirstShot(testkit::WorkDir& dir, const std::string& name, bool picture) {
  ASSERT_TRUE(dir.Exists("snaps/0001.txt")) << name;
  EXPECT_EQ(testkit::CompareGolden(name + ".txt", dir.Read("snaps/0001.txt")), "") << name;
  EXPECT_EQ(testkit::CompareGolden(name + ".colours", dir.Read("snaps/0001.colours")), "") << name;
  if (!picture) return;
  ASSERT_TRUE(dir.Exists("snaps/0001.png")) << name;
  EXPECT_TRUE(testkit::CompareGolden(name + ".png", dir.Read("snaps/0001.png")).empty())
      << name << ".png differs (GENERATE=1 rewrites it; look at both pictures)";
}

TEST(GoldenScreens, BothProgramsInColourMonochromeAndHercules) {
  struct Mode {
    const char* suffix;
    const char* display;
    const char* mono;
  };
  for (const Mode& m : {Mode{"C", "C", ""}, Mode{"M", "C", "M"}, Mode{"H", "H", ""}}) {
    const bool hercules = std::string(m.display) == "H";
    {
      testkit::WorkDir dir;
      dir.settings["snapshots"] = dir.path() + "/snaps";
      const testkit::StudyFixture study =
          PistonRings(25, 15, {"INSIDE DIA", 73.988f, 74.014f, 0.048f});
      WriteStudy(dir, study);
      RunChart(dir, State(study, m.display, m.mono), "<F2>");
      CompareFirstShot(dir, std::string("chartsum/chartsum_pistonrings_") + m.suffix, hercules);
    }
    {
      testkit::WorkDir dir;
      dir.settings["snapshots"] = dir.path() + "/snaps";
      testkit::StudyFixture study = ChartStudy("MVG", "BUSHING", 1, {"BORE"});
      for (int k = 0; k < 30; ++k)
        study.given.push_back(
            {{{10.0f + static_cast<float>((k * 7) % 11) / 20.0f + (k > 22 ? 0.4f : 0.0f)}},
             k == 12   ? "F"
             : k == 20 ? "S"
                       : "T"});
      WriteStudy(dir, study);
      RunChart(dir, State(study, m.display, m.mono), "<F2>", true);
      CompareFirstShot(dir, std::string("chartsum/movesum_bushing_") + m.suffix, hercules);
    }
  }
}

}  // namespace
}  // namespace tv::chartsum
