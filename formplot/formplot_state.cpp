// The program-wide state of FORMPLOT: its traps, the kit hook and the selection records.
#include "formplot/formplot.h"
#include "formplot/tv_limt.h"

namespace tv::formplot {

// The result is always ten characters. Slot 3 starts at offset 20; if charNames is 24 long, its
// four characters are padded with six blanks.
std::string SelectedProduct::CharName(int c) const {
  if (c < 1 || c > kMaxSelectableChars) return std::string(10, ' ');
  const std::size_t at = static_cast<std::size_t>(c - 1) * 10;
  if (at >= charNames.size()) return std::string(10, ' ');
  std::string slot = charNames.substr(at, 10);
  slot.resize(10, ' ');
  return slot;
}

Formplot::Formplot(Platform& platform)
    : p(platform),
      mainTrap(platform, profile, err, kMainModule),
      reptTrap(platform, profile, err, kReptModule),
      limtTrap(platform, profile, err, kLimtModule),
      plotTrap(platform, profile, err, kPlotModule),
      genlTrap(platform, profile, err, kGenlModule),
      sprtTrap(platform, profile, err, kSprtModule),
      kit{platform, profile, &traps, {}, &err} {
  // The hook captures this, so the object must stay where it was built; the deleted copy
  // operations see to that.
  kit.enter = [this](const char* routine) { Enter(genlTrap, routine); };
}

// The previous trap is not restored, so a caller must call Enter again after a routine that
// entered another module, as Run does after PartSel.
void Formplot::Enter(ModuleTrap& trap, std::string_view routine) {
  traps.Install(&trap);
  err.RtnName = std::string(routine);
}

bool Formplot::Guarded(int step, const std::function<void()>& op) { return Guard(traps, step, op); }

}  // namespace tv::formplot
