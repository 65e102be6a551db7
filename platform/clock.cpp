/*
 * Reads the local time and converts dates and times to and from fixed-width text.
 */
#include "platform/clock.h"

#include <cstdio>
#include <ctime>

namespace tv {

DateTime SystemClock::Now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm counts years from 1900 and months from 0, so 91 and 0 become 1991 and 1.
  return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::string DateText(const DateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.month % 100, t.day % 100, t.year % 10000);
  return buf;
}

std::string TimeText(const DateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  return buf;
}

// The number of fields sscanf filled decides what was given: "01-15-1991 10:30" fills five, so the
// seconds become 0. out changes only on success.
bool ParseDateTime(const std::string& text, DateTime& out) {
  DateTime t{};
  int n = std::sscanf(text.c_str(), "%2d-%2d-%4d %2d:%2d:%2d", &t.month, &t.day, &t.year, &t.hour,
                      &t.minute, &t.second);
  if (n < 3 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31) return false;
  if (n < 4) t.hour = 0;
  if (n < 5) t.minute = 0;
  if (n < 6) t.second = 0;
  out = t;
  return true;
}

}  // namespace tv
