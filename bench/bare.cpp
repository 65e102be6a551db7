// bench-bare: a program linked as the suite's programs are (the same libraries, the same link
// options) that does nothing of its own, the floor of a start.
//   bench-bare                    prints one line and exits (the start-up floor)
//   bench-bare chain N STATE      N starts in a chain, each reading the state file STATE handed to
//                                 it and writing it again for the next as the programs hand the
//                                 shared state on (whole, under a temporary name in its folder,
//                                 then renamed over the old one, not synced), then starting the
//                                 next in its place (exec)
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
  const std::string path = argv[3];
  const std::size_t slash = path.rfind('/');
  const std::string temp =
      (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".tvtmp-bare-" +
      std::to_string(::getpid());
  fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return 1;
  if (::write(fd, state, static_cast<std::size_t>(size)) != size || ::close(fd) != 0 ||
      std::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return 1;
  }
  if (n <= 1) return 0;
  const std::string next = std::to_string(n - 1);
  ::execl("/proc/self/exe", argv[0], "chain", next.c_str(), argv[3], static_cast<char*>(nullptr));
  return 1;
}
