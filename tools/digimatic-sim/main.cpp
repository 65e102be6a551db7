// digimatic-sim: a Digimatic data logger on a pseudo-terminal, for LOGGERIN without hardware.
// Prints the device to open (or keeps a link at --link pointing at it) and answers until it is
// ended (SIGTERM, SIGINT or SIGHUP).
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tools/digimatic-sim/simulator.h"

namespace {

// Lets OnSignal reach the simulator, since a signal handler is given nothing but the signal
// number. It owns nothing: it points at a local of main, and is null until that object exists and
// again once Serve has returned.
tv::digimatic::LoggerSimulator* g_simulator = nullptr;

// Runs in signal context and can interrupt Serve at any point, so whatever Stop does has to stay
// async-signal-safe.
void OnSignal(int) {
  if (g_simulator != nullptr) g_simulator->Stop();
}

const char kUsage[] =
    "usage: digimatic-sim [options]\n"
    "  --link PATH         keep a symbolic link at PATH pointing at the device\n"
    "  --readings FILE     readings per channel: lines \"<channel> <item> <item> ...\"\n"
    "  --seed N            readings generated from seed N (default 1) ...\n"
    "  --count N           ... N per channel 1 to 10 (default 25)\n"
    "  --centre CH:C:S     ... those of channel CH within C - S to C + S (default 10 x CH, 0.5)\n"
    "  --crlf              lines end with CR LF (default CR)\n"
    "  --commas            an answer's items on one line, separated by commas\n"
    "  --pace              2400 baud pacing\n"
    "  --fault NAME[:CH]   misbehave: none wrong-end short-item silence garbage cut-line too-many\n"
    "                      hangup-first hangup-mid stop-mid vanish-mid flood; CH the channel "
    "(default every channel;\n"
    "                      silence without CH: no answer to the start command)\n"
    "  --fault-count N     hangup-first: hang up on the first N start commands (default 1)\n"
    "  --hold CH:FILE      hold the answer to channel CH's command back until FILE exists\n";

// Returns the exit status 2 so that main can write `return Usage(...)`; failures while setting up
// or serving exit with 1 instead.
int Usage(const std::string& message) {
  if (!message.empty()) std::fprintf(stderr, "digimatic-sim: %s\n", message.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

// The whole text has to be a number: "12x" leaves `end` at the x and is refused. Empty text needs
// its own test, because there `end` already sits on the terminator. `out` is overwritten even when
// the result is false.
bool ToInt(const std::string& text, long low, long high, long& out) {
  char* end = nullptr;
  out = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && out >= low && out <= high;
}

}  // namespace

int main(int argc, char** argv) {
  tv::digimatic::SimulatorConfig config;
  std::string readings_file;
  long seed = 1, count = 25;
  std::map<int, tv::digimatic::ReadingRange> ranges;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the following argument and advances `i` past it. With none left it returns false, so
    // the option falls through to the final else.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    long n = 0;
    // The empty body is enough because `value` has already stored the path. The name is tested
    // first in each condition, so only the matching option consumes an argument. A number out of
    // range also ends in the final else: "--count 6000" reports "cannot take --count".
    if (arg == "--link" && value(config.link)) {
    } else if (arg == "--readings" && value(readings_file)) {
    } else if (arg == "--seed" && value(v) && ToInt(v, 0, 4294967295L, n)) {
      seed = n;
    } else if (arg == "--count" && value(v) && ToInt(v, 0, 5000, n)) {
      count = n;
    } else if (arg == "--centre" && value(v)) {
      if (!tv::digimatic::ParseReadingRange(v, ranges))
        return Usage("--centre takes CHANNEL:CENTRE:SPREAD, the channel 1 to 10: " + v);
    } else if (arg == "--crlf") {
      config.crlf = true;
    } else if (arg == "--commas") {
      config.commas = true;
    } else if (arg == "--pace") {
      config.pace = true;
    } else if (arg == "--fault" && value(v)) {
      const std::size_t colon = v.find(':');
      // Without a colon, `substr(0, npos)` is the whole text; "garbage:3" splits into the fault
      // "garbage" and channel 3.
      if (!tv::digimatic::ParseFault(v.substr(0, colon), config.fault))
        return Usage("unknown fault " + v);
      if (colon != std::string::npos) {
        if (!ToInt(v.substr(colon + 1), 1, 10, n))
          return Usage("the fault's channel is 1 to 10: " + v);
        config.fault_channel = static_cast<int>(n);
      }
    } else if (arg == "--fault-count" && value(v) && ToInt(v, 1, 1000, n)) {
      config.fault_count = static_cast<int>(n);
    } else if (arg == "--hold" && value(v)) {
      const std::size_t colon = v.find(':');
      // Only the first colon splits, so the file name may contain more of them. "3:" is refused,
      // as colon + 1 equals the size, 2.
      if (colon == std::string::npos || !ToInt(v.substr(0, colon), 1, 10, n) ||
          colon + 1 >= v.size())
        return Usage("--hold takes CHANNEL:FILE, the channel 1 to 10: " + v);
      config.hold_channel = static_cast<int>(n);
      config.hold_file = v.substr(colon + 1);
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      return Usage("cannot take " + arg);
    }
  }
  try {
    // A readings file wins wherever it stands among the options; seed, count and ranges then go
    // unused.
    if (!readings_file.empty()) {
      std::ifstream in(readings_file, std::ios::binary);
      if (!in) return Usage("cannot read " + readings_file);
      std::ostringstream text;
      text << in.rdbuf();
      config.readings = tv::digimatic::ParseReadings(text.str());
    } else {
      config.readings = tv::digimatic::GenerateReadings(static_cast<std::uint32_t>(seed),
                                                        static_cast<int>(count), ranges);
    }
    tv::digimatic::LoggerSimulator simulator(config);
    // Set before the handlers are installed, otherwise an early signal would find null and be
    // lost.
    g_simulator = &simulator;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // Printed after the handlers are in place, so a caller that waits for this line can already
    // end the program by signal.
    std::printf("%s\n", simulator.device().c_str());
    // Stdout is fully buffered on a pipe, so without the flush a reader would wait for the device
    // name while Serve runs.
    std::fflush(stdout);
    simulator.Serve();
    g_simulator = nullptr;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "digimatic-sim: %s\n", e.what());
    return 1;
  }
  return 0;
}
