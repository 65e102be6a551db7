// The module menus' entry to TRANSLATE: the product, study and volume of a study, the shared state
// filled with what TRANSLATE reads of it, and the start of TRANSLATE with that state.
#include "foundation/database_files.h"
#include "foundation/database_names.h"
#include "foundation/database_records.h"
#include "foundation/format.h"
#include "foundation/getinp.h"
#include "standins/hubs.h"

namespace tv::standins {

// Checks a product, study and volume against the database files and builds the state for the
// program to be started. StudyEntry asks for the three values, passes them here and goes on to the
// start only when the returned message is empty. A refusal or a SystemError comes back as the
// message, and st is then unchanged.
std::string FillTranslationState(FileSystem& files, const Profile& profile,
                                 const std::string& volume, const std::string& studyType,
                                 int productNo, int studyNo, SharedState& st) {
  const std::string& dp = profile.DataPath;
  // All copying goes into this duplicate, since a read can still fail after some fields are
  // filled.
  SharedState filled = st;
  try {
    if (!files.Exists(ProductLibraryName(dp, studyType, volume))) return "NO PRODUCT LIBRARY.";
    ProductLibrary library = ProductLibrary::Open(files, dp, studyType, volume);
    if (productNo < 1 || productNo > library.RecordCount()) return "NO SUCH PRODUCT.";
    const ProductRecord product = library.Read(productNo);
    library.Close();
    if (product.IsFreeSlot() || product.recordType != studyType) return "NO SUCH PRODUCT.";
    // Checked before the count is passed on to open the sample file.
    if (product.charCount < 1 || product.charCount > kMaxCharCount)
      return "PRODUCT RECORD DAMAGED.";
    if (studyNo < 1 || studyNo > product.studyCount ||
        !files.Exists(SampleFileName(dp, studyType, volume, productNo, studyNo)))
      return "NO SUCH STUDY.";
    SampleFile samples =
        SampleFile::Open(files, dp, studyType, volume, productNo, studyNo, product.charCount);
    const SampleHeader header = samples.ReadHeader();
    if (LayoutOf(studyType) == SampleLayout::kCapability)
      CopyStudyRecord(samples.ReadStudyRecord(), filled);
    // The field has 16 bits: 40000 samples are stored as 32767, where a bare cast would give
    // -25536.
    filled.lastSampleNo =
        static_cast<std::int16_t>(std::min<std::int64_t>(samples.SampleCount(), 32767));
    samples.Close();
    CopySampleHeader(header, filled);
    CopyProductRecord(product, filled);
  } catch (const SystemError& e) {
    return ToUpper(ErrorText(e.number())) + ".";
  }
  // Set after the copies above, so the caller's choice stands whatever the records held.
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
  return StudyEntry(kit, st, studyType, "TRANSLATE", note);
}

// Leaving a prompt returns false with note untouched; a refused entry returns false with the
// reason in note.
bool StudyEntry(Kit& kit, SharedState& st, const std::string& studyType, const std::string& program,
                std::string& note) {
  const int product = AskNumber(
      kit, 15, "PRODUCT NO.: ", st.studyType == studyType && st.productNo > 0 ? st.productNo : 1);
  if (product == 0) return false;
  // The study worked on last when it is this product's, otherwise the product's first.
  const bool same = st.studyType == studyType && st.productNo == product && st.studyNo > 0;
  // If product 3, study 2 was last, entering product 3 offers study 2, while product 4 offers
  // study 1.
  const int study = AskNumber(kit, 17, "STUDY NO.:   ", same ? st.studyNo : 1);
  if (study == 0) return false;
  const std::string initial = st.volumeLetter.size() == 1 ? st.volumeLetter : "A";
  bool left = false;
  const std::string volume =
      ToUpper(AskField(kit, 19, "VOLUME:      ", initial, 1, kTextField, left));
  if (left) return false;
  // The size test comes first, so an empty field never reaches volume[0].
  if (volume.size() != 1 || volume[0] < 'A' || volume[0] > 'J') {
    note = "VOLUME IS A TO J.";
    return false;
  }
  // Success empties note, which also clears an older message, and st holds the new study before
  // the start is tried.
  note = FillTranslationState(kit.p.files, kit.profile, volume, studyType, product, study, st);
  if (!note.empty()) return false;
  return StartFromHub(kit, st, program, note);
}

}  // namespace tv::standins
