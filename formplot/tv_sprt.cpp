// TV=SPRT: the product and characteristic selection screens. PartSel keeps, while it runs, the
// product list position (listPos, 20 products a page in rows 4-23), the library's record count,
// the page of the selected-products window (five entries a page in rows 4-8 of the upper right
// window) and the number of entries written there; the selection itself (item numbers and
// SelectedProduct records, 1 ... 20) lives in the program state.
#include "formplot/tv_sprt.h"

#include <algorithm>
#include <vector>

#include "foundation/database_files.h"
#include "foundation/database_names.h"
#include "foundation/database_records.h"
#include "foundation/format.h"
#include "foundation/getinp.h"
#include "foundation/screen_kit.h"
#include "platform/keys.h"

namespace tv::formplot {
namespace {

namespace cl = code_letter;

// The keys that end the item entry of the product screen (";<=>?ABCQI@").
const std::string& ItemExitKeys() {
  // Built on the first call and kept in a static, so the returned reference stays valid for every
  // later GETINP call.
  static const std::string keys =
      CodeLetters({key::kF1, key::kF2, key::kF3, key::kF4, key::kF5, key::kF7, key::kF8, key::kF9,
                   key::kPgDn, key::kPgUp, key::kF6});
  return keys;
}

// The keys that end the option entry of the characteristic screen (";@<>A").
const std::string& CharExitKeys() {
  static const std::string keys = CodeLetters({key::kF1, key::kF6, key::kF2, key::kF4, key::kF7});
  return keys;
}

enum Step : int { kStepLibrary = 3101, kStepProduct = 3102, kStepCharacteristics = 3103 };

// A backslash pair spans its own two marks plus the blanks between them, so the text fields here
// are 16 and 8 columns wide. The list line comes to 35 columns, within the 38 that ShowProductPage
// blanks; the selected line comes to exactly the 30 that its window blanks. Widen a picture and
// the blanking must grow with it.
constexpr const char* kListPicture = "###    \\              \\    \\      \\";
constexpr const char* kSelectedPicture = "### \\              \\  \\      \\";

/// The state of one PartSel screen.
struct ProductScreen {
  Formplot& fp;
  // Record number of the last product listed, so the next page starts at listPos + 1; 0 means that
  // nothing is listed yet.
  int listPos = 0;
  int libraryCount = 0;
  // Counts the entries put in the window and gives WriteEntry its row. It has to equal
  // selectionCount before each Append, or the new entry lands on a different row from the one
  // ShowSelectedPage gives it.
  int shownCount = 0;
  int selPage = 1;
  // "T" once F1 has been pressed since the list was last at its top; F3 does nothing while it is
  // "F".
  std::string moreShown = "F";

  Screen& screen() { return fp.p.screen; }

  // Called again after kit routines and file reads, so that PartSel is the routine entered on
  // sprtTrap whenever this screen's own code goes on.
  void Enter() { fp.Enter(fp.sprtTrap, "PartSel"); }

  ProductRecord ReadProduct(int r) {
    Enter();
    ProductRecord rec;
    fp.Guarded(kStepProduct, [&] {
      ProductLibrary lib =
          ProductLibrary::Open(fp.p.files, fp.profile.DataPath, fp.studyType, fp.volumeLetter);
      rec = lib.Read(r);
      lib.Close();
    });
    return rec;
  }

  void CountLibrary() {
    Enter();
    fp.Guarded(kStepLibrary, [&] {
      ProductLibrary lib =
          ProductLibrary::Open(fp.p.files, fp.profile.DataPath, fp.studyType, fp.volumeLetter);
      // Capped at 32767 because item numbers are stored as 16-bit values in the selection.
      libraryCount = static_cast<int>(std::min<std::int64_t>(lib.RecordCount(), 32767));
      lib.Close();
    });
  }

