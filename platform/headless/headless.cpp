#include "platform/headless/headless.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/cp437.h"
#include "platform/io.h"
#include "platform/printer.h"
#include "platform/system_error.h"

namespace tv {
namespace {

// Writes a snapshot or the chain file whole through the I/O layer: close-on-exec, never through a
// link, and a failed write raised rather than leaving a snapshot a test would misread.
void WriteWholeFile(const std::string& path, std::string_view bytes) {
  UniqueFd fd = CreateFresh(path, false);
  WriteAll(fd.get(), bytes, path);
  fd.Close(path);
}

// Serves both directions: a value from 0 to 15 indexes it, and decoding searches it, so only
// upper-case digits are accepted.
const char kHex[] = "0123456789ABCDEF";

const char* ModeName(ScreenMode m) {
  switch (m) {
    case ScreenMode::kColourText:
      return "text";
    case ScreenMode::kHercules:
      return "hercules";
    case ScreenMode::kCga640:
      return "cga640";
  }
  return "?";
}

// The key script: a regular file read without waiting and within a bound, so a FIFO or a link
// to /dev/zero in its place is refused instead of hanging the program or filling its memory.
constexpr std::size_t kMaxKeyScriptBytes = 16u << 20;

std::string ReadWholeFile(const std::string& path) {
  try {
    return ReadRegularFile(path, kMaxKeyScriptBytes);
  } catch (const SystemError& e) {
    throw std::runtime_error("cannot read key script " + path + ": " + e.what());
  }
}

// The environment variable that names the chain file to the programs a headless program starts.
constexpr const char* kChainVariable = "TOLVANE_CHAIN";
constexpr const char* kChainMagic = "tolvane-chain 1";

// The whole chain file; false when it cannot be opened or read (there is then no chain to go on).
bool ReadChainFile(const std::string& path, std::string& text) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return false;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    text.append(buf, static_cast<std::size_t>(n));
  }
}

// Two digits per byte keep keys that hold blanks or zero bytes intact in a blank-separated list.
// The unsigned loop variable keeps the table index from going negative for bytes above 127.
std::string HexKey(const std::string& key) {
  std::string hex;
  for (unsigned char c : key) {
    hex.push_back(kHex[c >> 4]);
    hex.push_back(kHex[c & 15]);
  }
  return hex;
}

// Accepts keys of one or two bytes, that is two or four digits. "0D" gives 0 * 16 + 0 = 0, then 0
// * 16 + 13 = 13. On failure key may already be partly overwritten.
bool UnhexKey(const std::string& hex, std::string& key) {
  if (hex.empty() || hex.size() % 2 != 0 || hex.size() > 4) return false;
  key.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int v = 0;
    for (std::size_t j = i; j < i + 2; ++j) {
      const char* at = std::strchr(kHex, hex[j]);
      // strchr also matches the terminating zero, so without the second test a zero byte in the
      // text would count as a digit of value 16.
      if (at == nullptr || *at == '\0') return false;
      v = v * 16 + static_cast<int>(at - kHex);
    }
    key.push_back(static_cast<char>(v));
  }
  return true;
}

// Program starts of a chain: the chain file is written before every start and read back when a
// child has returned.
class ChainPrograms : public ProgramControl {
 public:
  // Only references are kept, so both objects must outlive this one.
  ChainPrograms(ProgramControl& inner, HeadlessHost& host) : inner_(inner), host_(host) {}
  void StartAfresh(const std::string& name) override {
    host_.SaveChain();
    inner_.StartAfresh(name);
  }
  void StartWithState(const std::string& name, const std::string& state_file) override {
    host_.SaveChain();
    inner_.StartWithState(name, state_file);
  }
  // The child takes keys from the same script. Loading afterwards moves this process past the keys
  // the child used; if the child left the file alone, the position just saved is restored
  // unchanged.
  int RunChild(const std::vector<std::string>& argv) override {
    host_.SaveChain();
    const int status = inner_.RunChild(argv);
    host_.LoadChain();
    return status;
  }
  bool ProgramExists(const std::string& name) override { return inner_.ProgramExists(name); }

