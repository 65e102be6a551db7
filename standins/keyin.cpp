// The data-entry program stand-ins KEYINCHART (control studies) and KEYINSPREAD (capability
// studies): they show what they were handed, the shared-state fields LOGGERIN wrote and the last
// samples of the study as stored, and go back to CHARTHUB with the shared state.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/database.h"
#include "foundation/format.h"
#include "foundation/screen_kit.h"
#include "foundation/shared_state.h"
#include "platform/keys.h"
#include "standins/standins.h"

namespace tv::standins {
namespace {

// LastSamples passes these five fields to SampleFile::Open together with the data path, and
// charCount also bounds its loop over a sample's blocks.
constexpr StateFieldSet kKeyinStateFields{StateField::kVolumeLetter, StateField::kProductNo, StateField::kStudyNo,
                                          StateField::kCharCount, StateField::kStudyType};

// The screen lines join this text to their labels without adding blanks, as in "OF" between two
// numbers, while LastSamples trims it and puts in its own single blank.
std::string Num(double v) { return NumberStyle(v); }

// The lines of the last samples: one per sample and characteristic, newest last, 78 characters
// at most.
std::vector<std::string> LastSamples(Platform& p, const SharedState& st, std::int64_t& count) {
  std::vector<std::string> lines;
  SampleFile file = SampleFile::Open(p.files, st.DataPath, st.studyType, st.volumeLetter, st.productNo, st.studyNo,
                                     st.charCount);
  // Set before any sample is read; when Open throws, the caller's count keeps its 0.
  count = file.SampleCount();
  const bool control = file.layout() == SampleLayout::kControl;
  // A control study shows its subgroup size when that is 1 to 6, and 6 readings for any other
  // value, so 5 gives 5 while 0 or 9 gives 6. Other layouts show one reading.
  const int readings = control ? (st.subgroupSize >= 1 && st.subgroupSize <= 6 ? st.subgroupSize : 6) : 1;
  constexpr std::size_t kRoom = 11;  // rows 13 to 23 of the bottom window
  // Walks back from the newest sample and stops once 11 lines are held. Samples are added whole,
  // so the total can overshoot: with 4 characteristics, three samples make 12 lines.
  for (std::int64_t k = count; k >= 1 && lines.size() < kRoom; --k) {
    const SampleRecord s = file.ReadSample(k);
    std::vector<std::string> block;
    for (int c = 1; c <= st.charCount; ++c) {
      const CharBlock& b = s.blocks[static_cast<std::size_t>(c - 1)];
      // Number, blank and 16 positions of date and time make 22 columns, which the later
      // characteristics of the sample leave blank so that their readings line up.
      std::string line = c == 1 ? FormatUsing("#####", {static_cast<double>(k)}) + " " +
                                      (control ? s.sampleDate + " " + s.sampleTime : std::string(16, ' '))
                                : std::string(22, ' ');
      line += FormatUsing(" ## ", {static_cast<double>(c)}) + std::string(1, b.charFlag);
      for (int j = 0; j < readings; ++j) line += " " + Trim(Num(b.reading[static_cast<std::size_t>(j)]));
      block.push_back(line.substr(0, 78));
    }
    // Putting each older block in front restores ascending order, with the characteristics inside
    // a block still running from 1.
    lines.insert(lines.begin(), block.begin(), block.end());
  }
  // Trims the overshoot from the top: of 12 lines the first goes, which is the oldest sample's
  // characteristic 1 with its number and date.
  if (lines.size() > kRoom) lines.erase(lines.begin(), lines.end() - kRoom);
  return lines;
}

int KeyinMain(Platform& p, const std::string& name) {
  SharedState st = ReceiveSharedState(p, kKeyinStateFields);
  Profile profile;
  // Only these two display settings come from the state; the rest of the profile keeps its
  // defaults.
  profile.DisplayType = st.DisplayType;
  profile.MonoFlag = st.MonoFlag;
  Kit kit{p, profile, nullptr, {}, nullptr};
  SETSCR(kit);
  Screen& s = p.screen;
  // LOGGERIN's banner: what the program is and what it was handed on the left, the product and
  // the study on the right, the study's last samples below.
  std::int64_t count = 0;
  std::vector<std::string> lines;
  std::string failure;
  try {
    lines = LastSamples(p, st, count);
  } catch (const SystemError& e) {
    failure = e.what();
  }
  LoggerinBanner(kit, st.volumeLetter, st.studyType,
                 failure.empty() ? "LAST SAMPLES OF THE STUDY (" + std::to_string(count) + " IN ALL)"
                                 : std::string("THE SAMPLE FILE CANNOT BE READ"));
  s.PrintAt(2, 3, name + " (STAND-IN FOR A");
  s.PrintAt(3, 3, "PROGRAM OUTSIDE THIS SYSTEM): DATA ENTRY");
  s.PrintAt(5, 3, "CHAR. NO.:" + Num(st.charNo) + " SIGMA: " + st.sigmaMethod + "  EXCLUSION: " + st.exclusionSwitch);
  s.PrintAt(6, 3, "HISTORY WINDOW:" + Num(st.historyWindow));
  s.PrintAt(7, 3, "LAST CHAR.: " + st.charName + " " + st.units);
  s.PrintAt(8, 3, "DECIMALS:" + Num(st.decimals) + " OFFSET:" + Num(st.readingOffset) + " FACTOR:" +
                      Num(st.readingFactor));
  // The lower limit alone decides: without it NONE stands for all three limits.
  s.PrintAt(9, 3, "LIMITS:" + (IsNoValue(st.storedLcl)
                                   ? std::string(" NONE")
                                   : Num(st.storedLcl) + Num(st.storedUcl) + Num(st.storedRangeUcl)));
  s.PrintAt(10, 3, "<Enter> OR <F2> RETURNS TO CHARTHUB");
  s.PrintAt(2, 47, "PART NO.: " + st.partNo);
  s.PrintAt(3, 47, "ID: " + st.partId);
  s.PrintAt(4, 47, "STUDY NO.:" + Num(st.studyNo) + "OF" + Num(st.studyCount));
  s.PrintAt(5, 47, st.headerCaption1 + ": " + st.headerValue1);
  s.PrintAt(6, 47, st.headerCaption2 + ": " + st.headerValue2);
  s.PrintAt(7, 47, st.headerCaption3 + ": " + st.headerValue3);
  s.PrintAt(8, 47, "CHARACTERISTICS:" + Num(st.charCount));
  s.PrintAt(9, 47, "SAMPLE SIZE:" + Num(st.subgroupSize));
  if (st.studyType == "CAP")
    s.PrintAt(12, 2, "STUDY: " + st.sampleDates[1] + " " + st.sampleTimes[1] + " " + st.sampleComments[1]);
  // Shares row 13 with the first sample line without a clash, because lines stays empty when
  // LastSamples throws.
  if (!failure.empty()) s.PrintAt(13, 2, failure.substr(0, 78));
  int row = 13;
  for (const std::string& line : lines) s.PrintAt(row++, 2, line);
  for (;;) {
    const std::string k = WaitKey(*p.keyboard);
    if (k == key::kEnter || k == key::kF2 || k == key::kEsc) break;
  }
  try {
    // The state goes back as it was received, since nothing here changes its fields. If the start
    // throws, the screen is cleared and the exit status is still kExitOk.
    StartWithSharedState(p, "CHARTHUB", st);
  } catch (const SystemError&) {
    s.Clear();
  }
  return kExitOk;
}

}  // namespace

// Both programs run the same code and differ in the name shown on row 2; the kind of study comes
// from st.studyType.
int KeyinchartMain(Platform& p) { return KeyinMain(p, "KEYINCHART"); }
int KeyinspreadMain(Platform& p) { return KeyinMain(p, "KEYINSPREAD"); }

}  // namespace tv::standins
