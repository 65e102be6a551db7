// The result screen of an import transfer and the screen of a transfer refused before it began.
#include <charconv>

#include "foundation/format.h"
#include "translate/result_screen.h"

namespace tv::translate {

namespace {

// The first run of three # in a pattern is the count. Further fields must come after it, because
// the count is passed as the first value; two-place fields such as "CHAR. ##" are not mistaken for
// it.
constexpr std::string_view kCountPlaces = "###";

}  // namespace

std::string WithCount(std::string_view pattern, std::int64_t count,
                      const std::vector<TemplateValue>& rest) {
  const std::size_t at = pattern.find(kCountPlaces);
  // Up to 999 the count fits its three places and goes in as the first value, followed by the
  // rest. A pattern without the three places also takes this way, whatever the count.
  if (count < 1000 || at == std::string_view::npos) {
    std::vector<TemplateValue> values{static_cast<double>(count)};
    values.insert(values.end(), rest.begin(), rest.end());
    return FormatUsing(pattern, values);
  }
  // Written in full: the digits stand in the template as literal characters.
  std::string full(pattern.substr(0, at));
  // With 1234, "### SAMPLES TRANSFERRED" becomes "1234 SAMPLES TRANSFERRED". The count is then no
  // longer a field, so only rest is passed on; passing the count as well would shift each later
  // value by one field.
  full += std::to_string(count);
  full += pattern.substr(at + kCountPlaces.size());
  return FormatUsing(full, rest);
}

// In a pattern without the three places, at is npos: the whole pattern becomes the front part, and
// the count is put at its end.
CountLine::CountLine(std::string_view pattern) {
  const std::size_t at = pattern.find(kCountPlaces);
  line_ = pattern.substr(0, at);
  before_ = line_.size();
  if (at != std::string_view::npos) after_ = pattern.substr(at + kCountPlaces.size());
}

// Cuts the line back to its front part, then appends count and tail, reusing the buffer. The count
// is right-aligned in three places, 7 as "  7" and 1234 in full. The 24 characters hold any 64-bit
// number with its sign, so to_chars cannot run out of room.
std::string_view CountLine::operator()(std::int64_t count) {
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, count).ptr;
  const auto n = static_cast<std::size_t>(end - digits);
  line_.resize(before_);
  // Without this test the unsigned subtraction would wrap for counts of four digits or more.
  if (n < kCountPlaces.size()) line_.append(kCountPlaces.size() - n, ' ');
  line_.append(digits, n);
  line_ += after_;
  return line_;
}

std::string ResultLine(const TransferResult& result) {
  const int count = result.count;
  // The sample that failed is the one after those transferred: with 12 appended, the line names
  // sample 13. The sum is made in 64 bits so that the largest int does not overflow.
  const std::int64_t sample = static_cast<std::int64_t>(count) + 1;
  const std::vector<TemplateValue> place = {static_cast<double>(result.failChar),
                                            static_cast<double>(result.failReading)};
  switch (result.transferStatus) {
    case kStatusOk:
      return WithCount("### SAMPLES TRANSFERRED SUCCESSFULLY", count);
    case kStatusTextType: {
      static const char* const kTexts[] = {"", "DATE", "TIME", "COMMENT"};
      // An item outside 1 to 3 is shown as DATE, which keeps the index inside the table.
      const int item = result.failItem >= 1 && result.failItem <= 3 ? result.failItem : 1;
      return WithCount(std::string(kTexts[item]) + " FIELD HAS WRONG TYPE, SAMPLE ###", sample);
    }
    case kStatusReadingType:
      return WithCount("SAMPLE FIELD HAS WRONG TYPE, SAMPLE ###, CHAR. ##, READ. ##", sample,
                       place);
    case kStatusValueTooLarge:
      return WithCount("SAMPLE FIELD OUT OF RANGE, SAMPLE ###, CHAR. ##, READ. ##", sample, place);
    case kStatusTooManyFields:
      return WithCount("RECORD HAS MORE THAN 100 FIELDS, SAMPLE ###", sample);
    case kStatusMoreFields:
      return WithCount("RECORD HAS MORE FIELDS THAN THE FIRST, SAMPLE ###", sample);
    case kStatusRecordTooLong:
      return WithCount("RECORD IS TOO LONG, SAMPLE ###", sample);
    case kStatusStudyFull:
      return WithCount("THE STUDY HOLDS 32767 SAMPLES, SAMPLE ### NOT TRANSFERRED", sample);
    case kStatusSourceGone:
      return WithCount("FILE NOT FOUND, ### SAMPLES TRANSFERRED", count);
    case kStatusDiskFull:
      return WithCount("DISK FULL, ### SAMPLES TRANSFERRED", count);
    case kStatusStudyLocked:
      return "THE STUDY IS IN USE BY ANOTHER PROGRAM.   CANNOT PERFORM TRANSFER.";
    case kStatusNoLocking:
      return "NO FILE LOCKING ON THIS DISK.   CANNOT PERFORM TRANSFER.";
    case kStatusStudyRefused:
      return result.studyRefusal;
    // A status without a case of its own ends here, among them kStatusOutOfRange, for which
    // ResultScreen adds the count on row 11.
    default:
      return "UNABLE TO READ FIRST RECORD.   CANNOT PERFORM TRANSFER.";
  }
}

namespace {

void ShowAndWait(Translate& t, const std::string& line, const char* prompt, bool failed) {
  Screen& s = t.p.screen;
  s.PrintAt(10, 10, line);
  s.PrintAt(25, 10, prompt);
  // A key pressed before a failure was shown must not dismiss it unseen.
  if (failed) t.p.keyboard->Flush();
  WaitKey(*t.p.keyboard);
}

}  // namespace

// Rows 11 and 12 are printed first because ShowAndWait returns only after a key. The screen is not
// cleared here, unlike in RefusalScreen, so what the transfer displayed stays around the result.
void ResultScreen(Translate& t, const TransferResult& result, const char* prompt) {
  const bool failed = result.transferStatus != kStatusOk;
  // A DIF file that stopped at a tuple it could not read has appended the samples before it.
  if (result.transferStatus == kStatusOutOfRange)
    t.p.screen.PrintAt(11, 10, WithCount("### SAMPLES TRANSFERRED", result.count));
  if (t.headerLine) t.p.screen.PrintAt(12, 10, "LINE 1 WAS TAKEN AS COLUMN NAMES");
  ShowAndWait(t, ResultLine(result), prompt, failed);
}

void RefusalScreen(Translate& t, const std::string& message) {
  t.p.screen.Clear();
  ShowAndWait(t, message, kResultPrompt, true);
}

}  // namespace tv::translate
