// The audit file of a study type: the line's exact form, and the REMOVE line tvdb remove-samples
// writes after a removal (none for a removal that is refused).
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "foundation/audit.h"
#include "tests/testkit/study_fixture.h"
#include "tools/tvdb/tvdb.h"

namespace tv {
namespace {

TEST(AuditFile, LineFormTextsQuotedNumbersBare) {
  StudyAddress a;
  a.studyType = "CTL";
  a.volume = "B";
  a.productNo = 12;
  a.studyNo = 3;
  // The address and the time are filled in here and the remaining fields by hand. The type CTL has
  // no column in the expected line, as each type's log lies in its own DATA folder.
  AuditEntry e = AuditEntryFor(a, DateTime{2027, 1, 2, 9, 5, 7}, "CORRECT");
  e.user = "anna";
  e.sample = 140;
  e.characteristic = 2;
  e.field = "reading3";
  e.oldValue = "1.5";
  e.newValue = "1.25";
  // Inner double quotes must come out as single ones, or they would end the quoted text early; the
  // comma may stay.
  e.reason = "SAID \"X\", TWICE";
  EXPECT_EQ(
      AuditLine(e),
      "\"01-02-2027 09:05:07\",\"anna\",\"CORRECT\",\"B\",12,3,140,2,\"reading3\",\"1.5\",\"1.25\","
      "\"SAID 'X', TWICE\"\r\n");
  EXPECT_EQ(AuditFileName("C:\\SPC\\", "MVG"), "C:\\SPC\\MVGDATA\\Audit-LOG");
  EXPECT_NE(LoginUserName(), "");
}

TEST(AuditFile, RemoveSamplesWritesItsRemoveLine) {
  testkit::WorkDir dir;
  testkit::StudyFixture f;
  // With six samples, 2 to 3 can be removed while 7 to 9 lies past the end.
  f.samples = 6;
  f.companions = 6;
  f.Write(dir);
  FileSystem files = testkit::StudyFixture::Files(dir);
  tvdb::Context ctx{files, "", "CTL", "A", false};
  std::ostringstream out;
  // No ASSERT may stand before the restore: its early return would leave std::cout on a destroyed
  // buffer.
  std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
  // A refusal counts whether it is thrown or returned as a non-zero code.
  const int refused = [&] {
    try {
      return tvdb::RunCommand(ctx, {"remove-samples", "1", "1", "7", "9", "OUT.DIF"});
    } catch (const std::exception&) {
      return 1;
    }
  }();
  const int rc = tvdb::RunCommand(ctx, {"remove-samples", "1", "1", "2", "3", "OUT.DIF"});
  std::cout.rdbuf(saved);
  EXPECT_NE(refused, 0);
  ASSERT_EQ(rc, 0);
  const std::string log = dir.Read("CTLDATA/Audit-LOG");
  const std::string undo = dir.path() + "/OUT.DIF";
  // The match starts after the user name, since time and user vary by run.
  EXPECT_NE(log.find(",\"REMOVE\",\"A\",1,1,2,0,\"\",\"samples 2 to 3\",\"" + undo + "\",\"\"\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find('\n'), log.size() - 1) << "one line: the refused removal wrote none\n" << log;
}

}  // namespace
}  // namespace tv
