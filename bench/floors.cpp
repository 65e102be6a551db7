// bench-floor: what the machine could do at best for the jobs bench/run times, each writing the
// same bytes the suite writes (bench/run compares them with cmp) and doing nothing else: read the
// input once, convert it with the standard library, write the output with one write.
//
//   bench-floor import-csv TABLE.CSV SAMPLES [--sync]      append the table's samples as records
//   bench-floor import-dif TABLE.DIF SAMPLES [--sync]
//   bench-floor import-fixed TABLE.FIX SAMPLES DECIMALS [--sync]
//   bench-floor export-dif SAMPLES OUT [--sync]            the study's samples as the DIF file
//   bench-floor export-fixed SAMPLES OUT DECIMALS [--sync] ... and as the fixed-length lines
//   bench-floor capability VALUES                          the capability figures of each line
//
// The study is the benchmark's: a "CTL" study of 3 characteristics of 5 readings (records of 125
// bytes: date, time, comment, 15 bytes of zeros, then per characteristic its flag and 6 reading
// slots, the unused one blank). DECIMALS lists each characteristic's decimals ("3,2,3"); a fixed
// field is 5 characters wider than its decimals. --sync makes the write durable (fdatasync) before
// the file is closed, as the suite does once per transfer where it syncs.
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kChars = 3;
constexpr int kReadings = 5;
constexpr int kSlots = 6;
constexpr std::size_t kBlockOffset = 50;
constexpr std::size_t kBlockWidth = 1 + 4 * kSlots;
constexpr std::size_t kRecord = kBlockOffset + kChars * kBlockWidth;  // 125

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench-floor: %s\n", what.c_str());
  std::exit(1);
}

std::string ReadAll(const char* path) {
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) Fail(std::string("cannot open ") + path);
  std::string data;
  const off_t size = ::lseek(fd, 0, SEEK_END);
  data.resize(static_cast<std::size_t>(size));
  if (::pread(fd, data.data(), data.size(), 0) != static_cast<ssize_t>(data.size()))
    Fail("short read");
  ::close(fd);
  return data;
}

void WriteAll(const char* path, const std::string& bytes, bool append, bool sync) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
  if (fd < 0) Fail(std::string("cannot open ") + path);
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    Fail("short write");
  if (sync && ::fdatasync(fd) != 0) Fail("fdatasync failed");
  if (::close(fd) != 0) Fail("close failed");
}

std::vector<int> Decimals(const char* list) {
  std::vector<int> d;
  for (const char* p = list; *p;) {
    int v = 0;
    p = std::from_chars(p, p + std::strlen(p), v).ptr;
    d.push_back(v);
    if (*p == ',') ++p;
  }
  if (d.size() != kChars) Fail("DECIMALS needs one value per characteristic");
  return d;
}

// ---- records ---------------------------------------------------------------------------------

struct Sample {
  std::string_view date, time, comment;
  float readings[kChars][kReadings];
};

void Text(std::string& record, std::size_t at, std::string_view text, std::size_t width) {
  const std::size_t n = std::min(text.size(), width);
  std::memcpy(record.data() + at, text.data(), n);
  std::memset(record.data() + at + n, ' ', width - n);
}

void AppendRecord(std::string& out, const Sample& s) {
  std::string record(kRecord, '\0');
  Text(record, 0, s.date, 10);
  Text(record, 10, s.time, 5);
  Text(record, 15, s.comment, 20);
  for (int c = 0; c < kChars; ++c) {
    char* block = record.data() + kBlockOffset + c * kBlockWidth;
    block[0] = 'T';
    std::memcpy(block + 1, s.readings[c], sizeof s.readings[c]);  // little-endian singles
    std::memset(block + 1 + 4 * kReadings, ' ', 4 * (kSlots - kReadings));
  }
  out += record;
}

