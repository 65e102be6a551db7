/*
 * Plays the data logger in one poll loop. Serve reads bytes from the pseudo-terminal's master,
 * Handle cuts them into command lines at CR, Answer turns a line into items or a fault, and Queue
 * appends the items to out_, from which Serve writes. Faults that end the connection part way set
 * hangup_at_, which Serve counts down as bytes leave. mutex_ covers commands_ and hangups_, which
 * other threads may read, and the stop pipe wakes the loop. The free functions make or parse the
 * readings that go into SimulatorConfig.
 */
#include "tools/digimatic-sim/simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace tv::digimatic {
namespace {

using Clock = std::chrono::steady_clock;

/// One byte on a 2400 baud line with 8 data bits, no parity and one stop bit: 10 bits.
constexpr auto kByteTime = std::chrono::microseconds(10'000'000 / 2400);

/// The answer to the start command and to each channel command.
constexpr const char* kStartCommand = "S1A0001";

struct FaultEntry {
  Fault fault;
  const char* name;
};
// clang-format off
constexpr FaultEntry kFaults[] = {
    {Fault::kNone, "none"},          {Fault::kWrongEnd, "wrong-end"},
    {Fault::kShortItem, "short-item"}, {Fault::kSilence, "silence"},
    {Fault::kGarbage, "garbage"},    {Fault::kCutLine, "cut-line"},
    {Fault::kTooMany, "too-many"},   {Fault::kHangUpFirst, "hangup-first"},
    {Fault::kHangUpMid, "hangup-mid"}, {Fault::kFlood, "flood"},
    {Fault::kStopMid, "stop-mid"},   {Fault::kVanishMid, "vanish-mid"},
};
// clang-format on

std::string ReadingText(double value) {
  // Sign, zero padding and three decimals in nine characters: 12.345 gives "+0012.345". From 10000
  // on the text grows wider, as 9 is a minimum.
  char text[32];
  std::snprintf(text, sizeof text, "%+09.3f", value);
  return text;
}

// The channel of a channel command ("S1C1000" is channel 3), or 0 for any other line.
int ChannelOf(const std::string& command) {
  if (command.size() != 7 || command.compare(0, 2, "S1") != 0 || command.compare(3, 4, "1000") != 0)
    return 0;
  const char letter = command[2];
  return letter >= 'A' && letter <= 'J' ? letter - 'A' + 1 : 0;
}

}  // namespace

const char* FaultName(Fault fault) {
  for (const FaultEntry& e : kFaults)
    if (e.fault == fault) return e.name;
  return "none";
}

bool ParseFault(const std::string& name, Fault& fault) {
  for (const FaultEntry& e : kFaults)
    if (name == e.name) {
      fault = e.fault;
      return true;
    }
  return false;
}

std::map<int, std::vector<std::string>> GenerateReadings(
    std::uint32_t seed, int count, const std::map<int, ReadingRange>& ranges) {
  std::map<int, std::vector<std::string>> readings;
  // One state runs on through the ten channels, one step a reading: another count shifts the
  // values of the later channels, another range changes its own channel alone. Seed 0 gives the
  // readings of seed 1.
  std::uint32_t state = seed == 0 ? 1 : seed;
  for (int channel = 1; channel <= 10; ++channel) {
    std::vector<std::string>& items = readings[channel];
    const auto given = ranges.find(channel);
    const ReadingRange range =
        given != ranges.end() ? given->second : ReadingRange{10.0 * channel, 0.5};
    for (int n = 0; n < count; ++n) {
      state = state * 1664525u + 1013904223u;  // the common 32-bit linear congruential step
      // The top 24 bits are used, since the low bits of such a generator repeat after few steps.
      // The quotient is at least 0 and below 1, so the offset runs from -0.5 to just under 0.5.
      // With centre 30, spread 0.5 and a quotient of 0.25 the reading is 30 + 2 * 0.5 * -0.25 =
      // 29.75.
      const double offset = static_cast<double>(state >> 8) / static_cast<double>(1u << 24) - 0.5;
      items.push_back(ReadingText(range.centre + 2 * range.spread * offset));
    }
  }
  return readings;
}

bool ParseReadingRange(const std::string& text, std::map<int, ReadingRange>& ranges) {
  char* end = nullptr;
  const long channel = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != ':' || channel < 1 || channel > 10) return false;
  const char* rest = end + 1;
  const double centre = std::strtod(rest, &end);
  if (end == rest || *end != ':') return false;
  rest = end + 1;
  const double spread = std::strtod(rest, &end);
  // The spread test is written as a negation so that a NaN fails it too. ranges is changed only
  // after the whole text has parsed; a channel given twice keeps the later range.
  if (end == rest || *end != '\0' || !(spread >= 0) || !std::isfinite(centre) ||
      !std::isfinite(spread))
    return false;
  ranges[static_cast<int>(channel)] = ReadingRange{centre, spread};
  return true;
}

