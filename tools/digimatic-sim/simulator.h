// A Digimatic data logger on a pseudo-terminal. It answers the start command "S1A0001" with two
// items and each channel command "S1" + letter + "1000" (letter A ... J for channels 1 ... 10) with
// the readings configured for that channel followed by the end item "8". Lines end with CR (CR LF
// as an option); items go one per line, or separated by commas on one line. At 2400 baud pacing
// a byte takes about 4 ms, as on the real line. On request it misbehaves in one way (Fault), or
// holds one channel's answer back until a test lets it go (a file appears).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/digimatic-sim/pty.h"

namespace tv::digimatic {

enum class Fault {
  kNone,
  kWrongEnd,     ///< the channel's end item is "9"
  kShortItem,    ///< the channel's first reading is an item of 7 characters
  kSilence,      ///< no answer to the channel's command (channel 0: to the start command)
  kGarbage,      ///< a line of garbage bytes before the channel's readings
  kCutLine,      ///< the channel's first reading is cut part way, then nothing more
  kTooMany,      ///< the channel sends 1000 readings
  kHangUpFirst,  ///< hang-up in place of the answer to the start command (count times)
  kHangUpMid,    ///< hang-up after half of the channel's readings (once)
  kStopMid,      ///< silence after half of the channel's readings, between two items
  kVanishMid,    ///< after half of the channel's readings the device goes away: the other end
                 ///< closed, no new one in its place (the link, when given, removed)
  kFlood,        ///< the answers go out at once, however fast, even with pacing asked for
};

/// The fault's name on the command line ("wrong-end", ...); Fault::kNone is "none".
const char* FaultName(Fault fault);
/// The fault of a name; false when there is no such fault.
bool ParseFault(const std::string& name, Fault& fault);

struct SimulatorConfig {
  /// The items each channel (1 ... 10) sends; a channel not listed sends only the end item.
  std::map<int, std::vector<std::string>> readings;
  std::vector<std::string> first_answer = {"DL-10", "0001"};
  bool crlf = false;    ///< lines end with CR LF instead of CR
  bool commas = false;  ///< an answer's items on one line, separated by commas
  bool pace = false;    ///< 2400 baud pacing
  Fault fault = Fault::kNone;
  int fault_channel = 0;  ///< the channel a fault applies to; 0: every channel (kSilence: start)
  int fault_count = 1;    ///< kHangUpFirst: how many start commands are answered by a hang-up
  std::string link;       ///< a symbolic link kept pointing at the slave; empty: none
  /// A handshake for tests that watch the program's screen: the answer to channel hold_channel's
  /// command is held back until the file hold_file exists (0 or an empty name: nothing is held).
  int hold_channel = 0;
  std::string hold_file;
};

/// Where the generated readings of one channel lie: within centre - spread ... centre + spread.
struct ReadingRange {
  double centre = 0;
  double spread = 0.5;
};

/// Readings from a seed: `count` items per channel 1 ... 10 like "+0012.345", around 10 x the
/// channel number (within 0.5 of it), or within the range given for the channel.
std::map<int, std::vector<std::string>> GenerateReadings(
    std::uint32_t seed, int count, const std::map<int, ReadingRange>& ranges = {});

/// Reads "CHANNEL:CENTRE:SPREAD" (the channel 1 ... 10, the spread not negative) into ranges;
/// false for anything else.
bool ParseReadingRange(const std::string& text, std::map<int, ReadingRange>& ranges);

/// Readings from text: one line per channel, "<channel> <item> <item> ...", blanks between the
/// items; empty lines and lines starting with "#" are passed over. Raises std::runtime_error with
/// the line number for a line that is not of this form.
std::map<int, std::vector<std::string>> ParseReadings(const std::string& text);

class LoggerSimulator {
 public:
  explicit LoggerSimulator(SimulatorConfig config);
  ~LoggerSimulator();

  /// The device name the program under test opens (the slave, or the link when one is set).
  std::string device() const;

  /// Serves the logger's side until Stop is called (from another thread or a signal handler).
  void Serve();
  /// Makes Serve return; safe from another thread and from a signal handler.
  void Stop();

  /// The command lines received so far, without their line end.
  std::vector<std::string> commands() const;
  /// Hang-ups done so far.
  int hangups() const;

 private:
  void Answer(const std::string& command);
  void Queue(const std::vector<std::string>& items, bool end_line);
  void Handle(const std::string& bytes);
  void HangUp();
  void Vanish();

  SimulatorConfig config_;
  std::unique_ptr<PseudoTerminal> pty_;
  int stop_pipe_[2] = {-1, -1};
  std::string line_;
  std::string out_;
  bool flood_ = false;
  bool cut_ = false;  // a line was cut: nothing more is sent
  int first_hangups_left_ = 0;
  bool mid_hangup_done_ = false;
  std::size_t hangup_at_ = std::string::npos;  // bytes of out_ after which to hang up
  bool vanish_ = false;                        // kVanishMid: the hang-up leaves no device
  std::string held_;                           // an answer held back until hold_file exists

  mutable std::mutex mutex_;
  std::vector<std::string> commands_;
  int hangups_ = 0;
};

}  // namespace tv::digimatic
