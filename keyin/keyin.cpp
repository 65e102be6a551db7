// The data-entry screen: the study heading, the form of one sample (date, time, comment, one line
// of reading fields per characteristic), the last samples of the study below it, and the prompts
// of exclusion and correction.
//
//   row 1        frame, study type, program name, date
//   rows 2-3     product and study; date, time and comment of the sample typed (or, for a
//                capability study, its study heading, read-only)
//   rows 4-13    the form: characteristic number, name, flag and reading fields; a format too
//                wide for six fields on a row gives the characteristic two rows, and the form
//                scrolls to keep the field typed in view
//   row 14       frame line with the characteristic the history shows
//   rows 15-21   the last samples (PgUp/PgDn scroll, F6 the next characteristic)
//   row 22       frame line; after a save, the signals the new subgroup completes
//   row 23       messages and the result of the sample saved
//   row 24       the keys
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "chartsum/chartsum.h"
#include "foundation/audit.h"
#include "foundation/database_records.h"
#include "foundation/errors.h"
#include "foundation/format.h"
#include "foundation/getinp.h"
#include "foundation/pc_chars.h"
#include "foundation/screen_kit.h"
#include "foundation/shared_state.h"
#include "keyin/keyin.h"
#include "platform/keyboard.h"
#include "platform/keys.h"

namespace tv::keyin {
namespace {

constexpr StateFieldSet kKeyinStateFields{StateField::kVolumeLetter, StateField::kProductNo,
                                          StateField::kStudyNo, StateField::kStudyType};

constexpr int kFormTop = 4, kFormRows = 10;
constexpr int kHistoryTop = 15, kHistoryRows = 7;
constexpr int kMessageRow = 23, kKeysRow = 24;
constexpr int kReadingColumn = 23;
constexpr int kReadingRoom = 79 - kReadingColumn;  // columns 23 to 78, one gap after each field

struct Leave {};  // F2: hand the state on

/// A value rounded to d decimals, halves away from zero, on the shortest decimal text of the single
/// (the digits that were typed into the characteristic record).
float RoundedTo(float x, int d) {
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed);
  if (ec != std::errc()) return x;
  float v = x;
  ParseReading(std::string_view(text, static_cast<std::size_t>(end - text)), 40, d, v);
  return v;
}

/// The limits a reading is compared with, derived as the capability analysis derives its counting
/// limits: nominal + tolerance and nominal - tolerance (or the one-sided limit), each rounded to
/// the characteristic's decimals.
struct Specification {
  bool hasUpper = false, hasLower = false;
  float upper = 0, lower = 0;
};

Specification SpecificationOf(const CharacteristicRecord& c) {
  Specification s;
  const int d = c.decimals;
  s.hasUpper = !IsNoValue(c.specUpper);
  s.hasLower = !IsNoValue(c.specLower);
  if (!IsNoValue(c.specNominal)) {
    const float nominal = RoundedTo(c.specNominal, d);
    if (s.hasUpper) s.upper = RoundedTo(nominal + RoundedTo(c.specUpper, d), d);
    if (s.hasLower) s.lower = RoundedTo(nominal - RoundedTo(c.specLower, d), d);
  } else {
    if (s.hasUpper) s.upper = RoundedTo(c.specUpper, d);
    if (s.hasLower) s.lower = RoundedTo(c.specLower, d);
  }
  return s;
}

/// One characteristic's part of the form.
struct CharForm {
  CharacteristicRecord rec;
  Specification spec;
  int width = 0;      ///< of one reading field
  int perLine = 6;    ///< reading fields on one form line
  int firstLine = 0;  ///< its first form line
  bool skipped = false;
  std::vector<std::string> texts;
  std::vector<float> values;
};

struct Keyin {
  Platform& p;
  std::string name;
  SharedState st;
  Profile profile;
  TrapSlot traps;
  Kit kit;
  StudyAddress address;
  StudyProfile prof;
  int n = 1;  ///< readings per sample and characteristic
  bool control = true;
  std::int64_t samples = 0;
  StudyRecord studyRecord;
  std::vector<CharForm> chars;
  int formLines = 0, formOffset = 0;
  // The sample being typed.
  std::string date, time, comment;
  bool typing = false;  ///< something of the sample has been typed
  // History.
  int histChar = 1;
  std::int64_t histEnd = 0;  ///< the newest sample shown (0: the study's last)

  explicit Keyin(Platform& platform) : p(platform), kit{platform, profile, &traps, {}, nullptr} {}

