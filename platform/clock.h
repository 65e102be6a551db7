// The system date and time, injectable so that tests fix the date.
#pragma once

#include <string>

namespace tv {

struct DateTime {
  int year = 1991;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime Now() = 0;
};

/// The machine's local time.
class SystemClock : public Clock {
 public:
  DateTime Now() override;
};

/// A clock that always tells the same time.
class FixedClock : public Clock {
 public:
  explicit FixedClock(DateTime at) : at_(at) {}
  DateTime Now() override { return at_; }

 private:
  DateTime at_;
};

/// "MM-DD-YYYY".
std::string DateText(const DateTime& t);
/// "HH:MM:SS".
std::string TimeText(const DateTime& t);
/// Parses "MM-DD-YYYY" or "MM-DD-YYYY HH:MM[:SS]"; false when it is not such a text.
bool ParseDateTime(const std::string& text, DateTime& out);

}  // namespace tv
