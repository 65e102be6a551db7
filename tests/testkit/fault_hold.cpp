/*
 * The hook counts matching operations and parks the nth on a condition variable until released;
 * one mutex guards the count, both flags and the path.
 */
#include "tests/testkit/fault_hold.h"

namespace tv::testkit {

FaultHold::FaultHold(FileOp op, std::string path_part, int nth, int fail_errno)
    : op_(op), part_(std::move(path_part)), nth_(nth), fail_errno_(fail_errno) {}

FaultHold::~FaultHold() { Release(); }

FaultHook FaultHold::hook() {
  return [this](FileOp op, const std::string& path) { return Reached(op, path); };
}

int FaultHold::Reached(FileOp op, const std::string& path) {
  if (op != op_ || (!part_.empty() && path.find(part_) == std::string::npos)) return 0;
  std::unique_lock<std::mutex> lock(mutex_);
  // Just the exact nth match stops: with nth 3, the first, second, fourth and later ones return 0
  // at once.
  if (++seen_ != nth_) return 0;
  held_ = true;
  held_path_ = path;
  changed_.notify_all();
  // Waiting gives up the mutex, so WaitHeld and Release can get in; an earlier Release makes this
  // return immediately.
  changed_.wait(lock, [this] { return released_; });
  return fail_errno_;
}

void FaultHold::WaitHeld() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return held_; });
}

void FaultHold::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

bool FaultHold::held() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

std::string FaultHold::held_path() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_path_;
}

}  // namespace tv::testkit