  // The next page of the product list.
  void ShowProductPage() {
    // Counts the rows filled by this call. With 45 products the calls list 1-20, 21-40 and 41-45;
    // a fourth call finds nothing left, skips the blanking and leaves the last page standing.
    int row = 0;
    if (libraryCount > listPos)
      for (int r = 4; r <= 23; ++r) screen().PrintAt(r, 6, std::string(38, ' '));
    while (row < 20 && listPos < libraryCount) {
      ++listPos;
      ProductRecord rec = ReadProduct(listPos);
      // Free slots are listed rather than skipped, so the number at the left stays the record
      // number that the user types as the item.
      std::string part = rec.IsFreeSlot() ? "EMPTY" : rec.partNo;
      std::string id = rec.IsFreeSlot() ? "" : rec.partId;
      ++row;
      screen().PrintAt(3 + row, 6, FormatUsing(kListPicture, {double(listPos), part, id}));
    }
    if (listPos >= libraryCount) screen().PrintAt(19, 49, "ALL PRODUCTS LISTED   ");
    if (listPos > 20 && row > 0)
      for (int r = 4 + row; r <= 23; ++r) screen().PrintAt(r, 6, std::string(38, ' '));
  }

  void SelectedHeadings() {
    screen().PrintAt(2, 54, "SELECTED PRODUCTS");
    screen().PrintAt(3, 49, "No. PRODUCT           ID");
    screen().PrintAt(10, 49, "NEXT - PgDn   PREVIOUS - PgUp");
  }

  std::string SelectedText(int n) const {
    const SelectedProduct& e = fp.selection[n];
    return FormatUsing(kSelectedPicture, {double(e.productNo), e.partNo, e.partId});
  }

  // Writes entry n at the row after the entries written so far.
  void WriteEntry(int n) {
    SelectedHeadings();
    // Entry 6 arrives with shownCount 5: 5 % 5 is 0, so the window is blanked and the entry starts
    // a new page at row 4.
    if (shownCount % 5 == 0)
      for (int r = 4; r <= 8; ++r) screen().PrintAt(r, 49, std::string(30, ' '));
    screen().PrintAt(4 + shownCount % 5, 49, SelectedText(n));
    ++shownCount;
  }

  // Shows page p of the selected-products window (entries 5p - 4 ... 5p).
  void ShowSelectedPage(int p) {
    const int first = 5 * p - 4;
    // The last page may be part full: with 7 entries, page 2 runs from 6 to 7. With an empty
    // selection page 1 gives first 1 and last 0, and the window is left untouched.
    const int last = std::min(5 * p, static_cast<int>(fp.selectionCount));
    if (first > last) return;
    SelectedHeadings();
    for (int r = 4; r <= 8; ++r) screen().PrintAt(r, 49, std::string(30, ' '));
    for (int n = first; n <= last; ++n) screen().PrintAt(4 + (n - first), 49, SelectedText(n));
  }

  // Rounds up to whole pages, so 5 entries give 1 page and 6 give 2; an empty selection still
  // counts as page 1.
  int LastSelectedPage() const { return std::max(1, (fp.selectionCount + 4) / 5); }

  // Leaves shownCount and selPage alone, so a caller that stays on the product screen must go
  // through Build afterwards, which resets both.
  void BlankSelection() {
    for (SelectedProduct& e : fp.selection) e = SelectedProduct{};
    fp.items.fill(0);
    fp.selectionCount = 0;
  }

