// RZ and RZHERC, the HP-GL print utilities (being built; see the FORMPLOT work).
#include <iostream>

#include "standins/standins.h"

namespace tv::standins {

int RzMain(Platform&) {
  std::cerr << "RZ: the print utility is not available in this build\n";
  return 1;
}

int RzhercMain(Platform&) {
  std::cerr << "RZHERC: the print utility is not available in this build\n";
  return 1;
}

}  // namespace tv::standins