float Number(std::string_view field) {
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  double v = 0;
  std::from_chars(field.data(), field.data() + field.size(), v);
  return static_cast<float>(v);
}

// ---- imports ---------------------------------------------------------------------------------

// The line of text that starts at pos, without its line end (LF or CR LF); pos moves past it.
std::string_view NextLine(const std::string& text, std::size_t& pos) {
  std::size_t end = text.find('\n', pos);
  if (end == std::string::npos) end = text.size();
  std::string_view line(text.data() + pos, end - pos);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  pos = end + 1;
  return line;
}

// "date","time","comment",15 readings; the time keeps hours and minutes.
std::string ImportCsv(const std::string& table) {
  std::string out;
  out.reserve(table.size() / 100 * kRecord);
  std::size_t pos = 0;
  while (pos < table.size()) {
    const std::string_view line = NextLine(table, pos);
    if (line.empty()) continue;
    Sample s{};
    std::string_view* texts[] = {&s.date, &s.time, &s.comment};
    std::size_t i = 0;
    for (std::string_view* t : texts) {
      const std::size_t close = line.find('"', i + 1);
      *t = line.substr(i + 1, close - i - 1);
      i = close + 2;
    }
    for (int c = 0; c < kChars; ++c) {
      for (int r = 0; r < kReadings; ++r) {
        std::size_t comma = line.find(',', i);
        if (comma == std::string_view::npos) comma = line.size();
        s.readings[c][r] = Number(line.substr(i, comma - i));
        i = comma + 1;
      }
    }
    AppendRecord(out, s);
  }
  return out;
}

// Tuples of items: "-1,0" BOT starts a tuple, "1,0" a text on the next line, "0,value" a number
// with V on the next line. Each tuple: date, time, comment, then per characteristic its flag text
// and its readings.
std::string ImportDif(const std::string& dif) {
  std::string out;
  std::vector<std::string_view> lines;
  for (std::size_t pos = 0; pos < dif.size();) lines.push_back(NextLine(dif, pos));
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != "DATA") ++i;
  i += 3;
  while (i + 1 < lines.size()) {
    if (lines[i + 1] == "EOD") break;
    if (lines[i + 1] != "BOT") Fail("DIF: no BOT where a tuple starts");
    i += 2;
    Sample s{};
    auto text = [&]() {
      std::string_view t = lines[i + 1];
      i += 2;
      if (t.size() >= 2 && t.front() == '"') t = t.substr(1, t.size() - 2);
      return t;
    };
    s.date = text();
    s.time = text();
    s.comment = text();
    for (int c = 0; c < kChars; ++c) {
      text();  // the flag
      for (int r = 0; r < kReadings; ++r) {
        std::string_view item = lines[i];
        s.readings[c][r] = Number(item.substr(item.find(',') + 1));
        i += 2;
      }
    }
    AppendRecord(out, s);
  }
  return out;
}

// Lines of date (10), time (5), comment (20), then per characteristic its flag and its readings in
// fields 5 wider than the characteristic's decimals.
std::string ImportFixed(const std::string& table, const std::vector<int>& decimals) {
  std::string out;
  std::size_t pos = 0;
  while (pos < table.size()) {
    const std::string_view line = NextLine(table, pos);
    if (line.empty()) continue;
    Sample s{};
    s.date = line.substr(0, 10);
    s.time = line.substr(10, 5);
    s.comment = line.substr(15, 20);
    std::size_t at = 35;
    for (int c = 0; c < kChars; ++c) {
      ++at;  // the flag
      const std::size_t width = static_cast<std::size_t>(decimals[c]) + 5;
      for (int r = 0; r < kReadings; ++r, at += width)
        s.readings[c][r] = Number(line.substr(at, width));
    }
    AppendRecord(out, s);
  }
  return out;
}

// ---- exports ---------------------------------------------------------------------------------

struct Stored {
  std::string_view date, time, comment;
  char flag[kChars];
  float readings[kChars][kReadings];
};

