// The serial port on a pseudo-terminal: the item rule of the logger's answers, the port settings,
// input waiting at the open, time-outs, hang-ups and the devices that cannot be a port.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/serial.h"
#include "platform/system_error.h"
#include "tests/testkit/error_of.h"
#include "tests/testkit/headless_run.h"
#include "tools/digimatic-sim/pty.h"

namespace tv {
namespace {

using digimatic::PseudoTerminal;

// Writes on the master side, so the bytes reach the port as if the logger had sent them. A failed
// ASSERT here returns from this helper alone: the calling test is marked failed but runs on.
void SendToPort(const PseudoTerminal& pty, const std::string& bytes) {
  ASSERT_EQ(::write(pty.master(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// What the port sent, as the other end reads it (waits up to a second for the first byte).
std::string ReadFromPort(const PseudoTerminal& pty) {
  pollfd pfd{pty.master(), POLLIN, 0};
  std::string got;
  // Once something has arrived, 50 ms of silence counts as the end of the output, so a short
  // command does not cost the full second.
  while (::poll(&pfd, 1, got.empty() ? 1000 : 50) > 0) {
    char buf[256];
    const ssize_t n = ::read(pty.master(), buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

using testkit::ErrorOf;

TEST(SerialPort, ItemsFollowTheReadingRule) {
  // clang-format off
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> items;
  } cases[] = {
      {"one item per line", "+0012.345\r-0012.345\r8\r", {"+0012.345", "-0012.345", "8"}},
      {"commas on one line", "+0012.345,+0001.005,8\r", {"+0012.345", "+0001.005", "8"}},
      {"leading and trailing blanks", "   +0012.345  \r8 \r", {"+0012.345", "8"}},
      {"a line feed after the carriage return", "A\r\nB,C\r\n8\r\n", {"A", "B", "C", "8"}},
      {"an empty item", "\r,8\r", {"", "", "8"}},
      {"quotes keep commas and blanks", "\" a, b \",8\r", {" a, b ", "8"}},
      {"bytes after a closing quote are dropped", "\"ab\"cd,8\r", {"ab", "8"}},
      {"a line feed that follows no carriage return is kept", "A,\nB\r", {"A", "\nB"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    PseudoTerminal pty;
    TermiosSerialPort port(pty.slave_name());
    port.set_timeout_ms(1000);
    port.Open();
    // Sent after Open, because opening throws away input that is already waiting.
    SendToPort(pty, c.bytes);
    std::vector<std::string> got;
    // One read per expected item; if the port yields too few, ReadItem throws its time-out and the
    // test fails.
    for (std::size_t i = 0; i < c.items.size(); ++i) got.push_back(port.ReadItem());
    EXPECT_EQ(got, c.items) << c.name;
  }
}

// Input arrives in pieces of any size: an item, a carriage return and its line feed may each be
// split between two reads.
TEST(SerialPort, ItemsSplitAcrossReadsReadTheSame) {
  const std::string bytes = "  +0012.345 \r\n\"a,b\",8\r\n";
  // The text is 23 bytes long: a chunk of 1 parts each carriage return from its line feed, while
  // 64 holds everything in one piece.
  for (std::size_t chunk : {1u, 2u, 3u, 5u, 64u}) {
    BufferSerialPort port(bytes, chunk);
    port.Open();
    std::vector<std::string> got;
    for (int i = 0; i < 3; ++i) got.push_back(port.ReadItem());
    EXPECT_EQ(got, (std::vector<std::string>{"+0012.345", "a,b", "8"})) << chunk;
    // The last line feed belongs to the carriage return before it, so a fourth read must find
    // nothing and not an empty item.
    EXPECT_EQ(ErrorOf([&] { port.ReadItem(); }), err::kDeviceTimeout) << chunk;
  }
}

TEST(SerialPort, OpenConfiguresRaw2400Baud8N1WithoutModemControl) {
  PseudoTerminal pty;
  TermiosSerialPort port(pty.slave_name());
  port.Open();
  // Terminal settings belong to the device and not to one descriptor, so a second open of the
  // slave sees what the port set. O_NOCTTY keeps it from becoming the test's controlling terminal.
  const int fd = ::open(pty.slave_name().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios tio{};
  ASSERT_EQ(::tcgetattr(fd, &tio), 0);
  ::close(fd);
  EXPECT_EQ(::cfgetispeed(&tio), static_cast<speed_t>(B2400));
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B2400));
  // CSIZE is a field of several bits, so it is masked and compared whole.
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | HUPCL | CRTSCTS), 0u);
  EXPECT_NE(tio.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  // ICRNL would turn the carriage return that ends an item into a line feed, and the XON/XOFF
  // flags would take bytes out of the data as flow control.
  EXPECT_EQ(tio.c_iflag & (ICRNL | IXON | IXOFF), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
}

TEST(SerialPort, CommandLineEndsWithCarriageReturn) {
  PseudoTerminal pty;
  TermiosSerialPort port(pty.slave_name());
  port.Open();
  port.WriteLine("S1A0001");
  EXPECT_EQ(ReadFromPort(pty), "S1A0001\r");
}

TEST(SerialPort, InputWaitingBeforeTheOpenIsDiscarded) {
  PseudoTerminal pty;
  SendToPort(pty, "OLD\r");
  TermiosSerialPort port(pty.slave_name());
  port.set_timeout_ms(1000);
  port.Open();
  SendToPort(pty, "NEW\r");
  EXPECT_EQ(port.ReadItem(), "NEW");
}

TEST(SerialPort, SilenceIsATimeoutAndTheCutItemGoesOnAfterIt) {
  PseudoTerminal pty;
  TermiosSerialPort port(pty.slave_name());
  port.set_timeout_ms(150);
  port.Open();
  SendToPort(pty, "+001");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorOf([&] { port.ReadItem(); }), err::kDeviceTimeout);
  const auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound sits 10 ms under the time-out to allow for timer rounding; the upper one is
  // loose for slow machines.
  EXPECT_GE(waited, std::chrono::milliseconds(140));
  EXPECT_LT(waited, std::chrono::seconds(3));
  // The port must have kept "+001" through the time-out, so these bytes complete it to
  // "+0012.345".
  SendToPort(pty, "2.345\r");
  EXPECT_EQ(port.ReadItem(), "+0012.345");
}

TEST(SerialPort, HangUpIsAnInputOutputError) {
  PseudoTerminal pty;
  TermiosSerialPort port(pty.slave_name());
  port.set_timeout_ms(1000);
  port.Open();
  pty.HangUp("");
  // The hang-up must be told apart from silence, which would give kDeviceTimeout.
  EXPECT_EQ(ErrorOf([&] { port.ReadItem(); }), err::kDeviceIo);
}

// Output the other end never takes fills the line's buffer: the write gives up at the time-out.
TEST(SerialPort, OutputNotTakenIsATimeout) {
  PseudoTerminal pty;
  TermiosSerialPort port(pty.slave_name());
  port.set_timeout_ms(150);
  port.Open();
  const auto start = std::chrono::steady_clock::now();
  // 4 << 20 is 4,194,304 bytes, far more than a terminal buffers, and nothing reads the master.
  EXPECT_EQ(ErrorOf([&] { port.Write(std::string(4 << 20, 'x')); }), err::kDeviceTimeout);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST(SerialPort, AnOverlongItemIsADeviceFault) {
  PseudoTerminal pty;
  TermiosSerialPort port(pty.slave_name());
  port.set_timeout_ms(1000);
  port.Open();
  SendToPort(pty, std::string(300, 'x') + "\r");
  EXPECT_EQ(ErrorOf([&] { port.ReadItem(); }), err::kDeviceFault);
  EXPECT_TRUE(port.item_rejected());
}

// A read that waits calls the idle work (a program presents its screen) before the wait and
// between slices of it, and still times out at its time-out; input that comes is read as ever. A
// port on bytes that has none left gives up at once, idle work or not.
TEST(SerialPort, IdleWorkRunsWhileAReadWaits) {
  PseudoTerminal pty;
  TermiosSerialPort port(pty.slave_name());
  int idle = 0;
  port.set_idle([&idle] { ++idle; });
  port.set_timeout_ms(8 * SerialPort::kIdleSliceMs);
  port.Open();
  EXPECT_EQ(ErrorOf([&] { port.ReadItem(); }), err::kDeviceTimeout);
  EXPECT_GE(idle, 2);
  SendToPort(pty, "+0012.345\r");
  EXPECT_EQ(port.ReadItem(), "+0012.345");

  BufferSerialPort bytes("8\r");
  int buffer_idle = 0;
  bytes.set_idle([&buffer_idle] { ++buffer_idle; });
  bytes.set_timeout_ms(60000);
  bytes.Open();
  EXPECT_EQ(bytes.ReadItem(), "8");
  EXPECT_EQ(ErrorOf([&] { bytes.ReadItem(); }), err::kDeviceTimeout);
  EXPECT_EQ(buffer_idle, 2);  // once before each of the two reads: no spinning until the time-out
}

// The rest of a rejected item is dropped up to its end: reading on gives the item after it, never
// its tail, whether the reader goes on at once or skips first, however the bytes arrive.
TEST(SerialPort, TheRestOfARejectedItemIsDroppedUpToItsEnd) {
  // clang-format off
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"digits ended by a carriage return", std::string(270, '1') + "\r+0012.345\r8\r"},
      {"ended by a comma", std::string(600, '7') + ",+0012.345,8\r"},
      {"quoted, with commas inside", "\"" + std::string(250, 'q') + ",a,b,c,d,e,f\",+0012.345\r8\r"},
      {"a quote inside an unquoted item is a byte", std::string(256, 'z') + "\"zz\r+0012.345\r8\r"},
  };
  // clang-format on
  for (const Case& c : cases) {
    for (bool skip_first : {false, true}) {
      for (std::size_t chunk : {1u, 7u, 64u}) {
        SCOPED_TRACE(std::string(c.name) + (skip_first ? ", skipped first" : "") + ", chunk " +
                     std::to_string(chunk));
        BufferSerialPort port(c.bytes, chunk);
        port.Open();
        EXPECT_EQ(ErrorOf([&] { port.ReadItem(); }), err::kDeviceFault);
        EXPECT_TRUE(port.item_rejected());
        if (skip_first) port.SkipRejectedItem();
        EXPECT_EQ(port.ReadItem(), "+0012.345");
        EXPECT_FALSE(port.item_rejected());
        EXPECT_EQ(port.ReadItem(), "8");
        port.SkipRejectedItem();  // nothing pending: takes nothing
        EXPECT_EQ(ErrorOf([&] { port.ReadItem(); }), err::kDeviceTimeout);
      }
    }
  }
}

// Whatever keeps the port from opening is "device unavailable", which the operator can correct and
// retry; never "file not found", which would end the program.
TEST(SerialPort, EveryFailureToOpenIsDeviceUnavailable) {
  testkit::WorkDir dir;
  dir.Write("plain.txt", "not a device");
  dir.Write("folder/x", "");
  // clang-format off
  struct Case {
    const char* name;
    std::string device;
  } cases[] = {
      {"missing device", dir.path() + "/LOGGER.TTY"},
      {"regular file", dir.path() + "/plain.txt"},
      {"folder", dir.path() + "/folder"},
      {"character device that is no terminal", "/dev/null"},
  };
  // clang-format on
  for (const Case& c : cases) {
    TermiosSerialPort port(c.device);
    EXPECT_EQ(ErrorOf([&] { port.Open(); }), err::kDeviceUnavailable) << c.name;
    // /dev/null can be opened as a file and fails only as a terminal, so the port must also not
    // count as open after a late failure.
    EXPECT_FALSE(port.is_open()) << c.name;
  }
}

TEST(SerialPort, ReadAndWriteOnAClosedPortAreDeviceUnavailable) {
  TermiosSerialPort port("/dev/null");
  EXPECT_EQ(ErrorOf([&] { port.WriteLine("S1A0001"); }), err::kDeviceUnavailable);
  EXPECT_EQ(ErrorOf([&] { port.ReadItem(); }), err::kDeviceUnavailable);
}

TEST(SerialPort, SettingsGiveTheDeviceAndTheTimeout) {
  PseudoTerminal pty;
  auto port = MakeSerialPort(
      Settings::FromValues({{"serial_device", pty.slave_name()}, {"serial_timeout_ms", "120"}}));
  EXPECT_EQ(port->timeout_ms(), 120);
  port->Open();
  EXPECT_TRUE(port->is_open());
  EXPECT_EQ(MakeSerialPort(Settings::FromValues({}))->timeout_ms(), SerialPort::kDefaultTimeoutMs);
  // A device named without a folder is looked for in the working directory.
  testkit::WorkDir dir;
  pty.Link(dir.path() + "/LOGGER.TTY");
  auto linked = MakeSerialPort(
      Settings::FromValues({{"serial_device", "LOGGER.TTY"}, {"work_dir", dir.path()}}));
  linked->Open();
  EXPECT_TRUE(linked->is_open());
  EXPECT_EQ(MakeSerialPort(Settings::FromValues({{"serial_timeout_ms", "soon"}}))->timeout_ms(),
            SerialPort::kDefaultTimeoutMs);
}

}  // namespace
}  // namespace tv
