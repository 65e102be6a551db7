// The result screen of an import transfer and the screen of a transfer refused before it began.
#include "foundation/format.h"
#include "translate/translate.h"

namespace tv::translate {

// The count is of samples already transferred, so a failure belongs to the one after them: with 12
// transferred, the message names sample 13. The status and the fail numbers are those BuildRecord
// left in t.
std::string ResultLine(const Translate& t, int count) {
  const double sample = count + 1;
  switch (t.transferStatus) {
    case kStatusOk:
      return FormatUsing("### SAMPLES TRANSFERRED SUCCESSFULLY", {static_cast<double>(count)});
    case kStatusTextType: {
      static const char* const kTexts[] = {"", "DATE", "TIME", "COMMENT"};
      // An item outside 1 to 3 falls back to DATE, which keeps the index within the table.
      const int item = t.failItem >= 1 && t.failItem <= 3 ? t.failItem : 1;
      return FormatUsing(std::string(kTexts[item]) + " FIELD HAS WRONG TYPE, SAMPLE ###", {sample});
    }
    case kStatusReadingType:
      return FormatUsing("SAMPLE FIELD HAS WRONG TYPE, SAMPLE ###, CHAR. ##, READ. ##",
                         {sample, static_cast<double>(t.failChar),
                          static_cast<double>(t.failReading)});
    case kStatusValueTooLarge:
      return FormatUsing("SAMPLE FIELD OUT OF RANGE, SAMPLE ###, CHAR. ##, READ. ##",
                         {sample, static_cast<double>(t.failChar),
                          static_cast<double>(t.failReading)});
    case kStatusTooManyFields:
      return FormatUsing("RECORD HAS MORE THAN 100 FIELDS, SAMPLE ###", {sample});
    case kStatusRecordTooLong:
      return FormatUsing("RECORD IS TOO LONG, SAMPLE ###", {sample});
    case kStatusStudyFull:
      return FormatUsing("THE STUDY HOLDS 32767 SAMPLES, SAMPLE ### NOT TRANSFERRED", {sample});
    // Every status without a case of its own ends here, so a new status needs a case or it will be
    // reported as an unreadable first record.
    default:
      return "UNABLE TO READ FIRST RECORD.   CANNOT PERFORM TRANSFER.";
  }
}

namespace {

// Draws over whatever the screen shows; a caller that wants an empty screen clears it first, as
// RefusalScreen does and ResultScreen does not.
void ShowAndWait(Translate& t, const std::string& line, const char* prompt = kResultPrompt) {
  Screen& s = t.p.screen;
  s.PrintAt(10, 10, line);
  s.PrintAt(25, 10, prompt);
  WaitKey(*t.p.keyboard);
}

}  // namespace

void ResultScreen(Translate& t, int count, const char* prompt) {
  ShowAndWait(t, ResultLine(t, count), prompt);
}

void RefusalScreen(Translate& t, const std::string& message) {
  t.p.screen.Clear();
  ShowAndWait(t, message);
}

}  // namespace tv::translate