std::vector<Stored> Samples(const std::string& file) {
  std::vector<Stored> samples;
  for (std::size_t at = kRecord; at + kRecord <= file.size(); at += kRecord) {
    Stored s{};
    s.date = std::string_view(file.data() + at, 10);
    s.time = std::string_view(file.data() + at + 10, 5);
    s.comment = std::string_view(file.data() + at + 15, 20);
    for (int c = 0; c < kChars; ++c) {
      const char* block = file.data() + at + kBlockOffset + c * kBlockWidth;
      s.flag[c] = block[0];
      std::memcpy(s.readings[c], block + 1, sizeof s.readings[c]);
    }
    samples.push_back(s);
  }
  return samples;
}

// The number style of a reading: sign position, the shortest digits, no zero before the point, a
// trailing blank. The floor knows only the plain form of at most 7 digits, which every reading of
// the benchmark's studies has; anything else stops it.
void NumberStyle(std::string& out, float v) {
  char buf[48];
  char* p = buf;
  *p++ = v < 0 ? '-' : ' ';
  const float a = std::fabs(v);
  char* digits = p;
  p = std::to_chars(p, buf + sizeof buf, a, std::chars_format::fixed).ptr;
  if (a != 0 && a < 1 && digits[0] == '0') {
    std::memmove(digits, digits + 1, static_cast<std::size_t>(p - digits - 1));
    --p;
  }
  int count = 0;
  for (char* q = digits; q < p; ++q) count += *q >= '0' && *q <= '9';
  if (count > 7) Fail("a reading beyond the floor's plain number style");
  *p++ = ' ';
  out.append(buf, p);
}

std::string ExportDif(const std::vector<Stored>& samples) {
  std::string out = "TABLE\r\n0,1\r\n\"\"\r\nTUPLES\r\n0,";
  NumberStyle(out, static_cast<float>(samples.size()));
  out += "\r\n\"\"\r\nVECTORS\r\n0,";
  NumberStyle(out, static_cast<float>(3 + kChars * (1 + kReadings)));
  out += "\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n";
  auto text = [&](std::string_view t) {
    out += " 1 , 0 \r\n\"";
    out += t;
    out += "\"\r\n";
  };
  for (const Stored& s : samples) {
    out += "-1 , 0 \r\nBOT\r\n";
    text(s.date);
    text(s.time);
    text(s.comment);
    for (int c = 0; c < kChars; ++c) {
      out += " 1 , 0 \r\n";
      out += s.flag[c];
      out += "\r\n";
      for (int r = 0; r < kReadings; ++r) {
        out += " 0 ,";
        NumberStyle(out, s.readings[c][r]);
        out += "\r\nV\r\n";
      }
    }
  }
  out += "-1 , 0 \r\nEOD\r\n";
  return out;
}

std::string ExportFixed(const std::vector<Stored>& samples, const std::vector<int>& decimals) {
  std::string out;
  char buf[48];
  for (const Stored& s : samples) {
    out += s.date;
    out += s.time;
    out += s.comment;
    for (int c = 0; c < kChars; ++c) {
      out += s.flag[c];
      const std::size_t width = static_cast<std::size_t>(decimals[c]) + 5;
      for (int r = 0; r < kReadings; ++r) {
        char* end = std::to_chars(buf, buf + sizeof buf, s.readings[c][r], std::chars_format::fixed,
                                  decimals[c])
                        .ptr;
        const std::size_t n = static_cast<std::size_t>(end - buf);
        if (n > width) Fail("a reading wider than its field");
        out.append(width - n, ' ');
        out.append(buf, n);
      }
    }
    out += "\r\n";
  }
  return out;
}

// ---- capability ------------------------------------------------------------------------------

