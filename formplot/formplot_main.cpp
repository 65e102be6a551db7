// FORMPLOT's main module: start-up (setup file, keyboard locks, volume, database directories,
// screen) and the main loop between the product screen, the characteristic screen and chart runs,
// until F2 is confirmed and SPCHUB starts in FORMPLOT's place.
#include <string>

#include "formplot/formplot.h"
#include "formplot/tv_rept.h"
#include "formplot/tv_sprt.h"
#include "foundation/screen_kit.h"
#include "foundation/setup.h"

namespace tv::formplot {
namespace {

enum Step : int { kStepSetup = 3001, kStepExit = 3002 };

// Start-up: SP.DAT (read under the set-up error mode), lock states, volume, directories, screen.
void Setup(Formplot& fp) {
  fp.Enter(fp.mainTrap, "Setup");
  fp.err.ErrFlag = 2;
  fp.Guarded(kStepSetup, [&] { ReadSetup(fp.p.files, fp.profile, 4); });
  fp.err.ErrFlag = 0;
  fp.studyType = "CTL";
  fp.p.keyboard->ResetLockStates();
  fp.volumeLetter = ForceVolumeLetter(fp.volumeLetter);
  fp.volumeLabel = VolumeLabel(fp.kit, fp.volumeLetter);
  PrepScn(fp.kit);
}

// A chart run over the selection, or over all products when allProducts is "ALL".
void Report(Formplot& fp) {
  fp.Enter(fp.mainTrap, "Report");
  ChartReport(fp, fp.selection, fp.selectionCount, fp.allProducts);
  fp.Enter(fp.mainTrap, "Report");
  if (fp.allProducts == "ALL") fp.selectionCount = 0;
  fp.allProducts.clear();
}

}  // namespace

int Run(Platform& p) {
  Formplot fp(p);
  Setup(fp);
  fp.Enter(fp.mainTrap, "Main");
  fp.selectionKey = command::kNewSelection;
  do {
    PartSel(fp);
    fp.Enter(fp.mainTrap, "Main");
    if (fp.selectionKey == command::kCharacteristics) {
      if (fp.selectionCount > 0) CharSel(fp);
      fp.Enter(fp.mainTrap, "Main");
      if (fp.selectionKey != command::kChart) fp.selectionKey = command::kKeepSelection;
    }
    if (fp.selectionKey == command::kChart && fp.selectionCount > 0) Report(fp);
    if (fp.selectionKey == command::kChartAll) {
      fp.allProducts = "ALL";
      Report(fp);
    }
    fp.Enter(fp.mainTrap, "Main");
  } while (fp.selectionKey.find(command::kExit) == std::string::npos);
  fp.Guarded(kStepExit, [&] { p.programs->StartAfresh("SPCHUB"); });
  return kExitOk;
}

}  // namespace tv::formplot
