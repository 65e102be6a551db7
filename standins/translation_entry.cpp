// The module menus' entry to TRANSLATE: the product, study and volume of a study, the shared state
// filled with what TRANSLATE reads of it, and the start of TRANSLATE with that state.
#include "foundation/database.h"
#include "foundation/format.h"
#include "foundation/getinp.h"
#include "platform/keys.h"
#include "standins/hubs.h"

namespace tv::standins {
namespace {

// A value typed in a field of the left window, starting from `initial`; empty when Esc or F2
// ended it.
std::string Ask(Kit& kit, int row, const std::string& label, const std::string& initial, int width,
                const std::string& type) {
  kit.p.screen.PrintAt(row, 5, label);
  std::string field = initial;
  std::string key;
  float poll_only = 0;
  GETINP(kit, row, 5 + static_cast<int>(label.size()), field, width, CodeLetters({key::kF2}), type,
         key, kit.profile.DisplayType, "N", poll_only);
  if (key == key::kEsc || key == key::kF2) return "";
  return Trim(field);
}

int AskNumber(Kit& kit, int row, const std::string& label, int initial) {
  const double n =
      ReadNumber(Ask(kit, row, label, Trim(NumberText(static_cast<double>(initial))), 5, "N"));
  return n >= 1 && n <= 32767 ? static_cast<int>(n) : 0;
}

}  // namespace

std::string FillTranslationState(FileSystem& files, const Profile& profile,
                                 const std::string& volume, const std::string& studyType,
                                 int productNo, int studyNo, SharedState& st) {
  const std::string& dp = profile.DataPath;
  SharedState filled = st;
  try {
    if (!files.Exists(ProductLibraryName(dp, studyType, volume))) return "NO PRODUCT LIBRARY.";
    ProductLibrary library = ProductLibrary::Open(files, dp, studyType, volume);
    if (productNo < 1 || productNo > library.RecordCount()) return "NO SUCH PRODUCT.";
    const ProductRecord product = library.Read(productNo);
    library.Close();
    if (product.IsFreeSlot() || product.charCount < 1) return "NO SUCH PRODUCT.";
    if (studyNo < 1 || studyNo > product.studyCount ||
        !files.Exists(SampleFileName(dp, studyType, volume, productNo, studyNo)))
      return "NO SUCH STUDY.";
    SampleFile samples =
        SampleFile::Open(files, dp, studyType, volume, productNo, studyNo, product.charCount);
    const SampleHeader header = samples.ReadHeader();
    if (LayoutOf(studyType) == SampleLayout::kCapability) {
      const StudyRecord study = samples.ReadStudyRecord();
      filled.sampleDates[1] = study.studyDate;
      filled.sampleTimes[1] = study.studyTime;
      filled.sampleComments[1] = study.studyComment;
    }
    filled.lastSampleNo =
        static_cast<std::int16_t>(std::min<std::int64_t>(samples.SampleCount(), 32767));
    samples.Close();
    filled.headerValue1 = header.headerValue1;
    filled.headerValue2 = header.headerValue2;
    filled.headerValue3 = header.headerValue3;
    filled.partNo = product.partNo;
    filled.partId = product.partId;
    filled.headerCaption1 = product.headerCaption1;
    filled.headerCaption2 = product.headerCaption2;
    filled.headerCaption3 = product.headerCaption3;
    filled.charCount = std::min<std::int16_t>(product.charCount, kMaxCharCount);
    filled.subgroupSize = product.subgroupSize;
    filled.studyCount = product.studyCount;
    filled.sigmaMethod = product.sigmaMethod;
    filled.exclusionSwitch = product.exclusionSwitch;
    filled.historyWindow = product.historyWindow;
  } catch (const SystemError& e) {
    return ToUpper(ErrorText(e.number())) + ".";
  }
  filled.volumeLetter = volume;
  filled.studyType = studyType;
  filled.productNo = static_cast<std::int16_t>(productNo);
  filled.studyNo = static_cast<std::int16_t>(studyNo);
  filled.firstSampleNo = 1;
  filled.DataPath = profile.DataPath;
  filled.DisplayType = profile.DisplayType;
  filled.MonoFlag = profile.MonoFlag;
  filled.CompanyName = profile.CompanyName;
  st = filled;
  return "";
}

bool TranslationEntry(Kit& kit, SharedState& st, const std::string& studyType, std::string& note) {
  const int product =
      AskNumber(kit, 15, "PRODUCT NO.: ", st.studyType == studyType && st.productNo > 0 ? st.productNo : 1);
  if (product == 0) return false;
  const int study =
      AskNumber(kit, 17, "STUDY NO.:   ", st.studyType == studyType && st.studyNo > 0 ? st.studyNo : 1);
  if (study == 0) return false;
  const std::string initial = st.volumeLetter.size() == 1 ? st.volumeLetter : "A";
  const std::string volume = ToUpper(Ask(kit, 19, "VOLUME:      ", initial, 1, "C"));
  if (volume.size() != 1 || volume[0] < 'A' || volume[0] > 'J') {
    note = "VOLUME IS A TO J.";
    return false;
  }
  note = FillTranslationState(kit.p.files, kit.profile, volume, studyType, product, study, st);
  if (!note.empty()) return false;
  try {
    StartWithSharedState(kit.p, "TRANSLATE", st);
    return true;
  } catch (const SystemError&) {
    note = "TRANSLATE IS NOT INSTALLED.";
    return false;
  }
}

}  // namespace tv::standins
