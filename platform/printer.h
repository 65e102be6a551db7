// The printer service: a character stream (tabs, form feed 12 and byte 18 pass through), and the
// print-screen service that sends the current screen to the printer (text screens as lines,
// graphics screens as a PNG). Output goes to files in the printer directory of the settings and,
// when a printer command is set, each finished file is handed to that command.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/screen.h"
#include "platform/settings.h"

namespace tv {

class Printer {
 public:
  virtual ~Printer() = default;
  /// Sends bytes to the printer; raises SystemError (device fault 25, out of paper 27) on failure.
  virtual void Write(std::string_view bytes) = 0;
  /// Sends the current screen to the printer.
  virtual void PrintScreen(const Screen& screen) = 0;
  /// Hands a finished page file (PNG, PDF) to the printer; used by the print utilities.
  virtual void PrintFile(const std::string& host_path) = 0;
  /// A fresh numbered file name in the printer directory, prefix + "-NNNN" + extension (the
  /// directory is made when missing); raises SystemError (device fault 25) when none is free.
  virtual std::string NextFileName(const std::string& prefix, const std::string& extension) = 0;
  /// The host path of a named file in the printer directory (the directory is made when missing).
  virtual std::string FilePath(const std::string& name) = 0;
};

/// The printer of the settings: "printer_dir" (default "PRINT"), "printer_command".
class SpoolPrinter : public Printer {
 public:
  /// Prints to the printer directory and command of the settings.
  explicit SpoolPrinter(const Settings& settings);
  void Write(std::string_view bytes) override;
  void PrintScreen(const Screen& screen) override;
  void PrintFile(const std::string& host_path) override;
  std::string NextFileName(const std::string& prefix, const std::string& extension) override;
  std::string FilePath(const std::string& name) override;

  /// The stream file that Write appends to.
  std::string stream_path() const;

 private:
  std::string dir_;
  std::string command_;
};

/// Renders the text of a screen as 25 lines of UTF-8 (the text layer in graphics modes).
std::string ScreenTextUtf8(const Screen& screen);
/// Renders a screen to a PNG file: graphics modes as their pixels, text mode with the 8 x 16 font
/// in its colours. Raises SystemError on a write failure.
void WriteScreenPng(const Screen& screen, const std::string& host_path);

}  // namespace tv