  // Adds product `item` to the selection.
  void Append(int item, const ProductRecord& rec) {
    // Entries are numbered from 1. The caller has to check for room first, since nothing here
    // tests kMaxSelection. An item entered twice takes two entries.
    const int n = ++fp.selectionCount;
    fp.items[n] = static_cast<std::int16_t>(item);
    SelectedProduct& e = fp.selection[n];
    e = SelectedProduct{};
    e.partNo = PadRight(rec.partNo, 16);
    e.partId = PadRight(rec.partId, 10);
    e.productNo = static_cast<std::int16_t>(item);
    const int chars = std::clamp<int>(rec.charCount, 0, kMaxSelectableChars);
    // One flag per characteristic, all enabled at first. The length of this string matters too:
    // CharSel takes its row count from it, and the chart run skips characteristics beyond its end.
    e.enableFlags = std::string(static_cast<std::size_t>(chars), 'Y');
    e.caption = rec.headerCaption1;
    e.studyCount = rec.studyCount;
    // Preset to blanks in 10-column slots, so a missing characteristic file, or one with fewer
    // records than charCount, leaves blank names instead of shifting the later ones.
    e.charNames = std::string(10 * kMaxSelectableChars, ' ');
    Enter();
    fp.Guarded(kStepCharacteristics, [&] {
      if (!fp.p.files.Exists(
              CharacteristicFileName(fp.profile.DataPath, fp.studyType, fp.volumeLetter, item)))
        return;
      CharacteristicFile file = CharacteristicFile::Open(fp.p.files, fp.profile.DataPath,
                                                         fp.studyType, fp.volumeLetter, item);
      const std::int64_t stored = file.RecordCount();
      for (int c = 1; c <= chars; ++c) {
        const std::string name = c <= stored ? file.Read(c).charName : std::string();
        e.charNames.replace(static_cast<std::size_t>(c - 1) * 10, 10, PadRight(name, 10));
      }
      file.Close();
    });
    // Turns the window to the page holding the new entry, even if the user had paged back: entry 6
    // gives (6 + 4) / 5 = 2. WriteEntry then writes the same row again and advances shownCount.
    selPage = (fp.selectionCount + 4) / 5;
    ShowSelectedPage(selPage);
    WriteEntry(n);
  }

  void Build() {
    SETSCR(fp.kit);
    Enter();
    // The paging state must be reset before ShowProductPage runs, because that method continues
    // from listPos and stops at libraryCount.
    listPos = 0;
    libraryCount = 0;
    shownCount = 0;
    selPage = 1;
    moreShown = "F";
    SCRNS(fp.kit, {"PRODUCT SELECTION", fp.studyType, true, fp.volumeLetter, fp.volumeLabel});
    Enter();
    screen().PrintAt(3, 5, "ITEM");
    screen().PrintAt(3, 17, "PRODUCT");
    screen().PrintAt(3, 30, "IDENTIFICATION");
    CountLibrary();
    ShowProductPage();
    screen().PrintAt(14, 49, " GENERATE BLANK CONTROL CHART");
    screen().PrintAt(16, 49, " * SELECT PRODUCTS TO CHART *");
    screen().PrintAt(17, 49, "  (up to 20 or ALL Products)");
    screen().PrintAt(21, 49, "F1 Scroll Dn   F5 Charact..s  ");
    screen().PrintAt(22, 49, "F2 Exit        F6 All Products");
    screen().PrintAt(23, 49, "F3 Scroll Up   F7 Change VOL  ");
    screen().PrintAt(24, 49, "F4 Chart       F9 Clear       ");
    // A note left by the chart run is shown once; clearing it keeps it from coming back when F7 or
    // F9 rebuilds the screen.
    if (!fp.runNote.empty()) {
      screen().PrintAt(20, 49, fp.runNote.substr(0, 30));
      fp.runNote.clear();
    }
    if (fp.selectionKey == command::kNewSelection) {
      BlankSelection();
    } else {
      ShowSelectedPage(1);
      // Page 1 is on view, but the count must cover the whole selection: with 7 entries kept, the
      // next one goes to row 4 + 7 % 5 = 6, its place on page 2.
      shownCount = fp.selectionCount;
    }
  }

  bool Confirmed() {
    std::string answer = "Y";
    Sure(fp.kit, answer);
    Enter();
    // Only a single blank counts as a refusal; any other answer, including the preset "Y",
    // confirms.
    return answer != " ";
  }

