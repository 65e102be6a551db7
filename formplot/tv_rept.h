// TV-REPT: the chart run. ChartReport walks through the products to chart (the selection, or every
// record of the library for an all-products run), finds each product's latest study that is not
// deleted, loads the history window of every enabled characteristic, has the limits computed and
// draws the chart form of each characteristic that has a usable history or stored limits.
#pragma once

#include <cstdint>
#include <string>

#include "formplot/formplot.h"
#include "formplot/tv_hist.h"

namespace tv::formplot {

/// The notes of a chart run that left data out.
inline constexpr const char* kNoteHistoryCut = "NOTE: HISTORY CUT TO LAST 100";
inline constexpr const char* kNoteSubgroupSize = "SKIPPED: SAMPLE SIZE NOT 2-6";
/// A characteristic whose display format has more than kMaxIntDigits integer digits or more than
/// kMaxDecimals decimals: no chart form holds its scale.
inline constexpr const char* kNoteFormat = "SKIPPED: OVER 7 DIGITS/6 DEC.";

/// The chart run over the selection or, with allProducts "ALL", over every product of the
/// library (selectionCount then holds the library's record count). F1 waiting at the start sets
/// selectionCount to 0; F1 waiting before a product stops the run.
void ChartReport(Formplot& fp, Selection& selection, std::int16_t& selectionCount,
                 const std::string& allProducts);

}  // namespace tv::formplot
