// Stand-ins for the programs of the suite outside this system. One executable acts by the name it
// was started under (the working directory holds it as SPCHUB, RZ, RZHERC, ...).
#pragma once

#include <string>

#include "platform/platform.h"

namespace tv::standins {

/// SPCHUB: the SPC main menu; starts FORMPLOT, CHARTHUB or MOVEHUB afresh (the hubs with the
/// shared state it was started with by a hub) or goes back to LAUNCHER.
int SpchubMain(Platform& p);
/// RZ: prints the HP-GL file named by its first argument.
int RzMain(Platform& p);
/// RZHERC: prints PLOT.PLT, then starts SPCHUB afresh.
int RzhercMain(Platform& p);
/// CHARTHUB: starts LOGGERIN or TRANSLATE for a chosen control or capability study, offers the
/// capability analysis of one characteristic (standins/hubs.h), or goes back to SPCHUB.
int CharthubMain(Platform& p);
/// KEYINCHART and KEYINSPREAD: the data-entry programs of keyin/ (keyin/keyin.h).
int KeyinchartMain(Platform& p);
int KeyinspreadMain(Platform& p);

/// MOVEHUB: the moving-statistics menu; offers the capability analysis of one characteristic
/// (standins/hubs.h) and TRANSLATE for a study, and goes back to SPCHUB afresh.
int MovehubMain(Platform& p);
/// CHARTSUM and MOVESUM: the control chart programs SPREADSTAT returns to (chartsum/); F2 starts
/// their hub with the shared state, F1 SPREADSTAT through the hubs' hand-over.
int ChartsumMain(Platform& p);
int MovesumMain(Platform& p);

/// The stand-in for a program name (upper-cased base name), or null when there is none.
using StandinMain = int (*)(Platform&);
StandinMain FindStandin(const std::string& program_name);

}  // namespace tv::standins