// The figures of bench/peers/capability.py for each line of the values file: name, nominal,
// + tolerance, - tolerance, decimals, subgroup size, then the readings.
int Capability(const std::string& file) {
  std::size_t pos = 0;
  std::vector<double> x;
  while (pos < file.size()) {
    std::size_t end = file.find('\n', pos);
    if (end == std::string::npos) end = file.size();
    const char* p = file.data() + pos;
    const char* e = file.data() + end;
    pos = end + 1;
    auto skip = [&] {
      while (p < e && (*p == ' ' || *p == '\t')) ++p;
    };
    skip();
    const char* name = p;
    while (p < e && *p != ' ' && *p != '\t') ++p;
    const int name_length = static_cast<int>(p - name);
    if (name_length == 0) continue;
    double head[5] = {};
    for (double& h : head) {
      skip();
      p = std::from_chars(p, e, h).ptr;
    }
    x.clear();
    for (;;) {
      skip();
      if (p >= e) break;
      double v = 0;
      const auto r = std::from_chars(p, e, v);
      if (r.ec != std::errc()) break;
      x.push_back(v);
      p = r.ptr;
    }
    const double n = static_cast<double>(x.size());
    double sum = 0;
    for (double v : x) sum += v;
    const double mean = sum / n;
    double m2 = 0, m3 = 0, m4 = 0;
    for (double v : x) {
      const double d = v - mean;
      m2 += d * d;
      m3 += d * d * d;
      m4 += d * d * d * d;
    }
    m2 /= n;
    m3 /= n;
    m4 /= n;
    const double sd = std::sqrt(m2 * n / (n - 1));
    const double g1 = m3 / std::pow(m2, 1.5);
    const double skew = std::sqrt(n * (n - 1)) / (n - 2) * g1;
    const double g2 = m4 / (m2 * m2) - 3;
    const double kurt = (n - 1) / ((n - 2) * (n - 3)) * ((n + 1) * g2 + 6);
    const double upper = head[0] + head[1], lower = head[0] - head[2];
    const double cp = (upper - lower) / (6 * sd);
    const double cpk = std::min(upper - mean, mean - lower) / (3 * sd);
    const double above = 50 * std::erfc((upper - mean) / (sd * std::sqrt(2.0)));
    const double below = 50 * std::erfc((mean - lower) / (sd * std::sqrt(2.0)));
    std::printf(
        "%-24.*s n=%5d mean=%.4f sd=%.4f skew=%.3f kurt=%.3f cp=%.3f cpk=%.3f above=%.2f%% "
        "below=%.2f%%\n",
        name_length, name, static_cast<int>(n), mean, sd, skew, kurt, cp, cpk, above, below);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  bool sync = false;
  if (!a.empty() && a.back() == "--sync") {
    sync = true;
    a.pop_back();
  }
  if (a.size() == 3 && a[0] == "import-csv") {
    WriteAll(a[2].c_str(), ImportCsv(ReadAll(a[1].c_str())), true, sync);
  } else if (a.size() == 3 && a[0] == "import-dif") {
    WriteAll(a[2].c_str(), ImportDif(ReadAll(a[1].c_str())), true, sync);
  } else if (a.size() == 4 && a[0] == "import-fixed") {
    WriteAll(a[2].c_str(), ImportFixed(ReadAll(a[1].c_str()), Decimals(a[3].c_str())), true, sync);
  } else if (a.size() == 3 && a[0] == "export-dif") {
    WriteAll(a[2].c_str(), ExportDif(Samples(ReadAll(a[1].c_str()))), false, sync);
  } else if (a.size() == 4 && a[0] == "export-fixed") {
    WriteAll(a[2].c_str(), ExportFixed(Samples(ReadAll(a[1].c_str())), Decimals(a[3].c_str())),
             false, sync);
  } else if (a.size() == 2 && a[0] == "capability") {
    return Capability(ReadAll(a[1].c_str()));
  } else {
    std::fprintf(stderr, "usage: see bench/floors.cpp\n");
    return 2;
  }
  return 0;
}
