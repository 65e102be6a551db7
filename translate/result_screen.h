// TRANSLATE: the result of a transfer and the refusal of one, on the screen.
#pragma once

#include "translate/translate.h"

namespace tv::translate {

/// The prompt under the result of the DIF and the delimited import.
constexpr const char* kResultPrompt = "PRESS <Enter> to continue";
/// A template whose first "###" holds a count, with the values of its further fields: a count of
/// 1000 and more is written in full in place of the three places (never with the overflow mark).
std::string WithCount(std::string_view pattern, std::int64_t count,
                      const std::vector<TemplateValue>& rest = {});
/// A progress line of one "###" count ("SAMPLE ###"), its template taken apart once and filled
/// for every sample; counts of 1000 and more in full. The line is written into the object's own
/// buffer: the text returned stands until the next call.
class CountLine {
 public:
  explicit CountLine(std::string_view pattern);
  std::string_view operator()(std::int64_t count);

 private:
  std::string line_;
  std::size_t before_ = 0;  // the characters before the count
  std::string after_;
};
/// The result line of a transfer by its transferStatus.
std::string ResultLine(const TransferResult& result);
/// The result screen of an import transfer with the prompt under it, then a wait for any key.
void ResultScreen(Translate& t, const TransferResult& result, const char* prompt = kResultPrompt);
/// A transfer refused before it started: the message at row 10, then a wait for any key.
void RefusalScreen(Translate& t, const std::string& message);

}  // namespace tv::translate
