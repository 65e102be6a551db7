// A fault hook that holds an operation: the n-th operation of a kind on a matching path blocks
// until the test lets it go on, so a test can make two writers overlap exactly where it wants,
// without timing. Usable from threads: the held operation blocks its own thread, the test waits
// for it with WaitHeld and lets it go with Release.
//
//     testkit::FaultHold hold(FileOp::kWrite, "SAMPLES.1", 3);
//     files_a.SetFaultHook(hold.hook());
//     std::thread a([&] { ... writer A ... });   // stops before its third write
//     hold.WaitHeld();
//     ... writer B runs to the end ...
//     hold.Release();
//     a.join();
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/io.h"

namespace tv::testkit {

class FaultHold {
 public:
  /// Holds the nth operation op on a path that contains path_part (empty: any path). When
  /// released, the held operation fails with fail_errno (0: it goes on).
  FaultHold(FileOp op, std::string path_part, int nth = 1, int fail_errno = 0);
  FaultHold(const FaultHold&) = delete;
  FaultHold& operator=(const FaultHold&) = delete;
  /// Lets a held operation go on, so no thread stays blocked.
  ~FaultHold();

  /// The hook to install; it refers to this object, which must outlive every use of it.
  FaultHook hook();
  /// Blocks until the operation is held.
  void WaitHeld();
  /// Lets the held operation go on (or lets it through at once when it comes later).
  void Release();
  /// Whether the operation has been reached.
  bool held() const;
  /// The path of the held operation.
  std::string held_path() const;

 private:
  int Reached(FileOp op, const std::string& path);
  const FileOp op_;
  const std::string part_;
  const int nth_;
  const int fail_errno_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int seen_ = 0;
  bool held_ = false;
  bool released_ = false;
  std::string held_path_;
};

}  // namespace tv::testkit
