// The screen kit: the framed three-window screen every program draws, single keys, the
// confirmation prompt, the volume label and the selected-products list. The standard screen:
//   left window rows 2-24, columns 2-47 (working area); upper right rows 2-10, columns 49-79
//   (status, selections); lower right rows 12-24, columns 49-79, captioned "INSTRUCTION".
// In FORMPLOT every kit routine, when entered, installs the kit module's trap ("TV-GENL") and sets
// RtnName to its own name: Kit::enter is that hook; the other programs leave it empty.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/pc_chars.h"
#include "foundation/profile.h"
#include "platform/platform.h"

namespace tv {

/// What the kit routines work with: the platform, the setup values and colours, the trap slot
/// and the routine-entry hook.
struct Kit {
  Platform& p;
  Profile& profile;
  TrapSlot* traps = nullptr;
  /// Called with the routine's name when a kit routine is entered (FORMPLOT's error state).
  std::function<void(const char* routine)> enter;
  /// FORMPLOT's error state, for ErrFlag around the directory creation of VolumeLabel.
  FormplotErrorState* error_state = nullptr;

  void Enter(const char* routine) const {
    if (enter) enter(routine);
  }
};

/// SETSCR: the four colour numbers of the display profile, the cursor (scan lines 0 to 7) and, for
/// "H", the Hercules graphics mode.
void SETSCR(Kit& kit);
/// PrepScn: text mode for "C", Hercules graphics otherwise; clears the screen.
void PrepScn(Kit& kit);
/// CLR: sets the colour pair, only on a colour display.
void CLR(Kit& kit, double fg, double bg);

/// The arguments of SCRNS.
struct ScrnsArgs {
  std::string title;
  std::string corner;       ///< row 1, column 2 (study type, or empty)
  bool show_volume = true;  ///< LAUNCHER's banner has no volume field
  std::string volume_letter;
  std::string volume_label;
};
/// SCRNS: draws the standard screen with its frame, volume, date, caption and title.
void SCRNS(Kit& kit, const ScrnsArgs& args);

/// LOGGERIN's banner: upper-left window rows 2-10, columns 2-44; upper right rows 2-10, columns
/// 46-79; bottom window rows 12-24, columns 2-79.
void LoggerinBanner(Kit& kit, const std::string& volume_letter, const std::string& study_type,
                    const std::string& title);
/// LOGGERIN's title routine: replaces the title of the bottom window.
void LoggerinTitle(Kit& kit, const std::string& title);

/// VolumeLabel: creates the database directories of the volume (errors ignored), then looks up its
/// 20-character label in "Vol-LBL" (an empty file gets ten blank records first).
std::string VolumeLabel(Kit& kit, const std::string& volume_letter);

/// AnyChar: waits for a key and returns it upper-cased.
std::string AnyChar(Kit& kit);
/// Sure: "Are You Sure Y/N?   " at row 19, column 49; blanks Answer on "N", leaves it on "Y".
void Sure(Kit& kit, std::string& Answer);
/// ClearWindow: blanks the lower-right window (rows 12-24, columns 49-78).
void ClearWindow(Kit& kit);
/// FCST: S followed by fill characters (byte 254) up to N characters; S cut to N when longer.
std::string FCST(const std::string& S, int N);

/// PartFlag: counts selections up to Limit (FullFlag "T" when the count would pass it).
void PartFlag(std::string& FirstFlag, int& Count, std::string& FullFlag, int Limit);

/// One entry of FORMPLOT's product list.
struct ProductEntry {
  std::string partNo;  ///< 16 characters
  std::string partId;  ///< 10 characters
  int itemNo = 0;
};
/// HilitePart: shows entry Count (1-based) of Products in the selected-products window.
void HilitePart(Kit& kit, const std::vector<ProductEntry>& Products, int Count);

/// The column at which a title of length L is centred about `centre`: centre - L / 2 rounded
/// halves to even.
int CentredColumn(int centre, std::size_t length);

}  // namespace tv
