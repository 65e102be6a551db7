// The ranges of the shared-state fields a program reads: values that would build a file name
// outside DataPath or an index outside an array are refused with the field's name, the edge
// values of every range are taken, and a program started with a refused state ends before its
// first screen.
#include <gtest/gtest.h>

#include <functional>

#include "foundation/errors.h"
#include "foundation/shared_state.h"
#include "tests/testkit/headless_run.h"

namespace tv {
namespace {

using namespace std::string_literals;

// Every ranged field.
constexpr StateFieldSet kAll = kEveryRangedStateField;

// A state as a control-chart program hands it on: product 7, study 10 of volume C, three
// characteristics, 25 subgroups of five.
SharedState Ordinary() {
  // Fields not set here keep their defaults. The values sit well inside their ranges, for example
  // countT x subgroupSize = 20 x 5 = 100 readings against a limit of 1000, so a case that changes
  // one field can only be refused for that field.
  SharedState s;
  s.volumeLetter = "C";
  s.productNo = 7;
  s.studyNo = 10;
  s.charCount = 3;
  s.charNo = 2;
  s.studyType = "CTL";
  s.countT = 20;
  s.subgroupCount = 25;
  s.subgroupSize = 5;
  s.cellCount = 10;
  s.DataPath = "C:\\SPC\\";
  return s;
}

// One row of the two case tables. The change is applied to a fresh Ordinary() state, and the
// result of RefusedStateField is compared with the refused text.
struct Case {
  const char* what;
  std::function<void(SharedState&)> change;
  const char* refused;  // the field named, or "" when the state is taken
};

// Each case breaks one rule and expects that field's name back. Where two fields depend on each
// other, such as charNo on charCount or countT on subgroupSize, the case sets both so that the
// intended one is reported.
TEST(SharedStateRanges, OutOfRangeValuesAreRefusedWithTheField) {
  // clang-format off
  const Case cases[] = {
      {"volume letter climbing out of DataPath", [](SharedState& s) { s.volumeLetter = "../../etc"; },
       "volumeLetter"},
      {"no volume letter", [](SharedState& s) { s.volumeLetter = ""; }, "volumeLetter"},
      {"volume letter after J", [](SharedState& s) { s.volumeLetter = "K"; }, "volumeLetter"},
      {"volume letter before A", [](SharedState& s) { s.volumeLetter = "@"; }, "volumeLetter"},
      {"lower-case volume letter", [](SharedState& s) { s.volumeLetter = "a"; }, "volumeLetter"},
      {"two volume letters", [](SharedState& s) { s.volumeLetter = "AB"; }, "volumeLetter"},
      {"volume letter and separator", [](SharedState& s) { s.volumeLetter = "A\\"; },
       "volumeLetter"},
      {"product 0", [](SharedState& s) { s.productNo = 0; }, "productNo"},
      {"negative product", [](SharedState& s) { s.productNo = -32768; }, "productNo"},
      {"study 0", [](SharedState& s) { s.studyNo = 0; }, "studyNo"},
      {"negative study", [](SharedState& s) { s.studyNo = -3; }, "studyNo"},
      {"charNo two past the last", [](SharedState& s) { s.charNo = 5; }, "charNo"},
      {"negative charNo", [](SharedState& s) { s.charNo = -1; }, "charNo"},
      {"charNo past the eleventh",
       [](SharedState& s) {
         // charNo may run to charCount + 1, so an unchecked count of 11 would allow 12 and the
         // answer would be charCount. Expecting charNo shows that the count is capped before it is
         // used as a bound.
         s.charNo = 12;
         s.charCount = 11;  // refused itself, but it must not widen charNo's range
       },
       "charNo"},
      {"negative charCount",
       [](SharedState& s) {
         // charNo is reported ahead of charCount, so the 2 from Ordinary() could be named first
         // against a negative count. Setting it to 0, which is accepted, leaves charCount as the
         // only field to report.
         s.charCount = -1;
         s.charNo = 0;
       },
       "charCount"},
      {"eleven characteristics", [](SharedState& s) { s.charCount = 11; }, "charCount"},
      {"study type with a separator", [](SharedState& s) { s.studyType = "C\\L"; }, "studyType"},
      {"study type with a slash", [](SharedState& s) { s.studyType = "../"; }, "studyType"},
      {"study type with a drive colon", [](SharedState& s) { s.studyType = "C:L"; }, "studyType"},
      {"study type with a point", [](SharedState& s) { s.studyType = "C.L"; }, "studyType"},
      {"study type with a blank", [](SharedState& s) { s.studyType = "CT "; }, "studyType"},
      {"study type with a wildcard", [](SharedState& s) { s.studyType = "CT*"; }, "studyType"},
      {"study type with NUL", [](SharedState& s) { s.studyType = "CT\0"s; }, "studyType"},
      {"lower-case study type", [](SharedState& s) { s.studyType = "cap"; }, "studyType"},
      {"study type of two characters", [](SharedState& s) { s.studyType = "CT"; }, "studyType"},
      {"study type of four characters", [](SharedState& s) { s.studyType = "CTLX"; },
       "studyType"},
      {"no study type", [](SharedState& s) { s.studyType = ""; }, "studyType"},
      {"negative countT", [](SharedState& s) { s.countT = -1; }, "countT"},
      {"data set past the measurement list",
       [](SharedState& s) {
         // The bound is on the product: 5 x 201 = 1005 readings, just past the 1000 that 5 x 200
         // reaches in the edge cases.
         s.subgroupSize = 5;
         s.countT = 201;
       },
       "countT"},
      {"capability data set past the measurement list",
       [](SharedState& s) {
         // With a subgroup size of 1 the count itself meets the limit, so 1001 is the first value
         // refused.
         s.subgroupSize = 1;
         s.countT = 1001;
       },
       "countT"},
      {"16-bit data set size that wraps",
       [](SharedState& s) {
         // The product has to be formed in a type wider than 16 bits; a wrapped result of 2 would
         // pass the limit of 1000.
         s.subgroupSize = 6;
         s.countT = 10923;  // 6 x 10923 = 65538, 2 in 16 bits
       },
       "countT"},
      {"negative subgroupCount", [](SharedState& s) { s.subgroupCount = -1; }, "subgroupCount"},
      {"101 subgroups", [](SharedState& s) { s.subgroupCount = 101; }, "subgroupCount"},
      {"negative subgroupSize", [](SharedState& s) { s.subgroupSize = -1; }, "subgroupSize"},
      {"subgroups of seven", [](SharedState& s) { s.subgroupSize = 7; }, "subgroupSize"},
      {"negative cellCount", [](SharedState& s) { s.cellCount = -1; }, "cellCount"},
      {"21 cells", [](SharedState& s) { s.cellCount = 21; }, "cellCount"},
  };
  // clang-format on
  ASSERT_EQ(RefusedStateField(Ordinary(), kAll), "");
  for (const Case& c : cases) {
    // A new copy for each case keeps one case's bad value from reaching the next.
    SharedState s = Ordinary();
    c.change(s);
    // Checking the state in memory before the encoded copy tells a wrong range apart from a value
    // altered by encoding.
    EXPECT_EQ(RefusedStateField(s, kAll), c.refused) << c.what;
    // Through the file, as a program receives it: the value survives the byte representation.
    EXPECT_EQ(RefusedStateField(DecodeSharedState(EncodeSharedState(s)), kAll), c.refused)
        << c.what;
  }
}

// The counterpart of the refusal test: these values lie on the accepted side of each limit, so a
// range drawn too tightly fails here. An empty refused text means the state is taken.
TEST(SharedStateRanges, EdgeValuesAreTaken) {
  // clang-format off
  const Case cases[] = {
      {"volume A", [](SharedState& s) { s.volumeLetter = "A"; }, ""},
      {"volume J", [](SharedState& s) { s.volumeLetter = "J"; }, ""},
      {"product and study 1",
       [](SharedState& s) {
         s.productNo = 1;
         s.studyNo = 1;
       },
       ""},
      {"product and study 32767",
       [](SharedState& s) {
         // 32767 is the largest value a 16-bit signed field holds, so these numbers have no upper
         // limit of their own.
         s.productNo = 32767;
         s.studyNo = 32767;
       },
       ""},
      {"no characteristics (left to the program)",
       [](SharedState& s) {
         // charNo 1 is again charCount + 1, the highest value allowed when the count is 0.
         s.charCount = 0;
         s.charNo = 1;
       },
       ""},
      {"ten characteristics, charNo as LOGGERIN leaves it",
       [](SharedState& s) {
         // The highest pair accepted: ten characteristics and charNo one past the last, 10 + 1 =
         // 11.
         s.charCount = 10;
         s.charNo = 11;
       },
       ""},
      {"charNo 0", [](SharedState& s) { s.charNo = 0; }, ""},
      {"capability study", [](SharedState& s) { s.studyType = "CAP"; }, ""},
      {"moving statistics study", [](SharedState& s) { s.studyType = "MVG"; }, ""},
      {"another code of the suite", [](SharedState& s) { s.studyType = "X-9"; }, ""},
      {"DOS punctuation", [](SharedState& s) { s.studyType = "~!_"; }, ""},
      {"PC characters above 127", [](SharedState& s) { s.studyType = "\x80\x9A\xFF"; }, ""},
      {"no subgroups (left to the program)",
       [](SharedState& s) {
         s.subgroupCount = 0;
         s.countT = 0;
       },
       ""},
      {"100 subgroups of six",
       [](SharedState& s) {
         // 6 x 100 = 600 readings stay under 1000, so the subgroup count and size reach their own
         // maxima without the product rule interfering.
         s.subgroupCount = 100;
         s.subgroupSize = 6;
         s.countT = 100;
       },
       ""},
      {"data set filling the measurement list",
       [](SharedState& s) {
         // 5 x 200 = 1000 exactly, which shows that the limit is inclusive.
         s.subgroupSize = 5;
         s.countT = 200;
       },
       ""},
      {"capability data set of 1000",
       [](SharedState& s) {
         s.subgroupSize = 1;
         s.countT = 1000;
       },
       ""},
      {"subgroup size 0 (left to the program)",
       [](SharedState& s) {
         // With size 0 the product is 0 whatever countT is, so even 32767 is taken. A program that
         // reads these fields has to deal with a zero size itself.
         s.subgroupSize = 0;
         s.countT = 32767;
       },
       ""},
      {"no cells", [](SharedState& s) { s.cellCount = 0; }, ""},
      {"20 cells", [](SharedState& s) { s.cellCount = 20; }, ""},
      {"texts of the longest length",
       [](SharedState& s) {
         // These texts also have to pass through encoding and decoding below, so the longest
         // length must be accepted there as well.
         s.partNo = std::string(kSharedStateMaxText, 'P');
         s.charName = std::string(kSharedStateMaxText, 'N');
         s.CompanyName = std::string(kSharedStateMaxText, 'C');
       },
       ""},
      {"sample range not checked here",
       [](SharedState& s) {
         // Neither field belongs to the ranged set, so a program that uses them as bounds cannot
         // rely on this check.
         s.firstSampleNo = -5;
         s.lastSampleNo = 32767;
       },
       ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SharedState s = Ordinary();
    c.change(s);
    EXPECT_EQ(RefusedStateField(DecodeSharedState(EncodeSharedState(s)), kAll), c.refused)
        << c.what;
  }
}

// Only the fields a program reads are checked; of several out of range, the first in the
// record's order is named.
TEST(SharedStateRanges, OnlyTheFieldsAProgramReadsAreChecked) {
  // Three fields are out of range at once, so each result below shows both which fields a
  // program's set contains and which of them is reported first.
  SharedState s = Ordinary();
  s.volumeLetter = "../../etc";
  s.charCount = 99;
  s.cellCount = 99;
  EXPECT_EQ(RefusedStateField(s, kAll), "volumeLetter");
  EXPECT_EQ(RefusedStateField(s, kTranslateStateFields), "volumeLetter");
  // volumeLetter would be named ahead of cellCount, so this answer shows that SPREADSTAT's set
  // leaves the volume letter out.
  EXPECT_EQ(RefusedStateField(s, kSpreadstatStateFields), "cellCount");
  // An empty set checks nothing, so even this state is taken.
  EXPECT_EQ(RefusedStateField(s, {}), "");
  s.volumeLetter = "J";
  EXPECT_EQ(RefusedStateField(s, kTranslateStateFields), "charCount");
  // charCount and cellCount are still 99 here; LOGGERIN's set contains neither.
  EXPECT_EQ(RefusedStateField(s, kLoggerinStateFields), "");
  // TRANSLATE numbers the readings of a sample by the subgroup size.
  s.charCount = 3;
  s.subgroupSize = 7;
  EXPECT_EQ(RefusedStateField(s, kTranslateStateFields), "subgroupSize");
  EXPECT_EQ(RefusedStateField(s, kLoggerinStateFields), "");
}

// A program started with a state out of range writes the refusal with the field's name and ends
// with exit code 1 before it goes on; in range it goes on with the state as it was written.
TEST(SharedStateRanges, ProgramEndsBeforeItsFirstScreen) {
  // One program start: the change made to the sent state, the set of fields checked on receipt,
  // and the exact error output expected.
  struct Run {
    const char* what;
    std::function<void(SharedState&)> change;
    StateFieldSet reads;
    const char* message;  // the error output, or "" when the program goes on
  };
  // clang-format off
  const Run runs[] = {
      {"TRANSLATE, hostile volume", [](SharedState& s) { s.volumeLetter = "..\\..\\X"; },
       kTranslateStateFields, "Shared state refused: volumeLetter\n"},
      {"LOGGERIN, study 0", [](SharedState& s) { s.studyNo = 0; }, kLoggerinStateFields,
       "Shared state refused: studyNo\n"},
      {"SPREADSTAT, 101 subgroups", [](SharedState& s) { s.subgroupCount = 101; },
       kSpreadstatStateFields, "Shared state refused: subgroupCount\n"},
      {"SPREADSTAT, study of volume Z", [](SharedState& s) { s.volumeLetter = "Z"; },
       kSpreadstatStateFields, ""},
      {"LOGGERIN, edge values",
       [](SharedState& s) {
         s.volumeLetter = "J";
         s.productNo = 32767;
         s.studyType = "CAP";
       },
       kLoggerinStateFields, ""},
  };
  // clang-format on
  for (const Run& r : runs) {
    testkit::WorkDir dir;
    SharedState sent = Ordinary();
    r.change(sent);
    // The file must exist before the run and carry the same name as the argument passed to it
    // below.
    dir.Write("TVSTATE.DAT", EncodeSharedState(sent));
    bool went_on = false;
    SharedState received;
    ::testing::internal::CaptureStderr();
    const testkit::RunResult result = dir.Run(
        [&](Platform& p) {
          // On a refusal this call does not return, so went_on stays false and received keeps its
          // defaults.
          received = ReceiveSharedState(p, r.reads);
          went_on = true;
          return kExitOk;
        },
        "", {"TVSTATE.DAT"});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, r.message) << r.what;
    // An empty message marks a run that should go on, so the first character alone selects which
    // outcome is checked.
    if (*r.message) {
      EXPECT_EQ(result.exit_code, kExitError) << r.what;
      EXPECT_FALSE(went_on) << r.what;
    } else {
      EXPECT_EQ(result.exit_code, kExitOk) << r.what;
      // Comparing the whole state also covers fields outside the program's set: volume Z reaches
      // SPREADSTAT unchanged rather than being corrected.
      EXPECT_TRUE(went_on && received == sent) << r.what;
    }
  }
}

}  // namespace
}  // namespace tv
