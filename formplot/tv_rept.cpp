// TV-REPT: the chart run driver. For one characteristic it keeps the part of the
// database that the limits come from: the readings X(k, j) and statuses of the loaded subgroups
// (at most 100, the latest of the window), their count and the count of "T" subgroups, and the
// per-subgroup averages and ranges that CALCXBR fills. Files are opened for one operation each, so
// none is open while the chart is printed.
#include "formplot/tv_rept.h"

#include <algorithm>
#include <array>
#include <vector>

#include "formplot/tv_hist.h"
#include "formplot/tv_limt.h"
#include "formplot/tv_plot.h"
#include "foundation/database_files.h"
#include "foundation/database_names.h"
#include "foundation/database_records.h"
#include "foundation/screen_kit.h"
#include "foundation/study.h"
#include "platform/keys.h"

namespace tv::formplot {
namespace {

enum Step : int {
  kStepLibrary = 3301,
  kStepStudy = 3302,
  kStepCharacteristic = 3303,
  kStepSamples = 3304,
  kStepLimits = 3305,
};

/// The history of one characteristic and its result.
struct History : LoadedHistory {
  SubgroupSingles subgroupAverage{};
  SubgroupSingles subgroupRange{};
  float centerLine = 0;
  float averageRange = 0;
};

/// Whether F1 is waiting in the keyboard buffer (the key is taken out).
bool F1Waiting(Formplot& fp) { return fp.p.keyboard->Poll() == key::kF1; }

class ChartRun {
 public:
  ChartRun(Formplot& fp) : fp_(fp), factors_(BuildFactorTable()) {}

  void Enter() { fp_.Enter(fp_.reptTrap, "ChartReport"); }

  std::int64_t LibraryCount() {
    std::int64_t count = 0;
    Enter();
    fp_.Guarded(kStepLibrary, [&] {
      ProductLibrary lib =
          ProductLibrary::Open(fp_.p.files, fp_.profile.DataPath, fp_.studyType, fp_.volumeLetter);
      count = lib.RecordCount();
      lib.Close();
    });
    return count;
  }

  ProductRecord ReadProduct(int r) {
    ProductRecord rec;
    Enter();
    fp_.Guarded(kStepLibrary, [&] {
      ProductLibrary lib =
          ProductLibrary::Open(fp_.p.files, fp_.profile.DataPath, fp_.studyType, fp_.volumeLetter);
      rec = lib.Read(r);
      lib.Close();
    });
    return rec;
  }

  std::string SampleName(int r, int s) const {
    return SampleFileName(fp_.profile.DataPath, fp_.studyType, fp_.volumeLetter, r, s);
  }

  // Whether study s of product r is deleted ("DLT" at the start of its first sample). A study
  // whose file is missing is not deleted; it simply has no samples.
  bool StudyDeleted(int r, int s, int charCount) {
    bool deleted = false;
    Enter();
    fp_.Guarded(kStepStudy, [&] {
      if (!fp_.p.files.Exists(SampleName(r, s))) {
        deleted = false;
        return;
      }
      SampleFile f = SampleFile::Open(fp_.p.files, fp_.profile.DataPath, fp_.studyType,
                                      fp_.volumeLetter, r, s, charCount);
      deleted = f.IsDeleted();
      f.Close();
    });
    return deleted;
  }

  // Reads characteristic record c; false when the file has no such record.
  bool ReadCharacteristic(int r, int c, CharacteristicRecord& out) {
    bool found = false;
    Enter();
    fp_.Guarded(kStepCharacteristic, [&] {
      const std::string name =
          CharacteristicFileName(fp_.profile.DataPath, fp_.studyType, fp_.volumeLetter, r);
      found = false;
      if (!fp_.p.files.Exists(name)) return;
      CharacteristicFile f = CharacteristicFile::Open(fp_.p.files, fp_.profile.DataPath,
                                                      fp_.studyType, fp_.volumeLetter, r);
      if (c <= f.RecordCount()) {
        out = f.Read(c);
        found = true;
      }
      f.Close();
    });
    return found;
  }

  // Loads the history window of characteristic c of study s and computes its statistics.
  void LoadHistory(const ProductRecord& prod, int r, int s, int c, ChartLabels& labels,
                   History& h) {
    const int n = prod.subgroupSize;
    std::vector<WindowSample> window;
    std::int64_t N = 0;
    Enter();
    fp_.Guarded(kStepSamples, [&] {
      window.clear();
      labels(8) = labels(9) = labels(10) = std::string(10, ' ');
      N = 0;
      if (!fp_.p.files.Exists(SampleName(r, s))) return;
      SampleFile f = SampleFile::Open(fp_.p.files, fp_.profile.DataPath, fp_.studyType,
                                      fp_.volumeLetter, r, s, prod.charCount);
      const SampleHeader header = f.ReadHeader();
      labels(8) = header.headerValue1;
      labels(9) = header.headerValue2;
      labels(10) = header.headerValue3;
      N = f.RecordCount() - 1;
      const std::int64_t first = WindowStart(N, prod.historyWindow);
      for (std::int64_t k = first; k <= N; ++k) {
        const SampleRecord sample = f.ReadSample(k);
        WindowSample w;
        if (c <= static_cast<int>(sample.blocks.size())) {
          const CharBlock& b = sample.blocks[static_cast<std::size_t>(c - 1)];
          w.flag = b.charFlag;
          for (int j = 0; j < 6; ++j) w.reading[j] = b.reading[j];
        }
        w.sample = k;
        window.push_back(w);
      }
      f.Close();
    });
    if (N < 1) {
      h.noHistory = true;
      return;
    }
    static_cast<LoadedHistory&>(h) = HistoryOf(window, prod.exclusionSwitch);
    if (h.noHistory) return;
    fp_.Enter(fp_.limtTrap, "CALCXBR");
    fp_.Guarded(kStepLimits, [&] {
      CALCXBR(h.subgroupAverage, h.subgroupRange, h.X, h.subgroupCount,
              static_cast<std::int16_t>(n), h.countT, h.status, h.centerLine, h.averageRange,
              &fp_.err);
    });
  }

