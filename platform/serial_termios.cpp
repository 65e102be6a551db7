// The serial port on a Linux terminal device: the settings string "COM1:2400,N,8,1" as termios
// settings, raw, with the modem-control lines ignored (CLOCAL, no HUPCL) so that a port without
// carrier neither blocks the open nor hangs up on close.
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/serial.h"
#include "platform/system_error.h"

namespace tv {
namespace {

// The driver's count of lost input (hardware and buffer overruns); false where the device keeps
// none (a pseudo-terminal).
bool ReadOverruns(int fd, long& count) {
  serial_icounter_struct counters{};
  if (::ioctl(fd, TIOCGICOUNT, &counters) != 0) return false;
  count = static_cast<long>(counters.overrun) + static_cast<long>(counters.buf_overrun);
  return true;
}

}  // namespace

TermiosSerialPort::~TermiosSerialPort() { CloseDevice(); }

void TermiosSerialPort::Fail(int number, const std::string& what, int errno_value) {
  std::string text = ErrorText(number) + ": " + what + " (" + device_;
  if (errno_value != 0) text += ": " + std::string(std::strerror(errno_value));
  text += ")";
  throw SystemError(number, text);
}

void TermiosSerialPort::OpenDevice() {
  // Without O_NONBLOCK the open of a real port waits for carrier.
  const int fd = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) Fail(err::kDeviceUnavailable, "cannot open the serial device", errno);
  auto refuse = [&](const char* what, int e) {
    ::close(fd);
    Fail(err::kDeviceUnavailable, what, e);
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) refuse("cannot look at the serial device", errno);
  if (!S_ISCHR(st.st_mode)) refuse("the serial device is not a character device", 0);
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) refuse("the serial device is not a terminal device", errno);
  ::cfmakeraw(&tio);
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP);
  tio.c_iflag |= IGNBRK;
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | HUPCL | CRTSCTS);
  tio.c_cflag |= CS8 | CREAD | CLOCAL;
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  if (::cfsetispeed(&tio, B2400) != 0 || ::cfsetospeed(&tio, B2400) != 0)
    refuse("cannot set 2400 baud", errno);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) refuse("cannot configure the serial device", errno);
  // With CLOCAL set the port no longer waits for carrier: reads and writes may block again.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    refuse("cannot configure the serial device", errno);
  if (::tcflush(fd, TCIFLUSH) != 0) refuse("cannot discard the waiting input", errno);
  fd_ = fd;
  have_counters_ = ReadOverruns(fd_, overruns_);
}

void TermiosSerialPort::CloseDevice() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  have_counters_ = false;
}

void TermiosSerialPort::CheckOverrun() {
  long now = 0;
  if (!have_counters_ || !ReadOverruns(fd_, now)) return;
  if (now != overruns_) {
    overruns_ = now;
    Fail(err::kCommBufferOverflow, "input from the serial device was lost");
  }
}

std::string TermiosSerialPort::Read(int timeout_ms) {
  if (fd_ < 0) Fail(err::kDeviceUnavailable, "the serial port is not open");
  pollfd pfd{fd_, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&pfd, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) Fail(err::kDeviceFault, "cannot wait for the serial device", errno);
  if (ready == 0) Fail(err::kDeviceTimeout, "no answer from the serial device");
  if ((pfd.revents & POLLIN) == 0) {
    if ((pfd.revents & POLLHUP) != 0) Fail(err::kDeviceIo, "the serial device hung up");
    Fail(err::kDeviceFault, "the serial device reports a fault");
  }
  char buf[256];
  ssize_t n;
  do {
    n = ::read(fd_, buf, sizeof buf);
  } while (n < 0 && errno == EINTR);
  if (n == 0) Fail(err::kDeviceIo, "the serial device hung up");
  if (n < 0)
    Fail(errno == EIO ? err::kDeviceIo : err::kDeviceFault, "cannot read from the serial device",
         errno);
  CheckOverrun();
  return std::string(buf, static_cast<std::size_t>(n));
}

void TermiosSerialPort::Write(std::string_view bytes) {
  if (fd_ < 0) Fail(err::kDeviceUnavailable, "the serial port is not open");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms());
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) Fail(err::kDeviceTimeout, "the serial device does not take output");
    pollfd pfd{fd_, POLLOUT, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) Fail(err::kDeviceFault, "cannot wait for the serial device", errno);
    if (ready == 0) Fail(err::kDeviceTimeout, "the serial device does not take output");
    if ((pfd.revents & POLLHUP) != 0) Fail(err::kDeviceIo, "the serial device hung up");
    if ((pfd.revents & POLLOUT) == 0) Fail(err::kDeviceFault, "the serial device reports a fault");
    // The port blocks again once it is open; this write takes only what fits, so a line that is
    // not drained cannot hold the write past the time-out.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) != 0)
      Fail(err::kDeviceFault, "cannot write to the serial device", errno);
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    const int write_errno = errno;
    ::fcntl(fd_, F_SETFL, flags);
    errno = write_errno;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0)
      Fail(errno == EIO ? err::kDeviceIo : err::kDeviceFault, "cannot write to the serial device",
           errno);
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace tv