  Screen& s() { return p.screen; }
  bool colour() const { return profile.colour(); }
  std::string Hub() const { return st.studyType == "MVG" ? "MOVEHUB" : "CHARTHUB"; }
};

std::string Pad(std::string t, std::size_t w) {
  t.resize(w, ' ');
  return t;
}

/// An accepted reading as the form shows it: right-aligned in its field, so the mark after the
/// field stands beside the number.
std::string RightAligned(const std::string& t, int width) {
  const std::size_t w = static_cast<std::size_t>(width);
  return t.size() >= w ? t.substr(0, w) : std::string(w - t.size(), ' ') + t;
}

void Message(Keyin& k, const std::string& text) {
  k.s().PrintAt(kMessageRow, 2, Pad(text.substr(0, 78), 78));
}

void Frame(Keyin& k) {
  Screen& s = k.s();
  if (k.colour()) s.SetColour(k.profile.TextFg, k.profile.TextBg);
  s.Clear();
  if (k.colour()) s.SetColour(k.profile.FrameFg, k.profile.FrameBg);
  const std::string line(78, static_cast<char>(pc::kHorizontal));
  s.PrintAt(1, 1,
            std::string(1, static_cast<char>(pc::kTopLeft)) + line +
                std::string(1, static_cast<char>(pc::kTopRight)));
  for (int row = 2; row <= 24; ++row) {
    s.PrintAt(row, 1, std::string(1, static_cast<char>(pc::kVertical)));
    s.PrintAt(row, 80, std::string(1, static_cast<char>(pc::kVertical)));
  }
  for (int row : {14, 22})
    s.PrintAt(row, 1,
              std::string(1, static_cast<char>(pc::kTeeRight)) + line +
                  std::string(1, static_cast<char>(pc::kTeeLeft)));
  s.PrintAt(25, 1,
            std::string(1, static_cast<char>(pc::kBottomLeft)) + line +
                std::string(1, static_cast<char>(pc::kBottomRight)));
  s.PrintAt(1, 2, k.st.studyType);
  const std::string title = " " + k.name + " - DATA ENTRY ";
  s.PrintAt(1, CentredColumn(40, title.size()), title);
  s.PrintAt(1, 57, "VOL: " + k.st.volumeLetter);
  s.PrintAt(1, 67, DateText(k.p.clock->Now()));
  if (k.colour()) s.SetColour(k.profile.TextFg, k.profile.TextBg);
}

void FrameTitle(Keyin& k, int row, const std::string& title) {
  Screen& s = k.s();
  if (k.colour()) s.SetColour(k.profile.FrameFg, k.profile.FrameBg);
  s.PrintAt(row, 2, std::string(78, static_cast<char>(pc::kHorizontal)));
  s.PrintAt(row, 4, " " + title + " ");
  if (k.colour()) s.SetColour(k.profile.TextFg, k.profile.TextBg);
}

// ---- refusals -----------------------------------------------------------------------------------

/// A refusal: the reason in the middle of the screen; Enter or F2 hands the state on.
[[noreturn]] void Refuse(Keyin& k, const std::vector<std::string>& lines) {
  Frame(k);
  int row = 6;
  for (const std::string& line : lines) k.s().PrintAt(row++, 6, line);
  k.s().PrintAt(row + 1, 6, "<Enter> OR <F2> RETURNS TO " + k.Hub());
  for (;;) {
    const std::string key = WaitKey(*k.p.keyboard);
    if (key == key::kEnter || key == key::kF2) break;
  }
  throw Leave{};
}

std::vector<std::string> ProfileLines(ProfileRefusal r, const Keyin& k) {
  switch (r) {
    case ProfileRefusal::kNone:
      return {};
    case ProfileRefusal::kNoLibrary:
      return {"THE PRODUCT LIBRARY OF THE VOLUME DOES NOT EXIST."};
    case ProfileRefusal::kProductPastEnd:
    case ProfileRefusal::kFreeSlot:
      return {"PRODUCT " + std::to_string(k.st.productNo) + " IS NOT IN THE PRODUCT LIBRARY."};
    case ProfileRefusal::kBadCharCount:
    case ProfileRefusal::kBadSubgroupSize:
      return {"THE PRODUCT RECORD HAS NO VALID NUMBER OF", "CHARACTERISTICS OR SAMPLE SIZE."};
    case ProfileRefusal::kCharCountDiffers:
    case ProfileRefusal::kSubgroupSizeDiffers:
      return {"THE PROGRAM WAS HANDED A STATE THAT DOES NOT FIT",
              "THE PRODUCT IN THE LIBRARY (CHARACTERISTICS " + std::to_string(k.st.charCount) +
                  " / " + std::to_string(k.prof.charCount) + ", SAMPLE SIZE " +
                  std::to_string(k.st.subgroupSize) + " / " + std::to_string(k.prof.subgroupSize) +
                  ").",
              "NO SAMPLE CAN BE ENTERED."};
  }
  return {};
}

std::vector<std::string> SampleLines(SampleRefusal r, bool control) {
  switch (r) {
    case SampleRefusal::kNone:
      return {};
    case SampleRefusal::kNoHeader:
      return {"THE STUDY'S SAMPLE FILE HAS NO HEADER RECORD:", "IT CANNOT TAKE SAMPLES."};
    case SampleRefusal::kNoStudyRecord:
      return {control ? "THE STUDY'S SAMPLE FILE HAS NO HEADER RECORD:"
                      : "THE STUDY HAS NO STUDY RECORD:",
              "IT CANNOT TAKE SAMPLES."};
    case SampleRefusal::kDeleted:
      return {"THE STUDY IS DELETED:", "IT CANNOT TAKE SAMPLES."};
    case SampleRefusal::kFull:
      return {"THE STUDY IS FULL (32767 SAMPLES AT MOST):", "IT CANNOT TAKE MORE."};
  }
  return {};
}

std::vector<std::string> LockLines(const SystemError& e) {
  if (e.number() == err::kFileLocked)
    return {"THE STUDY IS IN USE BY ANOTHER PROGRAM.", "TRY AGAIN WHEN IT HAS FINISHED."};
  if (e.number() == err::kLockingUnavailable)
    return {"THE DATABASE'S DISK HAS NO FILE LOCKS:", "SAMPLES CANNOT BE ENTERED SAFELY HERE."};
  if (e.number() == err::kPermissionDenied || e.number() == err::kPathFileAccess)
    return {"THE DATABASE CAN ONLY BE READ HERE:", "NO SAMPLE CAN BE ENTERED."};
  return {"THE STUDY CANNOT BE OPENED: " + std::string(e.what()).substr(0, 40)};
}

// ---- loading ------------------------------------------------------------------------------------

int FieldWidth(const CharacteristicRecord& c) {
  return 1 + std::max<int>(c.intDigits, 1) + (c.decimals > 0 ? 1 + c.decimals : 0);
}

void Load(Keyin& k) {
  Study study(k.p.files, k.address);
  const ProfileRefusal pr = study.LoadProfile(k.prof);
  if (pr != ProfileRefusal::kNone) Refuse(k, ProfileLines(pr, k));
  const ProfileRefusal fit = CheckStateProfile(k.st, k.prof);
  if (fit != ProfileRefusal::kNone) Refuse(k, ProfileLines(fit, k));
  for (const CharacteristicRecord& c : k.prof.chars)
    if (!FormatWithinBounds(c))
      Refuse(k, {"CHARACTERISTIC " + Trim(c.charName) + " HAS A DISPLAY FORMAT",
                 "BEYOND " + std::to_string(kMaxIntDigits) + " DIGITS AND " +
                     std::to_string(kMaxDecimals) + " DECIMALS."});
  k.control = k.address.control();
  k.n = k.control ? k.prof.subgroupSize : 1;
  const StudyFacts facts = study.Facts(k.prof.charCount);
  if (facts.refusal == SampleRefusal::kFull)
    Refuse(k, {"THE STUDY IS FULL: IT HOLDS " + std::to_string(facts.samples) + " SAMPLES,",
               "AND 32767 IS THE MOST A STUDY TAKES."});
  if (facts.refusal != SampleRefusal::kNone) Refuse(k, SampleLines(facts.refusal, k.control));
  k.samples = facts.samples;
  k.studyRecord = facts.studyRecord;
  // The study's lock: held by another program now, or refused by the disk.
  try {
    SampleAppender probe(k.p.files, k.address, k.prof.charCount, k.n);
    probe.Begin(false);
    probe.End();
  } catch (const SystemError& e) {
    Refuse(k, LockLines(e));
  }
  k.chars.clear();
  int line = 0;
  for (const CharacteristicRecord& c : k.prof.chars) {
    CharForm f;
    f.rec = c;
    f.spec = SpecificationOf(c);
    f.width = FieldWidth(c);
    f.perLine = std::min(k.n, std::max(1, kReadingRoom / (f.width + 1)));
    f.firstLine = line;
    line += (k.n + f.perLine - 1) / f.perLine;
    k.chars.push_back(std::move(f));
  }
  k.formLines = line;
}

// ---- the form -----------------------------------------------------------------------------------

bool OutsideSpec(const CharForm& f, float v) {
  return (f.spec.hasUpper && v > f.spec.upper) || (f.spec.hasLower && v < f.spec.lower);
}

/// The screen row of form line `line`, or 0 when it is scrolled out of view.
int LineRow(const Keyin& k, int line) {
  const int r = line - k.formOffset;
  return r >= 0 && r < kFormRows ? kFormTop + r : 0;
}

void FieldPlace(const Keyin& k, int c, int j, int& row, int& col) {
  const CharForm& f = k.chars[static_cast<std::size_t>(c - 1)];
  row = LineRow(k, f.firstLine + (j - 1) / f.perLine);
  col = kReadingColumn + ((j - 1) % f.perLine) * (f.width + 1);
}

void DrawForm(Keyin& k) {
  Screen& s = k.s();
  for (int r = 0; r < kFormRows; ++r) s.PrintAt(kFormTop + r, 2, std::string(78, ' '));
  for (int c = 1; c <= static_cast<int>(k.chars.size()); ++c) {
    const CharForm& f = k.chars[static_cast<std::size_t>(c - 1)];
    const int row = LineRow(k, f.firstLine);
    if (row != 0) {
      s.PrintAt(row, 2, FormatUsing("##", {static_cast<double>(c)}));
      s.PrintAt(row, 5, Pad(f.rec.charName, 15));
      s.PrintAt(row, 21, f.skipped ? "S" : "T");
    }
    for (int j = 1; j <= k.n; ++j) {
      int fr = 0, fc = 0;
      FieldPlace(k, c, j, fr, fc);
      if (fr == 0) continue;
      const std::string& t = f.texts[static_cast<std::size_t>(j - 1)];
      s.PrintAt(fr, fc,
                f.skipped   ? std::string(static_cast<std::size_t>(f.width), ' ')
                : t.empty() ? FCST(t, f.width)
                            : RightAligned(t, f.width));
      const float v = f.values[static_cast<std::size_t>(j - 1)];
      s.PrintAt(fr, fc + f.width, !f.skipped && !t.empty() && OutsideSpec(f, v) ? "!" : " ");
    }
  }
  if (k.formOffset > 0) s.PrintAt(kFormTop, 79, "\x18");
  if (k.formOffset + kFormRows < k.formLines) s.PrintAt(kFormTop + kFormRows - 1, 79, "\x19");
}

void DrawHeading(Keyin& k) {
  Screen& s = k.s();
  s.PrintAt(2, 2, Pad("PART NO.: " + k.prof.product.partNo + "  ID: " + k.prof.product.partId, 44));
  s.PrintAt(2, 47,
            FormatUsing("STUDY NO. : #####  SAMPLES: #####",
                        {static_cast<double>(k.st.studyNo), static_cast<double>(k.samples)}));
  if (k.control) {
    s.PrintAt(3, 2,
              "DATE: " + FCST(k.date, 10) + "  TIME: " + FCST(k.time, 5) +
                  "  COMMENT: " + FCST(k.comment, 20));
    s.PrintAt(3, 63, FormatUsing("SAMPLE NO. #####", {static_cast<double>(k.samples + 1)}));
  } else {
    s.PrintAt(3, 2,
              "STUDY: " + k.studyRecord.studyDate + "  " + k.studyRecord.studyTime + "  " +
                  k.studyRecord.studyComment);
    s.PrintAt(3, 63, FormatUsing("SAMPLE NO. #####", {static_cast<double>(k.samples + 1)}));
  }
}

/// A number with a fixed count of decimals (0.012, not .012; 25.000, not 25).
std::string Decimal(float v, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 7), static_cast<double>(v));
  return text;
}

