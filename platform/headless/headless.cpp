#include "platform/headless/headless.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/cp437.h"
#include "platform/printer.h"

namespace tv {
namespace {

const char kHex[] = "0123456789ABCDEF";

const char* ModeName(ScreenMode m) {
  switch (m) {
    case ScreenMode::kColourText: return "text";
    case ScreenMode::kHercules: return "hercules";
    case ScreenMode::kCga640: return "cga640";
  }
  return "?";
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read key script " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

Snapshot MakeSnapshot(const Screen& screen) {
  Snapshot snap;
  snap.graphics = screen.graphics();
  snap.text = ScreenTextUtf8(screen);
  std::string colours = "cursor " + std::to_string(screen.cursor_row()) + " " +
                        std::to_string(screen.cursor_col()) + (screen.cursor_visible() ? " shown " : " hidden ") +
                        std::to_string(screen.cursor_start()) + "-" + std::to_string(screen.cursor_stop()) +
                        " mode " + ModeName(screen.mode()) + "\n";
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
  taken_.push_back(MakeSnapshot(screen_));
  if (dir_.empty()) return;
  ::mkdir(dir_.c_str(), 0755);
  char name[32];
  std::snprintf(name, sizeof name, "%04zu", taken_.size());
  std::string base = dir_ + "/" + name;
  std::ofstream(base + ".txt", std::ios::binary) << taken_.back().text;
  std::ofstream(base + ".colours", std::ios::binary) << taken_.back().colours;
  if (taken_.back().graphics) WriteScreenPng(screen_, base + ".png");
}

void ScriptKeyboard::Pump() {
  while (!items_.empty()) {
    ScriptItem& next = items_.front();
    if (next.kind == ScriptItem::Kind::kSnap) {
      snapshots_.Take();
      items_.pop_front();
    } else if (next.ahead) {
      buffer_.push_back(next.key);
      items_.pop_front();
    } else {
      break;
    }
  }
}

std::string ScriptKeyboard::Poll() {
  Pump();
  if (buffer_.empty()) return "";
  std::string k = buffer_.front();
  buffer_.pop_front();
  return k;
}

bool ScriptKeyboard::WaitForKey(int /*timeout_ms*/) {
  Pump();
  if (!buffer_.empty()) return true;
  snapshots_.Take();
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
  snapshots_ = std::make_unique<SnapshotWriter>(platform_.screen, settings.Get("snapshots", "snapshots"));
  std::string script_file = settings.Get("keys");
  std::string script = settings.Get("key_text");
  if (!script_file.empty()) script += ReadWholeFile(script_file);
  keyboard_ = std::make_unique<ScriptKeyboard>(ParseKeyScript(script), *snapshots_);
  platform_.clock = clock_.get();
  platform_.programs = programs_.get();
  platform_.printer = printer_.get();
  platform_.keyboard = keyboard_.get();
  platform_.snapshot = [this] { snapshots_->Take(); };
  platform_.release_terminal = [] {};
}

std::unique_ptr<PlatformHost> CreateHeadlessPlatform(Settings settings, std::vector<std::string> args) {
  return std::make_unique<HeadlessHost>(std::move(settings), std::move(args));
}

}  // namespace tv
