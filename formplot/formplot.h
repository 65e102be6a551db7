// FORMPLOT's program-wide state: the setup values and colours, the error state shared by its
// modules with one error trap per module, the study type and the current volume, and the product
// selection of the selection screens (the item-number list, the count and the SelectedProduct
// records). Every routine of the program receives this object and records its own name in it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/errors.h"
#include "foundation/profile.h"
#include "foundation/screen_kit.h"
#include "platform/keys.h"
#include "platform/platform.h"

namespace tv::formplot {

/// The module names shown by the error report.
inline constexpr const char* kMainModule = "FORMPLOT";
inline constexpr const char* kReptModule = "TV-REPT";
inline constexpr const char* kPlotModule = "TV-PLOT";
inline constexpr const char* kGenlModule = "TV-GENL";
inline constexpr const char* kSprtModule = "TV=SPRT";

/// Products a selection holds.
inline constexpr int kMaxSelection = 20;
/// Characteristics a selected product offers (enableFlags and charNames hold ten).
inline constexpr int kMaxSelectableChars = 10;

/// One selected product (20 entries, indexed 1 ... 20).
struct SelectedProduct {
  std::string partNo;  ///< 16
  std::string partId;  ///< 10 (8 significant)
  std::int16_t productNo = 0;
  std::string enableFlags;  ///< one "Y" / "N" per characteristic, at most 10
  std::string charNames;    ///< ten 10-character slots
  std::string caption;      ///< copy of the first header caption, not read again
  std::int16_t studyCount = 0;

  /// Slot c (1 ... 10) of charNames.
  std::string CharName(int c) const;
};

/// The selection arrays, element 0 unused.
using Selection = std::array<SelectedProduct, kMaxSelection + 1>;
using ItemList = std::array<std::int16_t, kMaxSelection + 1>;

/// The commands the selection screens leave in selectionKey: the code letter of the key that gave
/// them, or the main loop's own marks.
namespace command {
inline const std::string kExit(1, code_letter::kF2);             ///< "<" back to SPCHUB
inline const std::string kChart(1, code_letter::kF4);            ///< ">" chart the selection
inline const std::string kCharacteristics(1, code_letter::kF5);  ///< "?" characteristic selection
inline const std::string kChartAll(1, code_letter::kF6);         ///< "@" chart all products
inline const std::string kNewSelection = "F";                    ///< start with an empty selection
inline const std::string kKeepSelection = "x";  ///< keep the selection, no chart run
}  // namespace command

/// The program-wide state of FORMPLOT.
class Formplot {
 public:
  explicit Formplot(Platform& platform);
  Formplot(const Formplot&) = delete;
  Formplot& operator=(const Formplot&) = delete;

  Platform& p;
  Profile profile;
  FormplotErrorState err;
  TrapSlot traps;
  ModuleTrap mainTrap;
  ModuleTrap reptTrap;
  ModuleTrap limtTrap;
  ModuleTrap plotTrap;
  ModuleTrap genlTrap;
  ModuleTrap sprtTrap;
  /// The screen kit, entering "TV-GENL" with the kit routine's name.
  Kit kit;

  std::string studyType = "CTL";
  std::string volumeLetter;
  std::string volumeLabel;

  // The selection of the product screen.
  std::string selectionKey = command::kNewSelection;
  std::int16_t selectionCount = 0;
  ItemList items{};
  Selection selection{};
  std::string allProducts;
  /// A note of the last chart run (data it had to leave out), shown once on the product screen.
  std::string runNote;

  /// Installs a module's trap and records the routine now running.
  void Enter(ModuleTrap& trap, std::string_view routine);
  /// Runs op under the installed trap (retry repeats op); false when the trap said skip.
  bool Guarded(int step, const std::function<void()>& op);
};

/// FORMPLOT: start-up, the product-selection loop, chart runs, and the return to SPCHUB.
int Run(Platform& p);

}  // namespace tv::formplot
