/*
 * Opens a pseudo-terminal pair and swaps it for a fresh one on request. OpenPair sets the
 * descriptors and the name together at its end, after each step that can throw, so a failed open
 * leaves them as they were. ClosePair resets both descriptors to -1 and so may run twice.
 */
#include "tools/digimatic-sim/pty.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace tv::digimatic {

PseudoTerminal::PseudoTerminal() { OpenPair(); }

PseudoTerminal::~PseudoTerminal() { ClosePair(); }

void PseudoTerminal::OpenPair() {
  const int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m < 0) throw std::runtime_error(std::string("no pseudo-terminal: ") + std::strerror(errno));
  char name[128] = {};
  if (::grantpt(m) != 0 || ::unlockpt(m) != 0 || ::ptsname_r(m, name, sizeof name) != 0) {
    const int e = errno;
    ::close(m);
    throw std::runtime_error(std::string("pseudo-terminal not usable: ") + std::strerror(e));
  }
  const int s = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (s < 0) {
    const int e = errno;
    ::close(m);
    throw std::runtime_error(std::string("cannot open ") + name + ": " + std::strerror(e));
  }
  // With the default settings the terminal would echo the simulator's answers back to the master
  // as if they were commands, and turn CR into LF.
  termios tio{};
  if (::tcgetattr(s, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(s, TCSANOW, &tio);
  }
  ::fcntl(m, F_SETFL, ::fcntl(m, F_GETFL) | O_NONBLOCK);
  master_ = m;
  slave_ = s;
  slave_name_ = name;
}

void PseudoTerminal::ClosePair() {
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  master_ = slave_ = -1;
}

void PseudoTerminal::Link(const std::string& path) const {
  if (path.empty()) return;
  const std::string temp = path + ".new";
  ::unlink(temp.c_str());  // a leftover of an earlier run; a failure shows at the symlink
  if (::symlink(slave_name_.c_str(), temp.c_str()) != 0 ||
      ::rename(temp.c_str(), path.c_str()) != 0)
    throw std::runtime_error("cannot link " + path + " to " + slave_name_ + ": " +
                             std::strerror(errno));
}

void PseudoTerminal::HangUp(const std::string& link) {
  const int old_master = master_;
  const int old_slave = slave_;
  // Cleared first, so a failing OpenPair leaves -1 here and not the numbers closed below. The old
  // pair still exists while the new one opens, so the device names differ.
  master_ = slave_ = -1;
  try {
    OpenPair();
    Link(link);
  } catch (...) {
    if (old_master >= 0) ::close(old_master);
    if (old_slave >= 0) ::close(old_slave);
    throw;
  }
  ::close(old_slave);
  ::close(old_master);
}

}  // namespace tv::digimatic
