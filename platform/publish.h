// Publishing a document: it is written under a hidden temporary name in the folder it goes to,
// every write checked, and takes its final name only when it is complete, so a failure or a kill
// never leaves a torn file under a final name. Two modes: the replacement of a named file (the
// state file, the exports), renamed over the old one, and a new numbered document (print jobs,
// screen prints, chart pages), which takes the first free number by a step that never replaces
// anything.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace tv {

/// The prefix of every temporary file of the I/O layer (hidden, in the target's folder).
inline constexpr std::string_view kTemporaryPrefix = ".tvtmp-";

/// Whether a file name (without its folder) is one of the layer's temporary files.
bool IsTemporaryName(std::string_view basename);

/// Removes this program's stale temporaries in folder: those of a publication of this machine
/// whose process is gone (a program killed while it wrote a document), and those of this process
/// that no live publication holds. Temporaries of other machines and of live programs stay.
void RemoveStaleTemporaries(const std::string& folder_host_path);

/// The host path folder/PREFIX-NNNN.EXT of the first number no file of the prefix has, with any
/// extension (the series PublishNumbered takes from), for a tool that must be given a name before
/// it writes; nothing is taken. Raises SystemError(kFileAlreadyExists) when none is free.
std::string FreeNumberedName(const std::string& folder_host_path, const std::string& prefix,
                             const std::string& ext);

/// A document written under a hidden temporary name in its target folder, then published.
class Publication {
 public:
  /// Creates the temporary file (0666 & ~umask, O_EXCL|O_NOFOLLOW|O_CLOEXEC) in folder. The hook,
  /// when given, is asked before the creation (kCreate), each write (kWrite), the sync (kSync) and
  /// the rename (kRename), with the temporary's path (the final path for kRename).
  static Publication Begin(const std::string& folder_host_path, FaultHook const* fault = nullptr);

  Publication(Publication&&) noexcept;
  Publication& operator=(Publication&&) noexcept;
  Publication(const Publication&) = delete;
  Publication& operator=(const Publication&) = delete;
  /// An unpublished temporary is removed.
  ~Publication();

  /// The temporary's descriptor, for a writer that writes on its own (its writes are checked by
  /// that writer); -1 once published.
  int fd() const { return fd_; }
  const std::string& temp_path() const { return temp_path_; }
  const std::string& folder() const { return folder_; }

  /// Writes all of bytes; raises SystemError (a full disk, EIO) for any write that fails.
  void Write(std::string_view bytes);

  /// Named mode: syncs when asked, then renames over target (a link at target is replaced, never
  /// followed). Raises SystemError; on failure the temporary is removed, no file is left under the
  /// target name that was not there, and the old file stays.
  void ReplaceNamed(const std::string& target_host_path, bool sync = true);

  /// Numbered mode: syncs, then takes the first free folder/PREFIX-NNNN.EXT (ext with or without
  /// its dot) by an exclusive step that never replaces anything, and returns that host path. The
  /// numbers of a prefix are one series across every extension: a number any file of the prefix
  /// has is not free. Raises SystemError (a failed sync, no free number: err::kFileAlreadyExists).
  std::string PublishNumbered(const std::string& prefix, const std::string& ext);

  /// Removes the temporary now (as the destructor would).
  void Abandon();

 private:
  Publication() = default;
  void Check(FileOp op, const std::string& path) const;
  void SyncAndClose(bool sync);
  void Published();
  int fd_ = -1;
  std::string folder_;
  std::string temp_path_;
  FaultHook const* fault_ = nullptr;
};

}  // namespace tv
