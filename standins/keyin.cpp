// KEYINCHART and KEYINSPREAD are the data-entry programs of keyin/; the stand-in executable starts
// them by the name it was started under.
#include "keyin/keyin.h"
#include "standins/standins.h"

namespace tv::standins {

int KeyinchartMain(Platform& p) { return keyin::Run(p, "KEYINCHART"); }
int KeyinspreadMain(Platform& p) { return keyin::Run(p, "KEYINSPREAD"); }

}  // namespace tv::standins