 private:
  ProgramControl& inner_;
  HeadlessHost& host_;
};

}  // namespace

// Three used items, two snapshots and the buffered keys "A" and carriage return give the lines
// "tolvane-chain 1", "used 3", "snapshots 2" and "ahead 41 0D". With nothing buffered the last
// line is just "ahead".
std::string EncodeChainState(const ChainState& state) {
  std::string text = std::string(kChainMagic) + "\n";
  text += "used " + std::to_string(state.position.used) + "\n";
  text += "snapshots " + std::to_string(state.snapshots) + "\n";
  text += "ahead";
  for (const std::string& k : state.position.ahead) text += " " + HexKey(k);
  return text + "\n";
}

namespace {

// A reader of the chain file's words and numbers as a C++ stream reads them: blanks (space, tab,
// line ends, vertical tab, form feed) skipped before each, a word up to the next blank, a number
// an optional sign and the digits that follow, whatever comes after them left for the next read.
class ChainText {
 public:
  explicit ChainText(std::string_view text) : text_(text) {}
  // The text up to the next line end (consumed with it); false at the end of the text.
  bool Line(std::string_view& line) {
    if (at_ >= text_.size()) return false;
    const std::size_t end = text_.find('\n', at_);
    line = text_.substr(at_, end == std::string_view::npos ? std::string_view::npos : end - at_);
    at_ = end == std::string_view::npos ? text_.size() : end + 1;
    return true;
  }
  bool Word(std::string_view& word) {
    SkipBlanks();
    const std::size_t from = at_;
    while (at_ < text_.size() && !Blank(text_[at_])) ++at_;
    word = text_.substr(from, at_ - from);
    return at_ > from;
  }
  bool Number(long long& value) {
    SkipBlanks();
    std::size_t p = at_;
    const bool negative = p < text_.size() && text_[p] == '-';
    if (p < text_.size() && (text_[p] == '-' || text_[p] == '+')) ++p;
    const char* first = text_.data() + p;
    const char* last = text_.data() + text_.size();
    unsigned long long magnitude = 0;
    const auto [end, ec] = std::from_chars(first, last, magnitude);
    if (ec != std::errc() || end == first) return false;
    const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    if (magnitude > limit) return false;
    value = negative ? static_cast<long long>(0ULL - magnitude) : static_cast<long long>(magnitude);
    at_ = static_cast<std::size_t>(end - text_.data());
    return true;
  }

