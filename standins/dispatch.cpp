/*
 * Maps a program name to the function that runs it, by a linear search with exact, case-sensitive
 * comparison.
 */
#include <cstring>

#include "standins/standins.h"

namespace tv::standins {

StandinMain FindStandin(const std::string& program_name) {
  struct Entry {
    const char* name;
    StandinMain run;
  };
  // clang-format off
  static const Entry kTable[] = {
      {"SPCHUB", SpchubMain},
      {"RZ", RzMain},
      {"RZHERC", RzhercMain},
      {"CHARTHUB", CharthubMain},
      {"KEYINCHART", KeyinchartMain},
      {"KEYINSPREAD", KeyinspreadMain},
      {"MOVEHUB", MovehubMain},
      {"CHARTSUM", ChartsumMain},
      {"MOVESUM", MovesumMain},
  };
  // clang-format on
  for (const Entry& e : kTable)
    if (program_name == e.name) return e.run;
  // An unlisted name gives null, so callers must test the result before calling it.
  return nullptr;
}

}  // namespace tv::standins
