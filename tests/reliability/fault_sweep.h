// Fault injection at every file operation in turn: a hook that counts the operations of a run
// and fails the chosen one (once, or from then on) with an errno, the files of a work directory
// taken before and after, and the checks every faulted run must pass.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/testkit/headless_run.h"

namespace tv::reliability {

/// The failures placed at each operation: a full disk, a device error, a write-protected disk.
inline constexpr int kErrnos[] = {ENOSPC, EIO, EROFS};

inline const char* ErrnoName(int e) {
  switch (e) {
    case ENOSPC:
      return "ENOSPC";
    case EIO:
      return "EIO";
    case EROFS:
      return "EROFS";
    default:
      return "errno";
  }
}

/// Counts the file operations and fails operation `at` (1-based; 0: none) with `errno_value`,
/// only that once or that one and every one after it.
struct FaultAt {
  FaultAt() = default;
  FaultAt(int at_op, int e, bool from_then_on)
      : at(at_op), errno_value(e), persistent(from_then_on) {}
  int at = 0;
  int errno_value = 0;
  bool persistent = false;
  int ops = 0;
  bool fired = false;
  std::vector<std::string> paths;  ///< the host path of each operation, in order
  FaultHook hook() {
    return [this](FileOp, const std::string& path) {
      ++ops;
      paths.push_back(path);
      if (at == 0 || ops < at || (ops > at && !persistent)) return 0;
      fired = true;
      return errno_value;
    };
  }
  /// The number of the first operation on a file whose path ends with `name` (0: none).
  int FirstOn(const std::string& name) const {
    for (std::size_t i = 0; i < paths.size(); ++i)
      if (paths[i].size() >= name.size() &&
          paths[i].compare(paths[i].size() - name.size(), name.size(), name) == 0)
        return static_cast<int>(i) + 1;
    return 0;
  }
  std::string Describe() const {
    return std::string(ErrnoName(errno_value)) + " at operation " + std::to_string(at) +
           (persistent ? " and after" : " once");
  }
};

/// Every regular file below root, by its path relative to root, with its bytes.
inline std::map<std::string, std::string> FileImage(const std::string& root) {
  std::map<std::string, std::string> image;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    image[std::filesystem::relative(e.path(), root).string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return image;
}

/// The record length of a database file by its relative path (0: not a file whose growth is
/// checked record by record).
using RecordLengthOf = std::function<int(const std::string& path)>;

/// Every database file that existed before (record_length(path) != 0) is still there with its
/// old bytes first, and what was appended is whole records, each the same as the record at that
/// place after the run without a fault (so nothing is lost, doubled or half written).
inline void ExpectDatabaseIntact(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after,
                                 const std::map<std::string, std::string>& clean,
                                 const RecordLengthOf& record_length) {
  for (const auto& [path, old] : before) {
    const int reclen = record_length(path);
    if (reclen == 0) continue;
    SCOPED_TRACE(path);
    auto it = after.find(path);
    ASSERT_NE(it, after.end());
    const std::string& now = it->second;
    ASSERT_GE(now.size(), old.size());
    EXPECT_EQ(now.substr(0, old.size()), old);
    EXPECT_EQ((now.size() - old.size()) % static_cast<std::size_t>(reclen), 0u);
    const std::string& full = clean.at(path);
    ASSERT_LE(now.size(), full.size());
    EXPECT_EQ(now, full.substr(0, now.size()));
  }
}

/// Whether the database (every file below a ...DATA folder) is the same after a run as before it,
/// file by file; a file that differs is named in the failure.
inline ::testing::AssertionResult SameDatabase(const std::map<std::string, std::string>& before,
                                               const std::map<std::string, std::string>& after) {
  auto database = [](const std::map<std::string, std::string>& files) {
    std::map<std::string, std::string> db;
    for (const auto& [path, bytes] : files)
      if (path.find("DATA/") != std::string::npos) db[path] = bytes;
    return db;
  };
  const auto a = database(before), b = database(after);
  for (const auto& [path, bytes] : a) {
    const auto it = b.find(path);
    if (it == b.end()) return ::testing::AssertionFailure() << path << " is gone";
    if (it->second != bytes) return ::testing::AssertionFailure() << path << " changed";
  }
  for (const auto& [path, bytes] : b)
    if (!a.count(path)) return ::testing::AssertionFailure() << path << " appeared";
  return ::testing::AssertionSuccess();
}

/// Whether some screen of the run showed an error: a line on row 25 that the run without a
/// fault never showed, or one of the given texts.
inline bool ShowedError(const testkit::RunResult& run, const testkit::RunResult& clean,
                        const std::vector<std::string>& texts = {}) {
  auto row25s = [](const testkit::RunResult& r) {
    std::vector<std::string> rows;
    for (const Snapshot& s : r.snapshots) rows.push_back(testkit::RunResult::Row(s, 25));
    rows.push_back(testkit::RunResult::Row(r.final_screen, 25));
    return rows;
  };
  const std::vector<std::string> normal = row25s(clean);
  for (const std::string& row : row25s(run)) {
    if (row.find_first_not_of(' ') == std::string::npos) continue;
    if (std::find(normal.begin(), normal.end(), row) == normal.end()) return true;
  }
  for (const Snapshot& s : run.snapshots)
    for (const std::string& t : texts)
      if (s.text.find(t) != std::string::npos) return true;
  return false;
}

}  // namespace tv::reliability
