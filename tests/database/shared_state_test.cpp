// The shared state file: every field through a round trip, the head and field bytes, the fields
// of other programs carried through, refusal of damaged files, and a hand-over between two
// program runs on the headless platform.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "formplot/tv_limt.h"
#include "foundation/errors.h"
#include "foundation/shared_state.h"
#include "tests/testkit/headless_run.h"

namespace tv {
namespace {

using namespace std::string_literals;

std::string Text(std::mt19937& rng, int max_len) {
  std::string s(rng() % (max_len + 1), ' ');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

float Single(std::mt19937& rng) {
  return std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(rng);
}

std::int16_t Int(std::mt19937& rng) { return static_cast<std::int16_t>(rng() & 0xFFFF); }

// A state with every field set to a value of its own.
SharedState FullState(unsigned seed) {
  std::mt19937 rng(seed);
  SharedState s;
  for (std::string* t :
       {&s.volumeLetter,    &s.partNo,         &s.partId,       &s.headerCaption1, &s.headerValue1,
        &s.headerCaption2,  &s.headerCaption3, &s.headerValue2, &s.headerValue3,   &s.periodFrom,
        &s.periodTo,        &s.analysisMode,   &s.DataPath,     &s.DisplayType,    &s.MonoFlag,
        &s.CompanyName,     &s.studyType,      &s.charName,     &s.units,          &s.sigmaMethod,
        &s.exclusionSwitch, &s.cellSpec}) {
    *t = Text(rng, 30);
  }
  for (std::int16_t* i :
       {&s.productNo, &s.studyNo, &s.charNo, &s.firstSampleNo, &s.lastSampleNo, &s.charCount,
        &s.reservedInt19, &s.studyCount, &s.runOption, &s.intDigits, &s.decimals, &s.historyWindow,
        &s.countT, &s.subgroupCount, &s.subgroupSize, &s.cellCount}) {
    *i = Int(rng);
  }
  for (float* f : {&s.specNominal, &s.specUpper, &s.specLower, &s.readingOffset, &s.readingFactor,
                   &s.storedLcl, &s.storedUcl, &s.storedRangeUcl, &s.extraValue6, &s.extraValue7,
                   &s.grandAverage, &s.averageRange}) {
    *f = Single(rng);
  }
  for (auto* a : {&s.sampleDates, &s.sampleTimes, &s.sampleComments, &s.status}) {
    for (std::string& t : *a) t = Text(rng, 12);
  }
  for (auto& row : s.X) {
    for (float& v : row) v = Single(rng);
  }
  for (float& v : s.subgroupAverage) v = Single(rng);
  for (float& v : s.subgroupRange) v = Single(rng);
  for (int r = 1; r <= 6; ++r) {
    for (int c = 0; c <= 4; ++c) s.factorTable(r, c) = Single(rng);
  }
  for (float& v : s.measurements) v = Single(rng);
  for (auto& b : s.reservedBytes59) b = static_cast<std::uint8_t>(rng());
  return s;
}

TEST(SharedStateBytes, EveryFieldSurvivesARoundTrip) {
  for (unsigned seed : {1u, 2u, 3u}) {
    const SharedState s = FullState(seed);
    EXPECT_TRUE(DecodeSharedState(EncodeSharedState(s)) == s) << "seed " << seed;
  }
  const SharedState empty;
  EXPECT_TRUE(DecodeSharedState(EncodeSharedState(empty)) == empty);
}

TEST(SharedStateBytes, HeadAndFirstFieldsInFileOrder) {
  SharedState s;
  s.volumeLetter = "A";
  s.productNo = 12;
  s.studyNo = -3;
  s.partNo = "SHAFT";
  const std::string bytes = EncodeSharedState(s);
  const std::uint32_t body = static_cast<std::uint32_t>(bytes.size() - 12);
  const std::string head = "TVSS\x01\x00\x00\x00"s + static_cast<char>(body & 0xFF) +
                           static_cast<char>((body >> 8) & 0xFF) +
                           static_cast<char>((body >> 16) & 0xFF) + static_cast<char>(body >> 24);
  EXPECT_EQ(bytes.substr(0, 12), head);
  EXPECT_EQ(bytes.substr(12, 3 + 4 + 7),
            "\x01\x00"
            "A"
            "\x0C\x00"
            "\xFD\xFF"
            "\x05\x00"
            "SHAFT"s);

  // The empty state: 22 empty texts, 16 ints, 12 singles, 4 text arrays of 101 empty texts,
  // 707 + 101 + 101 + 30 + 1001 singles of the arrays, 4 bytes of field 59.
  const std::string none = EncodeSharedState(SharedState{});
  EXPECT_EQ(none.size(),
            12u + 22 * 2 + 16 * 2 + 12 * 4 + 4 * 101 * 2 + (707 + 101 + 101 + 30 + 1001) * 4 + 4);
}

TEST(SharedStateBytes, FieldsOfOtherProgramsAreCarriedThrough) {
  SharedState s = FullState(7);
  s.further = "\x01\x02 FIELDS OF OTHER PROGRAMS \xFF"s;
  const std::string bytes = EncodeSharedState(s);
  const SharedState back = DecodeSharedState(bytes);
  EXPECT_EQ(back.further, s.further);
  EXPECT_EQ(EncodeSharedState(back), bytes);
  EXPECT_EQ(back.reservedBytes59, s.reservedBytes59);
  EXPECT_EQ(back.reservedInt19, s.reservedInt19);
}

TEST(SharedStateBytes, CapStudyTextIsSampleDatesOne) {
  SharedState s;
  CapStudyText(s) = "04-02-1991 LINE 2 CAPABILITY";
  EXPECT_EQ(s.sampleDates[1], "04-02-1991 LINE 2 CAPABILITY");
  EXPECT_EQ(CapStudyText(DecodeSharedState(EncodeSharedState(s))), s.sampleDates[1]);
}

TEST(SharedStateBytes, EveryTruncationIsRefused) {
  SharedState s = FullState(11);
  s.further = "XYZ";
  const std::string bytes = EncodeSharedState(s);
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_THROW(DecodeSharedState(std::string_view(bytes).substr(0, n)), SharedStateError)
        << n << " bytes";
  }
}

TEST(SharedStateBytes, DamagedFilesAreRefusedWithAReason) {
  const std::string good = EncodeSharedState(FullState(5));
  auto with = [&good](std::size_t at, const std::string& patch) {
    std::string b = good;
    b.replace(at, patch.size(), patch);
    return b;
  };
  // A body that ends inside its first text: length field says 0x7FFF, the body is short.
  std::string short_body = "TVSS\x01\x00\x00\x00\x04\x00\x00\x00\xFF\x7F\x41\x41"s;
  std::string long_text = "TVSS\x01\x00\x00\x00\x04\x00\x00\x00\xFF\xFF\x41\x41"s;
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  // clang-format off
  const Case cases[] = {
      {"empty", "", "truncated"},
      {"other mark", with(0, "TVSX"), "not a state file"},
      {"other version", with(4, "\x02\x00"s), "version 2"},
      {"head bytes 6 and 7 not zero", with(6, "\x01\x1C"s), "head damaged"},
      {"length too large", with(8, "\xFF\xFF\xFF\x7F"s), "out of range"},
      {"length mismatch", with(8, "\x00\x00\x00\x00"s), "length mismatch"},
      {"extra bytes after the body", good + "Z", "length mismatch"},
      {"text past the end", short_body, "truncated in field 1 (volumeLetter)"},
      {"text length out of range", long_text, "text length 65535 out of range"},
  };
  // clang-format on
  for (const Case& c : cases) {
    try {
      DecodeSharedState(c.bytes);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const SharedStateError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

TEST(SharedStateFile, MissingFileIsRefused) {
  testkit::WorkDir dir;
  FileSystem files(Settings::FromValues({}));
  try {
    ReadSharedStateFile(files, dir.path() + "/NONE.DAT");
    ADD_FAILURE() << "accepted";
  } catch (const SharedStateError& e) {
    EXPECT_NE(std::string(e.what()).find("not found"), std::string::npos) << e.what();
  }
}

// What is not a regular state file, or is larger than the bound, is refused at once: the bound is
// taken from the size (a sparse 5 GB file is neither read nor held), and nothing waits on a FIFO.
TEST(SharedStateFile, HostileStateFilesAreRefusedBeforeReading) {
  testkit::WorkDir dir;
  FileSystem files(Settings::FromValues({}));
  auto host = [&dir](const char* name) { return dir.path() + "/" + name; };
  ASSERT_EQ(::mkfifo(host("FIFO.DAT").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(host("FOLDER.DAT").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("/dev/zero", host("ZERO.DAT").c_str()), 0);
  dir.Write("HUGE.DAT", "");
  ASSERT_EQ(::truncate(host("HUGE.DAT").c_str(), std::int64_t{5} << 30), 0);
  dir.Write("OVER.DAT", std::string(kSharedStateMaxBytes + 13, 'X'));
  // clang-format off
  struct Case {
    const char* name;
    const char* reason;
  } cases[] = {
      {"FIFO.DAT", "cannot be read: Path/File access error"},
      {"FOLDER.DAT", "cannot be read: Path/File access error"},
      {"ZERO.DAT", "cannot be read: Path/File access error"},
      {"HUGE.DAT", "too large"},
      {"OVER.DAT", "too large"},
  };
  // clang-format on
  for (const Case& c : cases) {
    try {
      ReadSharedStateFile(files, host(c.name));
      ADD_FAILURE() << c.name << " accepted";
    } catch (const SharedStateError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

// A program started with a damaged state file, or with none, ends at once with a message and a
// non-zero exit code.
TEST(SharedStateFile, ProgramStartedWithABadStateEndsWithAnError) {
  testkit::WorkDir dir;
  dir.Write("TVSTATE.DAT", EncodeSharedState(FullState(3)).substr(0, 500));
  bool ran_on = false;
  auto program = [&ran_on](Platform& p) {
    ReceiveSharedState(p, {});
    ran_on = true;
    return kExitOk;
  };
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"TVSTATE.DAT"}, std::vector<std::string>{},
        std::vector<std::string>{"NOSUCH.DAT"}}) {
    ::testing::internal::CaptureStderr();
    const testkit::RunResult r = dir.Run(program, "", args);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.exit_code, kExitError);
    EXPECT_FALSE(ran_on);
    EXPECT_NE(err.find("Shared state refused: "), std::string::npos) << err;
  }
}

// One program hands the state to the next: the first ends by starting CHARTHUB with the state,
// the second is started with the file its start names, changes its own fields and hands it on.
TEST(SharedStateFile, HandOverBetweenTwoProgramRuns) {
  testkit::WorkDir dir;
  dir.MakeProgram("CHARTHUB");
  dir.MakeProgram("CHARTSUM");
  SharedState sent = FullState(21);
  sent.further = "TRAILING FIELDS";

  const testkit::RunResult first = dir.Run(
      [&sent](Platform& p) {
        StartWithSharedState(p, "CHARTHUB", sent);
        return kExitOk;
      },
      "");
  ASSERT_EQ(first.exit_code, kExitOk);
  ASSERT_EQ(first.starts, std::vector<std::string>{"state CHARTHUB TVSTATE.DAT"});

  SharedState received;
  const testkit::RunResult second = dir.Run(
      [&received](Platform& p) {
        received = ReceiveSharedState(p, {});
        SharedState next = received;
        next.runOption = 4;
        next.cellSpec.clear();
        StartWithSharedState(p, "CHARTSUM", next);
        return kExitOk;
      },
      "", {"TVSTATE.DAT"});
  ASSERT_EQ(second.exit_code, kExitOk);
  EXPECT_TRUE(received == sent);
  EXPECT_EQ(second.starts, std::vector<std::string>{"state CHARTSUM TVSTATE.DAT"});

  FileSystem files(Settings::FromValues({}));
  const SharedState last = ReadSharedStateFile(files, dir.path() + "/TVSTATE.DAT");
  EXPECT_EQ(last.runOption, 4);
  EXPECT_EQ(last.cellSpec, "");
  SharedState expected = sent;
  expected.runOption = 4;
  expected.cellSpec.clear();
  EXPECT_TRUE(last == expected);
}

TEST(SharedStateFile, StartAfreshWritesNoState) {
  testkit::WorkDir dir;
  dir.MakeProgram("SPCHUB");
  const testkit::RunResult r = dir.Run(
      [](Platform& p) {
        StartAfresh(p, "SPCHUB");
        return kExitOk;
      },
      "");
  EXPECT_EQ(r.starts, std::vector<std::string>{"afresh SPCHUB"});
  EXPECT_FALSE(dir.Exists("TVSTATE.DAT"));
}

// The shared state's table is addressed by the subgroup size n: a hub that copies it into the
// record gives the capability analysis d2(5) = 2.326 in row 5, and row 6 is filled.
TEST(FactorTableValues, SharedStateTableByN) {
  const FactorTable t = BuildFactorTable();
  struct Row {
    int n;
    float a2, d2, d2big, d4;
  };
  const Row rows[] = {{1, 2.66f, 1.128f, 3.686f, 3.27f},   {2, 1.880f, 1.128f, 3.686f, 3.267f},
                      {3, 1.023f, 1.693f, 4.358f, 2.575f}, {4, 0.729f, 2.059f, 4.698f, 2.282f},
                      {5, 0.577f, 2.326f, 4.918f, 2.115f}, {6, 0.483f, 2.534f, 5.078f, 2.004f}};
  for (const Row& r : rows) {
    EXPECT_EQ(t(r.n, 1), r.a2) << "A2 of n = " << r.n;
    EXPECT_EQ(t(r.n, 2), r.d2) << "d2 of n = " << r.n;
    EXPECT_EQ(t(r.n, 3), r.d2big) << "D2 of n = " << r.n;
    EXPECT_EQ(t(r.n, 4), r.d4) << "D4 of n = " << r.n;
  }
  for (int c = 0; c <= 4; ++c) EXPECT_EQ(t(0, c), 0.0f) << "row 0 is not used";
  for (int r = 0; r <= 6; ++r) EXPECT_EQ(t(r, 0), 0.0f) << "column 0 is not used";
  EXPECT_THROW(t(7, 1), std::out_of_range);
}

// The two tables are types of their own: the control limits take FORMPLOT's table only, and the
// shared state's field holds the shared state's only.
template <typename Table>
concept ChartsLimitsWith = requires(formplot::LimitSet& limits, const Table& table) {
  formplot::CntlLimit(limits, table, std::int16_t{5});
};
template <typename Table>
concept FillsTheStateWith = requires(SharedState& state, const Table& table) {
  state.factorTable = table;
};
static_assert(ChartsLimitsWith<formplot::FactorTable> && !ChartsLimitsWith<FactorTable>);
static_assert(FillsTheStateWith<FactorTable> && !FillsTheStateWith<formplot::FactorTable>);

// FORMPLOT's own table holds the same factors one row lower (addressed by n - 1).
TEST(FactorTableValues, FormplotTableByNMinusOne) {
  const FactorTable shared = BuildFactorTable();
  const formplot::FactorTable chart = formplot::BuildFactorTable();
  for (int n = 2; n <= 6; ++n)
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(chart(n - 1, c), shared(n, c)) << n << "," << c;
  for (int c = 0; c <= 4; ++c) EXPECT_EQ(chart(6, c), 0.0f) << "no row for n = 7";
}

}  // namespace
}  // namespace tv
