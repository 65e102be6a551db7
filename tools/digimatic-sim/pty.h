// A pseudo-terminal pair for the logger simulator: the simulator talks on the master side, the
// program under test opens the slave side as its serial device. The pair keeps a descriptor of
// the slave open in raw mode for its whole life, so a program that closes and reopens the port
// causes no hang-up on the master side; a link at a fixed path can name the slave.
#pragma once

#include <string>

namespace tv::digimatic {

class PseudoTerminal {
 public:
  /// Opens a new pair; raises std::runtime_error when the system has none to give.
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  /// The master side (non-blocking).
  int master() const { return master_; }
  /// The slave's device name (/dev/pts/N).
  const std::string& slave_name() const { return slave_name_; }

  /// Points a symbolic link at the slave (replacing what is there, in one rename).
  void Link(const std::string& path) const;

  /// Hangs up: a new pair takes this one's place (the link, when given, points at it before the
  /// old pair goes), then the old master and slave are closed, so a reader on the old slave sees
  /// the end of its input.
  void HangUp(const std::string& link);
  /// Closes the pair for good: the slave's device goes away, and master() is -1.
  void Close() { ClosePair(); }

 private:
  void OpenPair();
  void ClosePair();
  int master_ = -1;
  int slave_ = -1;
  std::string slave_name_;
};

}  // namespace tv::digimatic