/// A stored reading as the history and the correction show it: in the characteristic's format,
/// right-aligned in the width of its field so that the columns line up.
std::string ReadingShown(float v, const CharForm& f) {
  return RightAligned(IsNoValue(v) ? std::string("-") : Decimal(v, f.rec.decimals), f.width);
}

void DrawHistory(Keyin& k) {
  Screen& s = k.s();
  const CharForm& f = k.chars[static_cast<std::size_t>(k.histChar - 1)];
  FrameTitle(k, 14,
             "LAST SAMPLES: CHAR. " + std::to_string(k.histChar) + " " + Trim(f.rec.charName) +
                 "   <PgUp> <PgDn> <F6> NEXT CHAR.");
  for (int r = 0; r < kHistoryRows; ++r) s.PrintAt(kHistoryTop + r, 2, std::string(78, ' '));
  const std::int64_t last = k.histEnd > 0 ? std::min(k.histEnd, k.samples) : k.samples;
  const std::int64_t first = std::max<std::int64_t>(1, last - kHistoryRows + 1);
  if (last < 1) {
    s.PrintAt(kHistoryTop, 3, "THE STUDY HAS NO SAMPLES YET.");
    return;
  }
  Study study(k.p.files, k.address);
  const std::vector<SampleRecord> rows = study.ReadSamples(k.prof.charCount, first, last);
  int row = kHistoryTop;
  std::int64_t no = first;
  for (const SampleRecord& r : rows) {
    const CharBlock& b = r.blocks[static_cast<std::size_t>(k.histChar - 1)];
    std::string line = FormatUsing("#####", {static_cast<double>(no)});
    if (k.control) line += " " + Pad(r.sampleDate, 10) + " " + Pad(r.sampleTime, 5);
    line += " " + std::string(1, b.charFlag);
    for (int j = 0; j < k.n; ++j)
      line += " " + ReadingShown(b.reading[static_cast<std::size_t>(j)], f);
    if (k.control) line += "  " + Trim(r.sampleComment);
    s.PrintAt(row++, 2, Pad(line.substr(0, 78), 78));
    ++no;
  }
}

