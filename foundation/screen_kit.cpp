/*
 * Draws the framed text screens of 25 rows and 80 columns and handles the prompts and lists placed
 * in them. The drawing functions take a Kit, whose profile decides between colour and Hercules
 * output. The profile's colour numbers have to be computed before they are used: SETSCR does it
 * for SCRNS, while the LOGGERIN functions do it themselves. SCRNS frames a right-hand pane
 * starting at column 49, and Sure, ClearWindow and HilitePart write at fixed positions inside it.
 */
#include "foundation/screen_kit.h"

#include <cmath>

#include "foundation/database_files.h"
#include "foundation/format.h"
#include "foundation/setup.h"
#include "platform/keys.h"

namespace tv {
namespace {

// A negative count gives an empty text instead of a huge size.
std::string Repeat(char c, int n) {
  return std::string(static_cast<std::size_t>(n < 0 ? 0 : n), c);
}

// Colours by number on a colour display only.
void Colour(Kit& kit, int fg, int bg) {
  if (kit.profile.colour()) kit.p.screen.SetColour(fg, bg);
}

}  // namespace

// Halves go to the even column in the default rounding mode: centre 40 gives 38 for length 5
// (37.5) and 36 for length 7 (36.5).
int CentredColumn(int centre, std::size_t length) {
  return static_cast<int>(std::nearbyint(centre - static_cast<double>(length) / 2.0));
}

// Changes the screen mode only for "H"; the colours are computed for every display type.
void SETSCR(Kit& kit) {
  kit.Enter("SETSCR");
  Screen& s = kit.p.screen;
  if (kit.profile.DisplayType == "C") s.SetCursorShape(0, 7);
  if (kit.profile.DisplayType == "H") {
    s.SetMode(ScreenMode::kHercules);
    s.SetCursorShape(0, 7);
  }
  SetProfileColours(kit.profile);
}

// Any display type other than "C" gets the Hercules mode here, whereas SETSCR asks for exactly
// "H".
void PrepScn(Kit& kit) {
  kit.Enter("PrepScn");
  kit.p.screen.SetMode(kit.profile.colour() ? ScreenMode::kColourText : ScreenMode::kHercules);
  kit.p.screen.Clear();
}

// The numbers are rounded with halves to even (2.5 becomes 2), and one outside 16 bits raises
// overflow, but only on a colour display, as they are not converted otherwise.
void CLR(Kit& kit, double fg, double bg) {
  kit.Enter("CLR");
  if (kit.profile.colour()) kit.p.screen.SetColour(ToInt16(fg), ToInt16(bg));
}

// Order matters: lines come first, then the corners and tees that replace line characters at the
// crossings, then the texts that overwrite the lines. The rule in row 11 splits the right-hand
// pane, filling columns 49 to 79 between its tees.
void SCRNS(Kit& kit, const ScrnsArgs& args) {
  kit.Enter("SCRNS");
  Screen& s = kit.p.screen;
  const Profile& pr = kit.profile;
  Colour(kit, pr.TextFg, pr.TextBg);
  s.Clear();
  Colour(kit, pr.FrameFg, pr.FrameBg);
  for (int row = 2; row <= 24; ++row) {
    s.PrintAt(row, 1, std::string(1, pc::kVertical));
    s.PrintAt(row, 48, std::string(1, pc::kVertical));
    s.PrintAt(row, 80, std::string(1, pc::kVertical));
  }
  s.PrintAt(1, 1, std::string(1, pc::kTopLeft));
  s.PrintAt(1, 80, std::string(1, pc::kTopRight));
  s.PrintAt(1, 2, Repeat(pc::kHorizontal, 78));
  s.PrintAt(1, 48, std::string(1, pc::kTeeDown));
  s.PrintAt(25, 2, Repeat(pc::kHorizontal, 78));
  s.PrintAt(25, 1, std::string(1, pc::kBottomLeft));
  s.PrintAt(25, 80, std::string(1, pc::kBottomRight));
  s.PrintAt(25, 48, std::string(1, pc::kTeeUp));
  s.PrintAt(11, 48, std::string(1, pc::kTeeRight));
  s.PrintAt(11, 80, std::string(1, pc::kTeeLeft));
  s.PrintAt(11, 49, Repeat(pc::kHorizontal, 31));
  if (args.show_volume)
    s.PrintAt(1, 49, "VOL: " + args.volume_letter + " " + Trim(args.volume_label));
  s.PrintAt(1, 36, DateText(kit.p.clock->Now()));
  s.PrintAt(11, 58, "INSTRUCTION");
  s.PrintAt(1, 2, args.corner);
  s.PrintAt(1, CentredColumn(21, args.title.size()), args.title);
  Colour(kit, pr.TextFg, pr.TextBg);
}

// Unlike SCRNS, the column divider covers only rows 2 to 10, ending in the tee at row 11, so the
// area below the title row spans the full width.
void LoggerinBanner(Kit& kit, const std::string& volume_letter, const std::string& study_type,
                    const std::string& title) {
  Screen& s = kit.p.screen;
  Profile& pr = kit.profile;
  SetProfileColours(pr);
  Colour(kit, pr.TextFg, pr.TextBg);
  s.Clear();
  Colour(kit, pr.FrameFg, pr.FrameBg);
  for (int row = 2; row <= 24; ++row) s.PrintAt(row, 1, std::string(1, pc::kVertical));
  for (int row = 1; row <= 24; ++row) s.PrintAt(row, 80, std::string(1, pc::kVertical));
  for (int row = 2; row <= 10; ++row) s.PrintAt(row, 45, std::string(1, pc::kVertical));
  s.PrintAt(1, 2, Repeat(pc::kHorizontal, 78));
  s.PrintAt(1, 1, std::string(1, pc::kTopLeft));
  s.PrintAt(1, 80, std::string(1, pc::kTopRight));
  s.PrintAt(1, 45, std::string(1, pc::kTeeDown));
  s.PrintAt(11, 2, Repeat(pc::kHorizontal, 78));
  s.PrintAt(11, 1, std::string(1, pc::kTeeRight));
  s.PrintAt(11, 80, std::string(1, pc::kTeeLeft));
  s.PrintAt(11, 45, std::string(1, pc::kTeeUp));
  s.PrintAt(25, 2, Repeat(pc::kHorizontal, 78));
  s.PrintAt(25, 1, std::string(1, pc::kBottomLeft));
  s.PrintAt(25, 80, std::string(1, pc::kBottomRight));
  s.PrintAt(1, 51, "VOLUME: " + volume_letter);
  s.PrintAt(1, 67, DateText(kit.p.clock->Now()));
  s.PrintAt(1, 2, study_type);
  s.PrintAt(1, 18, "INSTRUCTIONS");
  s.PrintAt(11, CentredColumn(40, title.size()), title);
  Colour(kit, pr.TextFg, pr.TextBg);
}

// The whole rule is redrawn first so that nothing remains of a longer earlier title.
void LoggerinTitle(Kit& kit, const std::string& title) {
  Screen& s = kit.p.screen;
  Profile& pr = kit.profile;
  SetProfileColours(pr);
  bool colours = pr.DisplayType != "H";
  if (colours) s.SetColour(pr.FrameFg, pr.FrameBg);
  s.PrintAt(11, 2, Repeat(pc::kHorizontal, 78));
  s.PrintAt(11, CentredColumn(40, title.size()), title);
  if (colours) s.SetColour(pr.TextFg, pr.TextBg);
}

std::string VolumeLabel(Kit& kit, const std::string& volume_letter) {
  kit.Enter("VolumeLabel");
  Profile& pr = kit.profile;
  DatabaseDirectories dirs = DirectoriesOf(pr.DataPath, "CTL", volume_letter);
  // Directory creation: an existing directory, or any other failure, is passed over.
  auto make_dir = [&](const std::string& dir) {
    // ErrFlag is 1 only around MakeDir, so that failures of the later lookup are not passed over
    // in the same way.
    if (kit.error_state) kit.error_state->ErrFlag = 1;
    if (kit.traps && kit.traps->installed()) {
      Guard(*kit.traps, 1, [&] { kit.p.files.MakeDir(dir); });
    } else {
      try {
        kit.p.files.MakeDir(dir);
      } catch (const SystemError&) {
        // Skipped silently, as the trap does with ErrFlag 1: a missing folder shows at its files.
      }
    }
    if (kit.error_state) kit.error_state->ErrFlag = 0;
  };
  make_dir(dirs.study_type_dir);
  make_dir(dirs.volume_dir);

  // The lookup fills an empty Vol-LBL all at once or not at all, so F10 after a failure starts it
  // again on the file as it was.
  std::string label;
  auto lookup = [&] { label = VolumeLabelLookup(kit.p.files, pr.DataPath, "CTL", volume_letter); };
  // The result comes back through the captured label, because the lookup may run more than once
  // under Guard. Without installed traps a SystemError from it reaches the caller.
  if (kit.traps && kit.traps->installed()) {
    Guard(*kit.traps, 2, lookup);
  } else {
    lookup();
  }
  return label;
}

std::string AnyChar(Kit& kit) {
  kit.Enter("AnyChar");
  return ToUpper(WaitKey(*kit.p.keyboard));
}

// Answer changes only on N, where it becomes a blank; on Y the caller's value stands. Other keys
// are ignored, and lower case works because AnyChar raises it.
void Sure(Kit& kit, std::string& Answer) {
  kit.Enter("Sure");
  Screen& s = kit.p.screen;
  s.PrintAt(19, 49, "Are You Sure Y/N?   ");
  for (;;) {
    std::string k = AnyChar(kit);
    // AnyChar has entered its own name in the kit, so Sure is entered again after each key.
    kit.Enter("Sure");
    if (k == "N") Answer = " ";
    if (k == "Y" || k == "N") break;
  }
  s.PrintAt(19, 49, std::string(20, ' '));
}

// Covers columns 49 to 78 below the rule of row 11, leaving the frame lines intact.
void ClearWindow(Kit& kit) {
  kit.Enter("ClearWindow");
  for (int row = 12; row <= 24; ++row) kit.p.screen.PrintAt(row, 49, std::string(30, ' '));
}

// The result has exactly N bytes: with N 5, "AB" gets three fill characters and "ABCDEF" is cut to
// "ABCDE".
std::string FCST(const std::string& S, int N) {
  if (N < 0) N = 0;
  if (static_cast<int>(S.size()) >= N) return S.substr(0, static_cast<std::size_t>(N));
  return S + std::string(static_cast<std::size_t>(N) - S.size(), pc::kFill);
}

// FullFlag is raised by the call that goes past Limit, not the one that reaches it: with Limit 3
// the counts run 1, 2, 3, 3 and the fourth call sets "T". FullFlag is not cleared here, even when
// FirstFlag restarts the count.
void PartFlag(std::string& FirstFlag, int& Count, std::string& FullFlag, int Limit) {
  if (FirstFlag == "F") {
    Count = 1;
    FirstFlag = "T";
  } else {
    ++Count;
  }
  if (Count > Limit) {
    FullFlag = "T";
    Count = Limit;
  }
}

// Shows entry Count, numbered from 1, as the newest in groups of five on rows 4 to 8: entry 5 is
// on row 8 and entry 6 starts again on row 4. Only this entry and the one before it are touched,
// so the list builds up correctly when Count grows by one per call. A Count outside Products draws
// nothing.
void HilitePart(Kit& kit, const std::vector<ProductEntry>& Products, int Count) {
  kit.Enter("HilitePart");
  Screen& s = kit.p.screen;
  const Profile& pr = kit.profile;
  const int n = Count;
  if (n < 1 || n > static_cast<int>(Products.size())) return;
  auto row_of = [](int i) { return ((i - 1) % 5) + 4; };
  auto entry_text = [&](int i) {
    const ProductEntry& e = Products[static_cast<std::size_t>(i - 1)];
    return FormatUsing("### \\              \\  \\      \\",
                       {static_cast<double>(e.itemNo), e.partNo, e.partId});
  };
  s.PrintAt(2, 54, "SELECTED PRODUCTS");
  s.PrintAt(3, 49, "No. PRODUCT           ID");
  bool first_of_group = (n - 1) % 5 == 0;
  if (first_of_group) {
    for (int row = 4; row <= 8; ++row) s.PrintAt(row, 49, std::string(30, ' '));
    // The arrow of the previous group's last entry stands in column 47, outside the cleared
    // columns.
    if (pr.DisplayType == "H") s.PrintAt(8, 47, " ");
  }
  s.Locate(row_of(n), 49);
  if (pr.DisplayType == "C") {
    // Swapped text colours mark the newest entry; the normal ones are set again before the
    // previous entry is rewritten without the highlight.
    s.SetColour(pr.TextBg, pr.TextFg);
    s.Print(entry_text(n));
    if (pr.MonoFlag == "M")
      s.SetColour(pr.TextFg, pr.FrameBg);
    else
      s.SetColour(pr.TextFg, pr.TextBg);
    if (!first_of_group) {
      s.PrintAt(row_of(n - 1), 49, std::string(30, ' '));
      s.PrintAt(row_of(n - 1), 49, entry_text(n - 1));
    }
  } else if (pr.DisplayType == "H") {
    s.Print(entry_text(n));
    s.PrintAt(row_of(n), 47, std::string(1, pc::kArrowRight));
    if (!first_of_group) s.PrintAt(row_of(n - 1), 47, " ");
  }
}

}  // namespace tv