  // The chart of one characteristic: limits, labels, the form.
  void ProduceChart(const ProductRecord& prod, const CharacteristicRecord& ch, ChartLabels& labels,
                    const History& h) {
    LimitSet ls;
    ls.lcl = ch.storedLcl;
    ls.ucl = ch.storedUcl;
    ls.rangeUcl = ch.storedRangeUcl;
    ls.rangeLcl = 0;
    ls.centerLine = h.centerLine;
    ls.averageRange = h.averageRange;
    ls.specNominal = ch.specNominal;
    ls.specUpper = ch.specUpper;
    ls.specLower = ch.specLower;
    ls.intDigits = ch.intDigits;
    ls.decimals = ch.decimals;
    labels(1) = prod.partNo;
    labels(2) = prod.partId;
    labels(3) = ch.charName;
    labels(4) = ch.units;
    labels(5) = prod.headerCaption1;
    labels(6) = prod.headerCaption2;
    labels(7) = prod.headerCaption3;
    fp_.Enter(fp_.limtTrap, "CntlLimit");
    fp_.Guarded(kStepLimits, [&] {
      LimitSet work = ls;
      CntlLimit(work, factors_, prod.subgroupSize, fp_.studyType, &fp_.err);
      ls = work;
    });
    COMMUN(fp_, ls, labels, prod.subgroupSize);
    Enter();
  }

  void Note(const char* text) {
    fp_.runNote = text;
    fp_.p.screen.PrintAt(22, 49, std::string(30, ' '));
    fp_.p.screen.PrintAt(22, 49, text);
  }

  // Charts every enabled characteristic of product r.
  void Product(const ProductRecord& prod, int r, int studyCount, const std::string* enableFlags) {
    if (prod.recordType != fp_.studyType) return;
    int s = studyCount;
    while (s > 0 && StudyDeleted(r, s, prod.charCount)) --s;
    if (s <= 0) return;
    const bool chartable = IsChartableSubgroupSize(prod.subgroupSize);
    const int chars = std::min<int>(prod.charCount, kMaxSelectableChars);
    for (int c = 1; c <= chars; ++c) {
      if (enableFlags != nullptr &&
          (c > static_cast<int>(enableFlags->size()) || (*enableFlags)[c - 1] != 'Y'))
        continue;
      if (!chartable) {
        Note(kNoteSubgroupSize);
        continue;
      }
      CharacteristicRecord ch;
      if (!ReadCharacteristic(r, c, ch)) continue;
      // The bound every program applies; a negative count stays the picture's error 5.
      if (ch.intDigits > kMaxIntDigits || ch.decimals > kMaxDecimals) {
        Note(kNoteFormat);
        continue;
      }
      ChartLabels labels;
      History h;
      LoadHistory(prod, r, s, c, labels, h);
      Enter();
      if (h.cut) Note(kNoteHistoryCut);
      if (!h.noHistory || ch.HasStoredLimits()) {
        if (h.noHistory) h.centerLine = h.averageRange = 0;
        ProduceChart(prod, ch, labels, h);
        if (!fp_.runNote.empty()) {
          fp_.p.screen.PrintAt(22, 49, std::string(30, ' '));
          fp_.p.screen.PrintAt(22, 49, fp_.runNote);
        }
      }
    }
  }

 private:
  Formplot& fp_;
  FactorTable factors_;
};

}  // namespace

// The chart run over the selection or over every product of the volume.
void ChartReport(Formplot& fp, Selection& selection, std::int16_t& selectionCount,
                 const std::string& allProducts) {
  fp.Enter(fp.reptTrap, "ChartReport");
  ChartRun run(fp);
  CLR(fp.kit, fp.profile.TextFg, fp.profile.TextBg);
  run.Enter();
  const bool all = allProducts == "ALL";
  if (all)
    selectionCount = static_cast<std::int16_t>(std::min<std::int64_t>(run.LibraryCount(), 32767));
  if (F1Waiting(fp)) selectionCount = 0;
  const int count = all ? selectionCount : std::min<int>(selectionCount, kMaxSelection);
  for (int i = 1; i <= count; ++i) {
    if (F1Waiting(fp)) break;
    const int r = all ? i : selection[i].productNo;
    if (r < 1) continue;
    const ProductRecord prod = run.ReadProduct(r);
    run.Product(prod, r, all ? prod.studyCount : selection[i].studyCount,
                all ? nullptr : &selection[i].enableFlags);
    run.Enter();
  }
}

}  // namespace tv::formplot
