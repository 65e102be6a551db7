// bench-bare: a program linked as the suite's programs are (the same libraries, the same link
// options) that does nothing of its own, the floor of a start.
//   bench-bare                    prints one line and exits (the start-up floor)
//   bench-bare chain N STATE      N starts in a chain, each reading the state file STATE handed to
//                                 it and writing it again for the next, as the programs hand the
//                                 shared state on, then starting the next in its place (exec)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc == 1) {
    std::puts("bare");
    return 0;
  }
  if (argc != 4 || std::string(argv[1]) != "chain") return 2;
  const int n = std::atoi(argv[2]);
  static char state[1 << 16];
  int fd = ::open(argv[3], O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  const ssize_t size = ::read(fd, state, sizeof state);
  ::close(fd);
  if (size < 0) return 1;
  fd = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, state, static_cast<std::size_t>(size)) != size || ::close(fd) != 0) return 1;
  if (n <= 1) return 0;
  const std::string next = std::to_string(n - 1);
  ::execl("/proc/self/exe", argv[0], "chain", next.c_str(), argv[3], static_cast<char*>(nullptr));
  return 1;
}
