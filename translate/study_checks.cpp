// The product of the study against the shared state: TRANSLATE takes the number of
// characteristics and the subgroup size from the state, and a state that does not fit the
// product would make every record it writes or reads the wrong length.
#include "translate/study_checks.h"
#include "foundation/study.h"

namespace tv::translate {

namespace {

std::string Refused(const std::string& why) { return why + ".   CANNOT PERFORM TRANSFER."; }

}  // namespace

std::string ProfileRefusal(Translate& t) {
  StudyProfile profile;
  tv::ProfileRefusal refusal = tv::ProfileRefusal::kNone;
  Guard(t.traps, kStepProfile, [&] {
    profile = StudyProfile{};
    refusal = Study(t.p.files, StudyAddress::Of(t.st)).LoadProfile(profile);
    if (refusal == tv::ProfileRefusal::kNone) refusal = CheckStateProfile(t.st, profile);
  });
  const std::string product = std::to_string(t.st.productNo);
  switch (refusal) {
    case tv::ProfileRefusal::kNone:
      break;
    case tv::ProfileRefusal::kNoLibrary:
      return Refused("THE PRODUCT LIBRARY IS MISSING");
    case tv::ProfileRefusal::kProductPastEnd:
      return Refused("NO PRODUCT " + product + " IN THE LIBRARY");
    case tv::ProfileRefusal::kFreeSlot:
      return Refused("PRODUCT " + product + " IS DELETED");
    case tv::ProfileRefusal::kBadCharCount:
    case tv::ProfileRefusal::kBadSubgroupSize:
      return Refused("THE PRODUCT RECORD IS DAMAGED");
    case tv::ProfileRefusal::kCharCountDiffers:
      return Refused("PRODUCT HAS " + std::to_string(profile.charCount) + " CHARACTERISTICS, NOT " +
                     std::to_string(t.st.charCount));
    case tv::ProfileRefusal::kSubgroupSizeDiffers:
      return Refused("PRODUCT HAS SUBGROUPS OF " + std::to_string(profile.subgroupSize) + ", NOT " +
                     std::to_string(t.st.subgroupSize));
  }
  return "";
}

}  // namespace tv::translate
