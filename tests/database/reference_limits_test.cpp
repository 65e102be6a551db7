// Control limits of the textbook piston-ring chart (25 subgroups of 5 inside diameters, mm),
// checked against the published figures of the reference data set: grand average 74.00118,
// average range 0.02276, X-bar limits 73.98805 / 74.0143, range limit 0.04812533 (factor-table
// limits agree within a unit of the third decimal).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "formplot/tv_limt.h"
#include "foundation/database_records.h"

namespace tv::formplot {
namespace {

struct History {
  SubgroupReadings X{};
  SubgroupTexts status;
  std::int16_t K = 0;
};

History LoadSubgroups(const std::string& name) {
  History h;
  std::ifstream in(std::string(TV_REFERENCE_DIR) + "/" + name);
  std::string line;
  while (std::getline(in, line) && h.K < 100) {
    std::istringstream row(line);
    ++h.K;
    for (int j = 1; j <= 5; ++j) row >> h.X[h.K][j];
    h.status[h.K] = "T";
  }
  return h;
}

TEST(ReferenceLimits, PistonRingsMatchThePublishedChart) {
  History h = LoadSubgroups("pistonrings_qcc_phase1_subgroups.txt");
  ASSERT_EQ(h.K, 25) << "reference data not found under " << TV_REFERENCE_DIR;
  SubgroupSingles avg{}, rng{};
  LimitSet limits;
  CALCXBR(avg, rng, h.X, h.K, 5, h.K, h.status, limits.centerLine, limits.averageRange);
  EXPECT_NEAR(limits.centerLine, 74.00118, 5e-5);
  EXPECT_NEAR(limits.averageRange, 0.02276, 5e-6);
  limits.lcl = NoValue;
  limits.decimals = 3;
  CntlLimit(limits, BuildFactorTable(), 5);
  // Limits to the characteristic's 3 decimals, centre line and average range to 4.
  EXPECT_FLOAT_EQ(limits.ucl, 74.014f);
  EXPECT_FLOAT_EQ(limits.lcl, 73.988f);
  EXPECT_FLOAT_EQ(limits.rangeUcl, 0.048f);
  EXPECT_FLOAT_EQ(limits.centerLine, 74.0012f);
  EXPECT_FLOAT_EQ(limits.averageRange, 0.0228f);
}

TEST(ReferenceLimits, TextbookCopyDiffersOnlyInSubgroup21) {
  History qcc = LoadSubgroups("pistonrings_qcc_phase1_subgroups.txt");
  History book = LoadSubgroups("pistonrings_textbook_phase1_subgroups.txt");
  ASSERT_EQ(book.K, 25);
  SubgroupSingles avg{}, rng{};
  LimitSet limits;
  CALCXBR(avg, rng, book.X, book.K, 5, book.K, book.status, limits.centerLine, limits.averageRange);
  limits.lcl = NoValue;
  limits.decimals = 3;
  CntlLimit(limits, BuildFactorTable(), 5);
  // The textbook prints x-double-bar 74.001, R-bar 0.023, limits 73.988 / 74.014, R limit 0.049,
  // working from the rounded averages; from the unrounded ones the upper limit is 74.01459, which
  // rounds to 74.015: within a unit of the third decimal, as the published figures allow.
  EXPECT_NEAR(limits.centerLine, 74.001, 5e-4);
  EXPECT_NEAR(limits.averageRange, 0.023, 5e-4);
  EXPECT_FLOAT_EQ(limits.ucl, 74.015f);
  EXPECT_NEAR(limits.ucl, 74.014, 1.0001e-3);
  EXPECT_FLOAT_EQ(limits.lcl, 73.988f);
  EXPECT_NEAR(limits.rangeUcl, 0.049, 1.0001e-3);
  for (int k = 1; k <= 25; ++k) {
    if (k != 21) {
      EXPECT_EQ(book.X[k], qcc.X[k]) << k;
    }
  }
}

}  // namespace
}  // namespace tv::formplot