std::map<int, std::vector<std::string>> ParseReadings(const std::string& text) {
  std::map<int, std::vector<std::string>> readings;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string first;
    if (!(words >> first) || first[0] == '#') continue;
    char* end = nullptr;
    const long channel = std::strtol(first.c_str(), &end, 10);
    if (*end != '\0' || channel < 1 || channel > 10)
      throw std::runtime_error("line " + std::to_string(number) +
                               ": a channel 1 to 10 first, then its readings");
    // A channel on two lines collects the items of both. The items are taken as they stand, so a
    // file can also hold odd ones for the program under test.
    std::vector<std::string>& items = readings[static_cast<int>(channel)];
    for (std::string item; words >> item;) items.push_back(item);
  }
  return readings;
}

LoggerSimulator::LoggerSimulator(SimulatorConfig config)
    : config_(std::move(config)), pty_(std::make_unique<PseudoTerminal>()) {
  if (::pipe2(stop_pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  pty_->Link(config_.link);
  flood_ = config_.fault == Fault::kFlood;
  if (config_.fault == Fault::kHangUpFirst) first_hangups_left_ = config_.fault_count;
}

LoggerSimulator::~LoggerSimulator() {
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
}

std::string LoggerSimulator::device() const {
  return config_.link.empty() ? pty_->slave_name() : config_.link;
}

// The byte is left in the pipe, so a Stop made before Serve begins still ends it at its first
// poll.
void LoggerSimulator::Stop() {
  const char byte = 1;
  // A wake-up: a full pipe already holds one, and a closed one means the loop has ended.
  [[maybe_unused]] ssize_t n = ::write(stop_pipe_[1], &byte, 1);
}

std::vector<std::string> LoggerSimulator::commands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

int LoggerSimulator::hangups() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hangups_;
}

// Items "A" and "B" become "A,B" and one line end with commas, otherwise a line each. end_line
// matters only with commas: false leaves the line open after "B", for an answer that breaks off.
void LoggerSimulator::Queue(const std::vector<std::string>& items, bool end_line) {
  const std::string line_end = config_.crlf ? "\r\n" : "\r";
  for (std::size_t i = 0; i < items.size(); ++i) {
    out_ += items[i];
    const bool last = i + 1 == items.size();
    if (config_.commas && !last)
      out_ += ",";
    else if (!config_.commas || end_line)
      out_ += line_end;
  }
}

// The count goes up last, so a test that sees the new number finds the new pair in place and the
// unsent bytes of the old one dropped.
void LoggerSimulator::HangUp() {
  pty_->HangUp(config_.link);
  out_.clear();
  line_.clear();
  hangup_at_ = std::string::npos;
  std::lock_guard<std::mutex> lock(mutex_);
  ++hangups_;
}

// After this master() is -1, a descriptor that poll passes over, so Serve goes on waiting for Stop
// alone.
void LoggerSimulator::Vanish() {
  pty_->Close();
  // The device vanishing: a link already gone is what is wanted.
  if (!config_.link.empty()) ::unlink(config_.link.c_str());
  out_.clear();
  line_.clear();
  hangup_at_ = std::string::npos;
  std::lock_guard<std::mutex> lock(mutex_);
  ++hangups_;
}

void LoggerSimulator::Answer(const std::string& command) {
  if (cut_) return;
  if (command == kStartCommand) {
    if (first_hangups_left_ > 0) {
      --first_hangups_left_;
      HangUp();
      return;
    }
    if (config_.fault == Fault::kSilence && config_.fault_channel == 0) return;
    Queue(config_.first_answer, true);
    return;
  }
  const int channel = ChannelOf(command);
  if (channel == 0) return;
  std::vector<std::string> items;
  if (auto it = config_.readings.find(channel); it != config_.readings.end()) items = it->second;
  std::string end = "8";
  const bool applies = config_.fault_channel == 0 || config_.fault_channel == channel;
  if (applies) {
    switch (config_.fault) {
      case Fault::kWrongEnd:
        end = "9";
        break;
      case Fault::kShortItem:
        items.insert(items.begin(), "+012.34");
        break;
      case Fault::kSilence:
        // With channel 0 this fault silences the start command alone; channel commands are
        // answered in full.
        if (config_.fault_channel != 0) return;
        break;
      case Fault::kGarbage:
        items.insert(items.begin(), std::string("\x01\xfe\x7f#@!~?garbage\x00", 17));
        break;
      case Fault::kCutLine: {
        const std::string first = items.empty() ? std::string("+0012.345") : items.front();
        out_ += first.substr(0, 4);
        cut_ = true;
        return;
      }
      case Fault::kTooMany:
        items = GenerateReadings(static_cast<std::uint32_t>(channel), 1000)[channel];
        break;
      case Fault::kStopMid:
        items.resize(items.size() / 2);
        Queue(items, false);
        cut_ = true;
        return;
      case Fault::kVanishMid:
      case Fault::kHangUpMid:
        if (!mid_hangup_done_) {
          vanish_ = config_.fault == Fault::kVanishMid;
          mid_hangup_done_ = true;
          items.resize(items.size() / 2);
          Queue(items, false);
          // Counts the whole of out_, so earlier answers still unsent go out before the hang-up.
          // With 5 readings 2 are queued first; a single reading gives none, and the hang-up comes
          // without a byte of this channel.
          hangup_at_ = out_.size();
          return;
        }
        break;
      default:
        break;
    }
  }
  items.push_back(end);
  Queue(items, true);
}

void LoggerSimulator::Handle(const std::string& bytes) {
  for (char c : bytes) {
    if (c == '\r') {
      {
        // The lock ends before Answer, which may reach HangUp: that locks the same mutex, and a
        // std::mutex must not be locked twice by one thread.
        std::lock_guard<std::mutex> lock(mutex_);
        commands_.push_back(line_);
      }
      std::string command = std::move(line_);
      line_.clear();
      const std::size_t queued = out_.size();
      Answer(command);
      // The new answer is cut off the end of out_ again and parked in held_, so answers queued
      // earlier still go out.
      if (config_.hold_channel != 0 && !config_.hold_file.empty() &&
          ChannelOf(command) == config_.hold_channel && out_.size() > queued) {
        held_ += out_.substr(queued);
        out_.resize(queued);
      }
    } else if (c != '\n' && line_.size() < 256) {
      line_.push_back(c);
    }
  }
}

void LoggerSimulator::Serve() {
  Clock::time_point next_byte = Clock::now();
  for (;;) {
    const bool paced = config_.pace && !flood_;
    int timeout = -1;
    if (!held_.empty()) {
      if (::access(config_.hold_file.c_str(), F_OK) == 0) {
        out_ += held_;
        held_.clear();
      } else {
        timeout = 20;  // looks for the file again
      }
    }
    bool want_out = !out_.empty();
    if (want_out && paced) {
      const auto wait =
          std::chrono::duration_cast<std::chrono::milliseconds>(next_byte - Clock::now());
      if (wait.count() > 0) {
        // POLLOUT is not asked for until the next byte is due: the master is writable most of the
        // time, so poll would return at once and the loop would spin. The time-out wakes it
        // instead.
        want_out = false;
        timeout = timeout < 0 ? static_cast<int>(wait.count())
                              : std::min(timeout, static_cast<int>(wait.count()));
      }
    }
    if (hangup_at_ == 0) {
      if (vanish_) {
        Vanish();
      } else {
        HangUp();
      }
      continue;
    }
    pollfd fds[2] = {{pty_->master(), static_cast<short>(POLLIN | (want_out ? POLLOUT : 0)), 0},
                     {stop_pipe_[0], POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    if ((fds[1].revents & POLLIN) != 0) return;
    if ((fds[0].revents & POLLIN) != 0) {
      char buf[512];
      const ssize_t n = ::read(pty_->master(), buf, sizeof buf);
      if (n > 0) Handle(std::string(buf, static_cast<std::size_t>(n)));
    }
    // out_ is looked at again, since Handle may just have hung up and emptied it.
    if ((fds[0].revents & POLLOUT) != 0 && !out_.empty()) {
      std::size_t count = paced ? 1 : out_.size();
      // Bytes behind the hang-up point stay unwritten; they answer commands that came after it was
      // set.
      if (hangup_at_ != std::string::npos && count > hangup_at_) count = hangup_at_;
      const ssize_t n = ::write(pty_->master(), out_.data(), count);
      if (n > 0) {
        out_.erase(0, static_cast<std::size_t>(n));
        if (hangup_at_ != std::string::npos) hangup_at_ -= static_cast<std::size_t>(n);
        next_byte = Clock::now() + kByteTime;
      }
    }
  }
}

}  // namespace tv::digimatic