  // The item entry loop; returns the command key letter that left it.
  char ItemLoop() {
    for (;;) {
      Enter();
      screen().PrintAt(12, 55, "ENTER ITEM:");
      std::string text;
      std::string key;
      float poll = 0;
      GETINP(fp.kit, 12, 68, text, 3, ItemExitKeys(), kNumericField, key, fp.profile.DisplayType,
             kEditingFirst, poll);
      Enter();
      // A command key is handled here and whatever was typed in the field is dropped; only an
      // entry ended in another way is read as an item number.
      if (const char k = CodeLetterOf(key); k != '\0') {
        switch (k) {
          case cl::kF1:
            moreShown = "T";
            ShowProductPage();
            break;
          case cl::kF3:
            // F3 goes back to the first page, not to the previous one. The end-of-list message is
            // erased before the redraw, which prints it again if the whole library fits on one
            // page.
            if (moreShown == "T") {
              listPos = 0;
              moreShown = "F";
              screen().PrintAt(19, 49, std::string(25, ' '));
              ShowProductPage();
            }
            break;
          case cl::kPgDn:
            if (fp.selectionCount > 5 && selPage < LastSelectedPage()) {
              ++selPage;
              ShowSelectedPage(selPage);
            }
            break;
          case cl::kPgUp:
            selPage = std::max(1, selPage - 1);
            ShowSelectedPage(selPage);
            break;
          case cl::kF2:
          case cl::kF6:
          case cl::kF7:
          case cl::kF9:
            // A refusal stays in the loop with list and selection unchanged. F4 and F5 below leave
            // without asking.
            if (Confirmed()) return k;
            break;
          case cl::kF4:
          case cl::kF5:
            return k;
          default:  // F8
            break;
        }
        continue;
      }
      const int item = ToInt32(ReadNumber(text));
      // An item out of range, a free slot or a full selection is passed over without a message,
      // and the prompt simply returns.
      if (item < 1 || item > libraryCount) continue;
      ProductRecord rec = ReadProduct(item);
      if (rec.IsFreeSlot()) continue;
      if (fp.selectionCount < kMaxSelection) Append(item, rec);
    }
  }
};

}  // namespace

// The product screen and its item entry loop.
void PartSel(Formplot& fp) {
  fp.Enter(fp.sprtTrap, "PartSel");
  ProductScreen s{fp};
  for (;;) {
    s.Build();
    const char k = s.ItemLoop();
    if (k == cl::kF9) {
      // This key makes the next Build blank the selection entries and item numbers; otherwise
      // Build would keep them.
      fp.selectionKey = command::kNewSelection;
      fp.selectionCount = 0;
      continue;
    }
    if (k == cl::kF7) {
      // Item numbers are record numbers in the library of one volume, so the selection cannot be
      // carried over to another.
      s.BlankSelection();
      fp.p.screen.PrintAt(18, 49, "Enter Volume (A-J): ");
      const std::string v = AnyChar(fp.kit);
      s.Enter();
      // Only a single capital A to J is accepted; anything else, a small letter included, selects
      // volume A.
      if (v.size() == 1 && v[0] >= 'A' && v[0] <= 'J') {
        fp.volumeLetter = v;
        fp.p.screen.PrintAt(18, 69, v);
      } else {
        fp.volumeLetter = "A";
      }
      // Has to follow the choice of the letter, as Build prints the label and opens the library of
      // the new volume.
      fp.volumeLabel = VolumeLabel(fp.kit, fp.volumeLetter);
      s.Enter();
      continue;
    }
    if (k == cl::kF6) s.BlankSelection();
    // The caller learns from selectionKey which key ended the screen: F2, F4, F5 or F6, as F7 and
    // F9 are dealt with in this loop.
    fp.selectionKey = std::string(1, k);
    return;
  }
}

// The characteristic screen: walks through the selected products and edits their flags.
void CharSel(Formplot& fp) {
  fp.Enter(fp.sprtTrap, "CharSel");
  Screen& screen = fp.p.screen;
  SCRNS(fp.kit, {"CHARACTERISTIC SELECTION", fp.studyType, true, fp.volumeLetter, fp.volumeLabel});
  fp.Enter(fp.sprtTrap, "CharSel");
  screen.PrintAt(15, 49, " *SELECT CHARACTERISTICS *");
  screen.PrintAt(21, 49, "F1 Alter       F4 Report      ");
  screen.PrintAt(22, 49, "F2 Exit        F6 Next Product");
  screen.PrintAt(23, 49, "               F7 Re-Start");

  std::vector<ProductEntry> products;
  for (int n = 1; n <= fp.selectionCount; ++n)
    products.push_back({fp.selection[n].partNo, fp.selection[n].partId, fp.selection[n].productNo});
  // Kept at 1 or more even for an empty selection; the blank entry then has no flags and the
  // screen shows no characteristics.
  const int limit = std::clamp<int>(fp.selectionCount, 1, kMaxSelection);

  std::string firstFlag = "F";
  std::string wrap = "F";
  int current = 0;
  PartFlag(firstFlag, current, wrap, limit);

  for (;;) {
    fp.Enter(fp.sprtTrap, "CharSel");
    if (wrap == "F") HilitePart(fp.kit, products, current);
    fp.Enter(fp.sprtTrap, "CharSel");
    // A reference into the program state: flag changes take effect at once, and leaving with F2
    // does not undo them.
    SelectedProduct& e = fp.selection[current];
    for (int r = 6; r <= 16; ++r) screen.PrintAt(r, 9, std::string(30, ' '));
    // The row count comes from the last flag that is not blank: "YNY" ends at index 2, which gives
    // 3 rows.
    const std::size_t end = e.enableFlags.find_last_not_of(' ');
    const int chars = end == std::string::npos ? 0 : static_cast<int>(end) + 1;
    screen.PrintAt(4, 3, "Characteristic   Description  Disable (N)");
    for (int c = 1; c <= chars; ++c)
      screen.PrintAt(c + 5, 9,
                     FormatUsing("##         \\       \\        \\ \\",
                                 {double(c), e.CharName(c), e.enableFlags.substr(c - 1, 1)}));

    std::string key;
    // The option text itself is never used; the prompt repeats until one of the listed keys ends
    // it.
    for (;;) {
      screen.PrintAt(13, 55, "ENTER OPTION: ");
      std::string text;
      float poll = 0;
      GETINP(fp.kit, 13, 69, text, 1, CharExitKeys(), kTextField, key, fp.profile.DisplayType,
             kEditingFirst, poll);
      fp.Enter(fp.sprtTrap, "CharSel");
      if (CodeLetterOf(key) != '\0' && CharExitKeys().find(CodeLetterOf(key)) != std::string::npos)
        break;
    }
    const char k = CodeLetterOf(key);
    if (k == cl::kF2 || k == cl::kF4) {
      fp.selectionKey = std::string(1, k);
      return;
    }
    if (k == cl::kF1) {
      for (int c = 1; c <= chars; ++c) {
        // Each flag is asked for until it is Y or N in either case. A wrong entry is discarded and
        // the field starts again from the stored flag. With no exit keys given, the edit runs
        // through all rows in turn.
        for (;;) {
          std::string flag = e.enableFlags.substr(c - 1, 1);
          std::string ended;
          float poll = 0;
          // Column 37 is where the row picture puts the flag: it starts at column 9 and has 2 + 9
          // + 9 + 8 = 28 columns before it. Change the two together.
          GETINP(fp.kit, c + 5, 37, flag, 1, "", kTextField, ended, fp.profile.DisplayType,
                 kEditingFirst, poll);
          fp.Enter(fp.sprtTrap, "CharSel");
          flag = ToUpper(flag);
          if (flag == "Y" || flag == "N") {
            e.enableFlags[c - 1] = flag[0];
            break;
          }
        }
      }
    } else if (k == cl::kF6) {
      PartFlag(firstFlag, current, wrap, limit);
    } else if (k == cl::kF7) {
      firstFlag = "F";
      PartFlag(firstFlag, current, wrap, limit);
      for (int r = 4; r <= 7; ++r) screen.PrintAt(r, 50, std::string(25, ' '));
      // Set after PartFlag, so that the next pass is certain to call HilitePart for the product it
      // restarts with.
      wrap = "F";
    }
  }
}

}  // namespace tv::formplot