void DrawKeys(Keyin& k, const std::string& keys) { k.s().PrintAt(kKeysRow, 2, Pad(keys, 78)); }

const std::string kFormKeys =
    "<Enter>NEXT <Up>BACK <F9>SKIP <Esc>DISCARD <F5>EXCLUDE <F7>CORRECT <F2>EXIT";

void DrawAll(Keyin& k) {
  Frame(k);
  DrawHeading(k);
  DrawForm(k);
  DrawHistory(k);
  DrawKeys(k, kFormKeys);
}

void ClearSample(Keyin& k) {
  const DateTime now = k.p.clock->Now();
  k.date = DateText(now);
  k.time = TimeText(now).substr(0, 5);
  k.comment.clear();
  for (CharForm& f : k.chars) {
    f.skipped = false;
    f.texts.assign(static_cast<std::size_t>(k.n), "");
    f.values.assign(static_cast<std::size_t>(k.n), 0.0f);
  }
  k.typing = false;
}

/// Asks "Are You Sure Y/N?" on the message row; true on Y.
bool AskSure(Keyin& k, const std::string& what) {
  Message(k, what + " Are You Sure Y/N?");
  for (;;) {
    const std::string key = AnyChar(k.kit);
    if (key == "Y") {
      Message(k, "");
      return true;
    }
    if (key == "N") {
      Message(k, "");
      return false;
    }
  }
}

/// One field typed with the field editor (a character field: the programs check the text).
std::string Field(Keyin& k, int row, int col, std::string text, int width, const std::string& exits,
                  std::string& key) {
  float poll = 0;
  GETINP(k.kit, row, col, text, width, exits, kTextField, key, k.profile.DisplayType, kExitKeyFirst,
         poll);
  return Trim(text);
}