 private:
  static bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  }
  void SkipBlanks() {
    while (at_ < text_.size() && Blank(text_[at_])) ++at_;
  }
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

bool DecodeChainState(const std::string& text, ChainState& state) {
  ChainText in(text);
  std::string_view line, word;
  if (!in.Line(line) || line != kChainMagic) return false;
  ChainState got;
  long long used = -1, snaps = -1;
  if (!in.Word(word) || word != "used" || !in.Number(used) || used < 0) return false;
  if (!in.Word(word) || word != "snapshots" || !in.Number(snaps) || snaps < 0 || snaps > 9999999)
    return false;
  if (!in.Word(word) || word != "ahead") return false;
  // "ahead" must end its line: a file cut right after it is no chain state.
  if (!in.Line(line)) return false;
  ChainText keys(line);
  for (std::string_view hex; keys.Word(hex);) {
    std::string key;
    if (!UnhexKey(std::string(hex), key)) return false;
    got.position.ahead.push_back(key);
  }
  got.position.used = static_cast<std::size_t>(used);
  got.snapshots = static_cast<int>(snaps);
  state = std::move(got);
  return true;
}

Snapshot MakeSnapshot(const Screen& screen) {
  Snapshot snap;
  snap.graphics = screen.graphics();
  snap.text = ScreenTextUtf8(screen);
  std::string colours =
      "cursor " + std::to_string(screen.cursor_row()) + " " + std::to_string(screen.cursor_col()) +
      (screen.cursor_visible() ? " shown " : " hidden ") + std::to_string(screen.cursor_start()) +
      "-" + std::to_string(screen.cursor_stop()) + " mode " + ModeName(screen.mode()) + "\n";
  for (int row = 1; row <= Screen::kRows; ++row) {
    std::string fg, bg;
    for (int col = 1; col <= Screen::kCols; ++col) {
      fg.push_back(kHex[screen.At(row, col).fg & 15]);
      bg.push_back(kHex[screen.At(row, col).bg & 15]);
    }
    colours += fg + " " + bg + "\n";
  }
  snap.colours = colours;
  return snap;
}

void SnapshotWriter::Take() {
  Snapshot snap = MakeSnapshot(screen_);
  taken_revision_ = screen_.revision();
  ++count_;
  if (dir_.empty()) {
    taken_.push_back(std::move(snap));
    return;
  }
  MakeFolder(dir_);
  char name[32];
  std::snprintf(name, sizeof name, "%04d", count_);
  std::string base = dir_ + "/" + name;
  WriteWholeFile(base + ".txt", snap.text);
  WriteWholeFile(base + ".colours", snap.colours);
  if (snap.graphics) WriteScreenPng(screen_, base + ".png");
  taken_.clear();
  taken_.push_back(std::move(snap));
}

bool SnapshotWriter::TakeIfChanged() {
  if (count_ > 0 && screen_.revision() == taken_revision_) return false;
  if (!taken_.empty() && !screen_.graphics() && !taken_.back().graphics) {
    // A text screen written again with the same contents (a counter that did not move) is no
    // change; a graphics screen's pixels are not in the snapshot's text, so any write counts.
    const Snapshot now = MakeSnapshot(screen_);
    if (now.text == taken_.back().text && now.colours == taken_.back().colours) {
      taken_revision_ = screen_.revision();
      return false;
    }
  }
  Take();
  return true;
}

ScriptPosition ScriptKeyboard::position() const {
  return ScriptPosition{total_ - items_.size(),
                        std::vector<std::string>(buffer_.begin(), buffer_.end())};
}

// Moves forward only, and dropped snapshot items are not taken again. The count is meaningful only
// against the same script. The buffer is replaced, not extended, because the saved list is the
// complete buffer.
void ScriptKeyboard::Resume(const ScriptPosition& at) {
  while (!items_.empty() && total_ - items_.size() < at.used) items_.pop_front();
  buffer_.assign(at.ahead.begin(), at.ahead.end());
}

// Stops at the first key not marked ahead; that one is held back until the program waits for a
// key.
void ScriptKeyboard::Pump() {
  while (!items_.empty()) {
    ScriptItem& next = items_.front();
    if (next.kind == ScriptItem::Kind::kSnap) {
      snapshot_();
      items_.pop_front();
    } else if (next.ahead) {
      buffer_.push_back(next.key);
      items_.pop_front();
    } else {
      break;
    }
  }
}

void ScriptKeyboard::Flush() {
  Pump();
  buffer_.clear();
}

// Returns an empty string when no key is buffered. A program that only polls never gets past a key
// not marked ahead.
std::string ScriptKeyboard::Poll() {
  Pump();
  if (buffer_.empty()) return "";
  std::string k = buffer_.front();
  buffer_.pop_front();
  return k;
}

// Never really waits. With nothing buffered it records the screen as the program shows it while
// waiting, then releases one key for the next Poll. After Pump the front item can only be an
// ordinary key, so it needs no check of its kind. At the end of the script the last screen is
// still recorded before ScriptEnded is thrown.
bool ScriptKeyboard::WaitForKey(int /*timeout_ms*/) {
  Pump();
  if (!buffer_.empty()) return true;
  snapshot_();
  if (items_.empty()) throw ScriptEnded();
  buffer_.push_back(items_.front().key);
  items_.pop_front();
  return true;
}

HeadlessHost::HeadlessHost(Settings settings, std::vector<std::string> args) {
  platform_.settings = settings;
  platform_.files = FileSystem(settings);
  platform_.args = std::move(args);
  clock_ = MakeClock(settings);
  programs_ = MakeProgramControl(settings);
  printer_ = std::make_unique<SpoolPrinter>(settings);
  snapshots_ = std::make_unique<SnapshotWriter>(platform_.screen,
                                                settings.Path(settings.Get(Setting::kSnapshots)));
  std::string script_file = settings.Get(Setting::kKeys);
  std::string script = settings.Get(Setting::kKeyText);
  if (!script_file.empty()) script += ReadWholeFile(settings.Path(script_file));
  keyboard_ = std::make_unique<ScriptKeyboard>(ParseKeyScript(script), *snapshots_);
  platform_.clock = clock_.get();
  platform_.programs = programs_.get();
  platform_.printer = printer_.get();
  platform_.keyboard = keyboard_.get();
  platform_.snapshot = [this] { snapshots_->Take(); };
  if (settings.GetBool(Setting::kSnapshotOnPresent))
    platform_.present = [this] { snapshots_->TakeIfChanged(); };
  platform_.release_terminal = [] {};

  // A program started by a headless program goes on where its caller stood.
  if (!settings.GetBool(Setting::kHeadless) ||
      dynamic_cast<ExecProgramControl*>(programs_.get()) == nullptr)
    return;
  chain_programs_ = std::make_unique<ChainPrograms>(*programs_, *this);
  platform_.programs = chain_programs_.get();
  if (const char* chain = std::getenv(kChainVariable); chain != nullptr && *chain != '\0') {
    chain_file_ = chain;
    LoadChain();
  }
  platform_.release_terminal = [this] {
    if (!chain_file_.empty()) SaveChain();
  };
}

void HeadlessHost::SaveChain() {
  namespace fs = std::filesystem;
  if (chain_file_.empty()) {
    const std::string dir = platform_.settings.Path(platform_.settings.Get(Setting::kSnapshots));
    if (!dir.empty()) MakeFolder(dir);
    std::error_code ec;
    fs::path file =
        dir.empty() ? fs::path(platform_.settings.Path("headless.chain")) : fs::path(dir) / "chain";
    chain_file_ = fs::absolute(file, ec).string();
    if (ec) chain_file_ = file.string();
  }
  const std::string text = EncodeChainState(ChainState{keyboard_->position(), snapshots_->count()});
  // A program that took no key and no snapshot hands on the file it was handed, as it is.
  if (text != chain_text_) {
    // Written whole under another name, then renamed: a reader never sees half a file.
    chain_text_.clear();
    const std::string temp = chain_file_ + ".new";
    WriteWholeFile(temp, text);
    if (std::rename(temp.c_str(), chain_file_.c_str()) != 0) ThrowErrno(errno, chain_file_);
    chain_text_ = text;
  }
  ::setenv(kChainVariable, chain_file_.c_str(), 1);
}

void HeadlessHost::LoadChain() {
  std::string text;
  ChainState state;
  chain_text_.clear();
  if (!ReadChainFile(chain_file_, text) || !DecodeChainState(text, state)) return;
  chain_text_ = std::move(text);
  keyboard_->Resume(state.position);
  if (state.snapshots > snapshots_->count()) snapshots_->ContinueAfter(state.snapshots);
}

std::unique_ptr<PlatformHost> CreateHeadlessPlatform(Settings settings,
                                                     std::vector<std::string> args) {
  return std::make_unique<HeadlessHost>(std::move(settings), std::move(args));
}

}  // namespace tv
