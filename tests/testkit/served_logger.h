// The logger simulator serving in a thread of its own for as long as the object lives (or until
// Stop), so that a test that fails half way still stops and joins it.
#pragma once

#include <thread>
#include <utility>

#include "tools/digimatic-sim/simulator.h"

namespace tv::testkit {

class ServedLogger {
 public:
  explicit ServedLogger(digimatic::SimulatorConfig config)
      : sim_(std::move(config)), thread_([this] { sim_.Serve(); }) {}
  ~ServedLogger() { Stop(); }
  ServedLogger(const ServedLogger&) = delete;
  ServedLogger& operator=(const ServedLogger&) = delete;

  digimatic::LoggerSimulator& sim() { return sim_; }
  /// Stops serving; the simulator's record of commands and hang-ups stays readable.
  void Stop() {
    if (!thread_.joinable()) return;
    sim_.Stop();
    thread_.join();
  }

 private:
  digimatic::LoggerSimulator sim_;
  std::thread thread_;
};

}  // namespace tv::testkit