std::string FaultText(ReadingFault f, const CharForm& c) {
  switch (f) {
    case ReadingFault::kNone:
      return "";
    case ReadingFault::kEmpty:
      return "TYPE A READING, OR <F9> ON THE FIRST FIELD TO SKIP THE CHARACTERISTIC.";
    case ReadingFault::kNotANumber:
      return "NOT A NUMBER: DIGITS, ONE POINT AND A SIGN ONLY.";
    case ReadingFault::kTooManyDigits:
      return "AT MOST " + std::to_string(c.rec.intDigits) + " DIGITS BEFORE THE POINT.";
  }
  return "";
}

// ---- saving -------------------------------------------------------------------------------------

struct Subgroup {
  float average = 0, range = 0;
};

Subgroup StatsOf(const std::vector<float>& v) {
  Subgroup g;
  float sum = 0, lo = v.front(), hi = v.front();
  for (float x : v) {
    sum += x;
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
  g.average = sum / static_cast<float>(v.size());
  g.range = hi - lo;
  return g;
}

/// The signals the subgroup just saved (sample `number`) completes, as the control chart finds
/// them: each characteristic's chart loaded as CHARTSUM loads it (its stored limits, else the
/// limits of the product's window), the rules of the platform settings. "" when there are none.
std::string SignalsOf(Keyin& k, std::int64_t number) {
  const chartsum::RuleSet rules = chartsum::ParseRules(k.p.settings.Get(Setting::kChartRules));
  std::vector<int> charNos;
  for (std::size_t c = 0; c < k.chars.size(); ++c)
    if (!k.chars[c].skipped) charNos.push_back(static_cast<int>(c + 1));
  std::vector<chartsum::ChartData> charts;
  try {
    charts = chartsum::LoadCharts(k.p.files, k.st, rules, charNos);
  } catch (const SystemError&) {
    return "";  // the sample is saved; a chart that cannot be read now shows no signal
  }
  std::string text;
  for (std::size_t i = 0; i < charts.size(); ++i) {
    const chartsum::ChartData& chart = charts[i];
    for (const chartsum::Signal& sg : chart.signals) {
      if (sg.sample != number) continue;
      const std::string line = chartsum::SignalLine(sg, chart.individuals);
      // "SUBGROUP ##### X RULE #" without the subgroup, which is the one just saved.
      text += (text.empty() ? "SIGNAL: " : ", ") +
              (k.chars.size() > 1 ? std::to_string(charNos[i]) + ":" : std::string()) +
              line.substr(15);
    }
  }
  return text;
}

/// Appends the sample typed: the study's lock, the companion records, the record, the sync, the
/// ADD line. A refused lock keeps the sample on the form; F10 tries again.
bool Save(Keyin& k) {
  SampleRecord rec;
  rec.sampleDate = k.date;
  rec.sampleTime = k.time;
  rec.sampleComment = k.comment;
  for (const CharForm& f : k.chars)
    rec.blocks.push_back(f.skipped ? CharBlock::Skipped() : CharBlock::Taken(f.values));
  for (;;) {
    try {
      SampleAppender app(k.p.files, k.address, k.prof.charCount, k.n);
      const SampleRefusal r = app.Begin(k.control);
      if (r != SampleRefusal::kNone) {
        app.End();
        Message(k, SampleLines(r, k.control).front() + " " + SampleLines(r, k.control).back());
        return false;
      }
      if (k.control) app.FillMissingCompanions();
      app.Append(rec);
      app.Flush();
      if (k.control) app.FillMissingCompanions();
      app.Sync();
      const std::int64_t number = app.in_file();
      app.End();
      AuditEntry e = AuditEntryFor(k.address, k.p.clock->Now(), "ADD");
      e.sample = number;
      AppendAudit(k.p.files, k.address.dataPath, k.address.studyType, e);
      k.samples = number;
      std::string result = FormatUsing("SAMPLE ##### SAVED.", {static_cast<double>(number)});
      // Individuals and moving ranges: the first reading of each sample, against the sample before.
      const bool moving = k.st.studyType == "MVG" || k.n == 1;
      std::vector<SampleRecord> before;
      if (moving && number > 1)
        before = Study(k.p.files, k.address).ReadSamples(k.prof.charCount, number - 1, number - 1);
      for (std::size_t c = 0; c < k.chars.size(); ++c) {
        if (k.chars[c].skipped) continue;
        const Subgroup g = StatsOf(k.chars[c].values);
        // As the chart form prints them: the average one decimal more than the readings.
        const int d = k.chars[c].rec.decimals;
        if (moving) {
          const float i = k.chars[c].values.front();
          result += " " + std::to_string(c + 1) + ":I" + Decimal(RoundedTo(i, d), d);
          if (!before.empty() && before.front().blocks[c].charFlag == 'T')
            result += " MR" +
                      Decimal(RoundedTo(std::fabs(i - before.front().blocks[c].reading[0]), d), d);
        } else {
          result += " " + std::to_string(c + 1) + ":X" +
                    Decimal(RoundedTo(g.average, d + 1), d + 1) + " R" +
                    Decimal(RoundedTo(g.range, d), d);
        }
      }
      const std::string signals = SignalsOf(k, number);
      ClearSample(k);
      k.histEnd = 0;
      DrawAll(k);
      if (!signals.empty()) FrameTitle(k, 22, signals.substr(0, 74));
      Message(k, result);
      return true;
    } catch (const SystemError& e) {
      Message(k, LockLines(e).front() + " <F10> TRIES AGAIN, OTHER KEYS BACK TO THE FORM.");
      const std::string key = WaitKey(*k.p.keyboard);
      Message(k, "");
      if (key != key::kF10) return false;
    }
  }
}

// ---- exclusion and correction -------------------------------------------------------------------

/// Asks a sample number on the message row; 0 when left with Esc or an empty answer.
std::int64_t AskSample(Keyin& k, const std::string& prompt) {
  Message(k, prompt);
  std::string key;
  const std::string t = Field(k, kMessageRow, 3 + static_cast<int>(prompt.size()), "", 5, "", key);
  if (key != key::kEnter) return 0;
  float v = 0;
  if (ParseReading(t, 5, 0, v) != ReadingFault::kNone || v < 1 || v > static_cast<float>(k.samples))
    return 0;
  return static_cast<std::int64_t>(v);
}

std::string ReadRecord(Keyin& k, std::int64_t no) {
  Study study(k.p.files, k.address);
  const std::vector<std::string> r = study.ReadSampleRecords(k.prof.charCount, no, no);
  return r.empty() ? std::string() : r.front();
}

void ShowOutcome(Keyin& k, ChangeOutcome o, const std::string& done) {
  switch (o) {
    case ChangeOutcome::kDone:
      Message(k, done);
      break;
    case ChangeOutcome::kChanged:
      Message(k, "CHANGED BY ANOTHER PROGRAM: NOTHING WAS WRITTEN.");
      break;
    case ChangeOutcome::kNotToggled:
      Message(k, "ONLY \"T\" AND \"F\" BLOCKS ARE EXCLUDED OR INCLUDED.");
      break;
    case ChangeOutcome::kMissing:
      Message(k, "THE SAMPLE IS NOT IN THE STUDY.");
      break;
  }
}

// Makes a change of sample no under the study's lock; a refused lock offers F10 to try again, and
// any other key leaves the change unmade. Then the history shows the sample and row 24 the outcome.
template <typename Change>
void ChangeUnderLock(Keyin& k, std::int64_t no, Change change, const std::string& done) {
  ChangeOutcome o = ChangeOutcome::kMissing;
  for (;;) {
    try {
      o = change();
      break;
    } catch (const SystemError& e) {
      Message(k, LockLines(e).front() + " <F10> TRIES AGAIN.");
      if (WaitKey(*k.p.keyboard) != key::kF10) return Message(k, "");
    }
  }
  k.histEnd = no + kHistoryRows / 2;
  DrawHistory(k);
  DrawKeys(k, kFormKeys);
  ShowOutcome(k, o, done);
}

void Exclusion(Keyin& k) {
  DrawKeys(k, "EXCLUDE OR INCLUDE A BLOCK:  <Esc> BACK TO THE FORM");
  const std::int64_t no = AskSample(k, "SAMPLE NO.:");
  if (no == 0) return;
  const std::string seen = ReadRecord(k, no);
  const SampleRecord rec = DecodeSampleRecord(seen, k.address.layout(), k.prof.charCount);
  std::string flags;
  for (const CharBlock& b : rec.blocks) flags += b.charFlag;
  const std::string prompt =
      "SAMPLE " + std::to_string(no) + " FLAGS " + flags + "  CHAR. NO. (0 ALL):";
  Message(k, prompt);
  std::string key;
  const std::string ct = Field(k, kMessageRow, 3 + static_cast<int>(prompt.size()), "", 2, "", key);
  float cv = 0;
  if (key != key::kEnter || ParseReading(ct, 2, 0, cv) != ReadingFault::kNone || cv < 0 ||
      cv > static_cast<float>(k.prof.charCount))
    return Message(k, "");
  const int c = static_cast<int>(cv);
  const char flag =
      c == 0 ? rec.blocks.front().charFlag : rec.blocks[static_cast<std::size_t>(c - 1)].charFlag;
  const bool exclude = flag != 'F';
  Message(k, std::string(exclude ? "EXCLUDE" : "INCLUDE") + " - REASON:");
  const std::string reason = Field(k, kMessageRow, 20, "", 40, "", key);
  if (key != key::kEnter) return Message(k, "");
  ChangeUnderLock(
      k, no,
      [&] {
        return ToggleExclusion(k.p.files, k.address, k.prof.charCount, k.n, no, c, seen, exclude,
                               reason, k.p.clock->Now());
      },
      "SAMPLE " + std::to_string(no) + (exclude ? " EXCLUDED." : " INCLUDED."));
}

void Correct(Keyin& k) {
  DrawKeys(k, "CORRECT ONE FIELD OF A SAMPLE:  <Esc> BACK TO THE FORM");
  const std::int64_t no = AskSample(k, "SAMPLE NO.:");
  if (no == 0) return;
  const std::string seen = ReadRecord(k, no);
  const SampleRecord rec = DecodeSampleRecord(seen, k.address.layout(), k.prof.charCount);
  const std::string prompt =
      k.control ? "SAMPLE " + std::to_string(no) + ": D DATE, T TIME, C COMMENT OR CHAR. NO.:"
                : "SAMPLE " + std::to_string(no) + ": CHAR. NO.:";
  Message(k, prompt);
  std::string key;
  const std::string which =
      Field(k, kMessageRow, 3 + static_cast<int>(prompt.size()), "", 2, "", key);
  if (key != key::kEnter) return Message(k, "");
  Correction corr;
  std::string old;
  int width = 0;
  float cv = 0;
  if (k.control && which == "D") {
    corr.field = Correction::Field::kDate, old = rec.sampleDate, width = 10;
  } else if (k.control && which == "T") {
    corr.field = Correction::Field::kTime, old = rec.sampleTime, width = 5;
  } else if (k.control && which == "C") {
    corr.field = Correction::Field::kComment, old = rec.sampleComment, width = 20;
  } else if (ParseReading(which, 2, 0, cv) == ReadingFault::kNone && cv >= 1 &&
             cv <= static_cast<float>(k.prof.charCount)) {
    corr.c = static_cast<int>(cv);
    corr.j = 1;
    if (k.n > 1) {
      const std::string rp =
          "CHAR. " + std::to_string(corr.c) + " READING NO. (1-" + std::to_string(k.n) + "):";
      Message(k, rp);
      const std::string jt = Field(k, kMessageRow, 3 + static_cast<int>(rp.size()), "", 1, "", key);
      float jv = 0;
      if (key != key::kEnter || ParseReading(jt, 1, 0, jv) != ReadingFault::kNone || jv < 1 ||
          jv > static_cast<float>(k.n))
        return Message(k, "");
      corr.j = static_cast<int>(jv);
    }
    old = ReadingShown(rec.blocks[static_cast<std::size_t>(corr.c - 1)]
                           .reading[static_cast<std::size_t>(corr.j - 1)],
                       k.chars[static_cast<std::size_t>(corr.c - 1)]);
    width = k.chars[static_cast<std::size_t>(corr.c - 1)].width;
  } else {
    return Message(k, "");
  }
  // The new value in an empty field, the old one beside it.
  for (;;) {
    const std::string p2 = "OLD: " + Trim(old) + "  NEW:";
    Message(k, p2);
    const std::string t =
        Field(k, kMessageRow, 3 + static_cast<int>(p2.size()), "", width, "", key);
    if (key != key::kEnter) return Message(k, "");
    if (corr.field == Correction::Field::kDate) {
      if (!ValidDate(t)) {
        Message(k, "NOT A DATE: TYPE MM-DD-YYYY.  ANY KEY");
        AnyChar(k.kit);
        continue;
      }
      corr.text = t;
    } else if (corr.field == Correction::Field::kTime) {
      if (!ValidTime(t)) {
        Message(k, "NOT A TIME: TYPE HH:MM.  ANY KEY");
        AnyChar(k.kit);
        continue;
      }
      corr.text = t;
    } else if (corr.field == Correction::Field::kComment) {
      corr.text = t;
    } else {
      const CharForm& f = k.chars[static_cast<std::size_t>(corr.c - 1)];
      const ReadingFault fault = ParseReading(t, f.rec.intDigits, f.rec.decimals, corr.value);
      if (fault != ReadingFault::kNone) {
        Message(k, FaultText(fault, f) + "  ANY KEY");
        AnyChar(k.kit);
        continue;
      }
    }
    break;
  }
  ChangeUnderLock(
      k, no,
      [&] {
        return CorrectSample(k.p.files, k.address, k.prof.charCount, k.n, no, seen, corr,
                             k.p.clock->Now());
      },
      "SAMPLE " + std::to_string(no) + " CORRECTED.");
}

// ---- the form's loop ----------------------------------------------------------------------------

/// The fields of the form in order: 0 date, 1 time, 2 comment (control studies), then the
/// readings of each characteristic.
struct Place {
  int c = 0;  ///< 0: date, time or comment
  int j = 0;  ///< 1 ... n; for c = 0: 1 date, 2 time, 3 comment
};

std::vector<Place> Places(const Keyin& k) {
  std::vector<Place> v;
  if (k.control)
    for (int j = 1; j <= 3; ++j) v.push_back({0, j});
  for (int c = 1; c <= static_cast<int>(k.chars.size()); ++c)
    for (int j = 1; j <= k.n; ++j) v.push_back({c, j});
  return v;
}

void KeepInView(Keyin& k, int c, int j) {
  if (c == 0) return;
  const CharForm& f = k.chars[static_cast<std::size_t>(c - 1)];
  const int line = f.firstLine + (j - 1) / f.perLine;
  int offset = k.formOffset;
  if (line < offset) offset = line;
  if (line >= offset + kFormRows) offset = line - kFormRows + 1;
  if (offset != k.formOffset) {
    k.formOffset = offset;
    DrawForm(k);
  }
}

void HistoryKey(Keyin& k, const std::string& key) {
  const std::int64_t last = k.histEnd > 0 ? k.histEnd : k.samples;
  if (key == key::kPgUp)
    k.histEnd = std::max<std::int64_t>(std::min<std::int64_t>(kHistoryRows, k.samples),
                                       last - kHistoryRows);
  if (key == key::kPgDn) k.histEnd = std::min(k.samples, last + kHistoryRows);
  if (key == key::kF6) k.histChar = k.histChar % static_cast<int>(k.chars.size()) + 1;
  DrawHistory(k);
}

void FormLoop(Keyin& k) {
  ClearSample(k);
  DrawAll(k);
  const std::vector<Place> places = Places(k);
  std::size_t at = 0;
  const std::string exits = CodeLetters({key::kUp, key::kF2, key::kF5, key::kF6, key::kF7, key::kF9,
                                         key::kF10, key::kPgUp, key::kPgDn});
  for (;;) {
    const Place pl = places[at];
    int row = 3, col = 0, width = 0;
    std::string* text = nullptr;
    CharForm* f = nullptr;
    if (pl.c == 0) {
      text = pl.j == 1 ? &k.date : pl.j == 2 ? &k.time : &k.comment;
      col = pl.j == 1 ? 8 : pl.j == 2 ? 26 : 42;
      width = pl.j == 1 ? 10 : pl.j == 2 ? 5 : 20;
    } else {
      f = &k.chars[static_cast<std::size_t>(pl.c - 1)];
      KeepInView(k, pl.c, pl.j);
      FieldPlace(k, pl.c, pl.j, row, col);
      text = &f->texts[static_cast<std::size_t>(pl.j - 1)];
      width = f->width;
    }
    std::string key;
    const std::string typed = Field(k, row, col, *text, width, exits, key);
    if (typed != Trim(*text)) k.typing = true;
    *text = typed;
    if (key == key::kPgUp || key == key::kPgDn || key == key::kF6) {
      HistoryKey(k, key);
      continue;
    }
    if (key == key::kF2) {
      if (!k.typing || AskSure(k, "THE SAMPLE TYPED IS NOT SAVED.")) throw Leave{};
      continue;
    }
    if (key == key::kEsc) {
      if (!k.typing || AskSure(k, "DISCARD THE SAMPLE TYPED?")) {
        ClearSample(k);
        DrawHeading(k);
        DrawForm(k);
        at = 0;
      }
      continue;
    }
    if (key == key::kF5 || key == key::kF7) {
      if (k.samples == 0) {
        Message(k, "THE STUDY HAS NO SAMPLES YET.");
        continue;
      }
      key == key::kF5 ? Exclusion(k) : Correct(k);
      DrawHeading(k);
      DrawForm(k);
      continue;
    }
    if (key == key::kUp) {
      if (at > 0) {
        --at;
        // Back over a skipped characteristic to its first field.
        while (at > 0 && places[at].c != 0 &&
               k.chars[static_cast<std::size_t>(places[at].c - 1)].skipped && places[at].j > 1)
          --at;
      }
      continue;
    }
    if (key == key::kF9) {
      if (pl.c == 0 || pl.j != 1) {
        Message(k, "<F9> ON A CHARACTERISTIC'S FIRST FIELD SKIPS IT.");
        continue;
      }
      f->skipped = true;
      for (std::string& t : f->texts) t.clear();
      k.typing = true;
      DrawForm(k);
      at += static_cast<std::size_t>(k.n);
    } else if (key == key::kEnter || key == key::kF10) {
      // Check the field typed.
      if (pl.c == 0) {
        if (pl.j == 1 && !ValidDate(*text)) {
          Message(k, text->starts_with("DLT") ? "A DATE CANNOT BEGIN WITH \"DLT\": TYPE MM-DD-YYYY."
                                              : "NOT A DATE: TYPE MM-DD-YYYY.");
          continue;
        }
        if (pl.j == 2 && !ValidTime(*text)) {
          Message(k, "NOT A TIME: TYPE HH:MM.");
          continue;
        }
      } else {
        if (f->skipped) {
          f->skipped = false;
          DrawForm(k);
        }
        float v = 0;
        const ReadingFault fault = ParseReading(*text, f->rec.intDigits, f->rec.decimals, v);
        if (fault != ReadingFault::kNone) {
          Message(k, FaultText(fault, *f));
          continue;
        }
        f->values[static_cast<std::size_t>(pl.j - 1)] = v;
        int fr = 0, fc = 0;
        FieldPlace(k, pl.c, pl.j, fr, fc);
        if (fr != 0) k.s().PrintAt(fr, fc + f->width, OutsideSpec(*f, v) ? "!" : " ");
      }
      k.s().PrintAt(
          row, col,
          pl.c == 0 ? Pad(*text, static_cast<std::size_t>(width)) : RightAligned(*text, width));
      Message(k, "");
      ++at;
    } else {
      continue;
    }
    if (at >= places.size()) {
      if (!Save(k)) {
        at = places.size() - 1;
        continue;
      }
      at = 0;
    }
  }
}

}  // namespace

int Run(Platform& p, const std::string& name) {
  Keyin k(p);
  k.name = name;
  k.st = ReceiveSharedState(p, kKeyinStateFields);
  k.profile.DisplayType = k.st.DisplayType;
  k.profile.MonoFlag = k.st.MonoFlag;
  SETSCR(k.kit);
  Row25Trap trap(p, k.profile);
  k.traps.Install(&trap);
  k.address = StudyAddress::Of(k.st);
  try {
    try {
      Load(k);
    } catch (const SystemError& e) {
      Refuse(k, LockLines(e));
    }
    FormLoop(k);
  } catch (const Leave&) {
  }
  // The state is handed on as it came: KEYIN changes no field of it.
  Guard(k.traps, 2501, [&] { StartWithSharedState(p, k.Hub(), k.st); });
  return kExitOk;
}

}  // namespace tv::keyin
