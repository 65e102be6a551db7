// tvdb: the command-line tool for the SPC database that the suite's data-entry programs would
// otherwise be: directories, products, characteristics, studies and samples, the deleted-study
// mark, the volume label, records shown as text or JSON, and the demo database.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/database_records.h"
#include "platform/files.h"

namespace tv::tvdb {

/// A command line the tool does not take; the message is shown with the usage text and nothing
/// has been written.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A request that is well-formed but cannot be carried out on this database (no such product,
/// study file already there, ...); nothing has been written.
class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Where the tool works: DataPath, study type and volume, and the output form.
struct Context {
  FileSystem& files;
  std::string dataPath;
  std::string studyType = "CTL";
  std::string volume = "A";
  bool json = false;
};

/// The usage text.
const char* UsageText();

/// Runs one command (its name and arguments); returns the exit code.
int RunCommand(Context& ctx, const std::vector<std::string>& args);

/// Samples as `tvdb export-csv` writes them: a header line ("SAMPLE", in the control layout
/// "DATE", "TIME", "COMMENT", then per characteristic "<NAME> FLAG" and its readings "<NAME> 1"
/// ... "<NAME> n", or "<NAME>" for one reading), one line per sample numbered from 1; every text
/// quoted with its padding dropped, no number quoted, numbers in the number style without the
/// sign blank, a skipped ("S") block's readings empty; lines end in CR LF.
std::string SamplesCsv(const std::vector<SampleRecord>& samples, SampleLayout layout,
                       const std::vector<CharacteristicRecord>& chars, int subgroupSize);

/// Writes the demo database below dir (dir is created; it must not hold a database yet).
void WriteDemoDatabase(const std::string& dir);

/// Makes the study type and volume directories; one there already is fine, one that cannot be
/// made raises SystemError naming it (unlike the programs, which pass over such a failure).
void MakeVolumeDirectories(FileSystem& files, std::string_view dataPath, std::string_view studyType,
                           std::string_view volume);

// ---- checked conversions of command-line values (raise UsageError) --------------------------

int ParseInt(const std::string& what, const std::string& text, int low, int high);
/// A single, or NoValue for "none" / "NoValue".
float ParseSingle(const std::string& what, const std::string& text);

/// key=value arguments; unknown keys or a missing "=" raise UsageError.
std::map<std::string, std::string> ParseFields(const std::vector<std::string>& args,
                                               std::size_t from,
                                               const std::vector<std::string>& known);

// ---- record output ----------------------------------------------------------------------------

/// A record as name / value pairs in field order, written as "name: value" lines or as one JSON
/// object.
class RecordOut {
 public:
  void Text(const std::string& name, const std::string& value);
  void Int(const std::string& name, long value);
  void Single(const std::string& name, float value);
  /// A nested value already in JSON / text form.
  void Raw(const std::string& name, const std::string& json, const std::string& text);
  /// The fields of another record after these.
  void Add(const RecordOut& other) {
    fields_.insert(fields_.end(), other.fields_.begin(), other.fields_.end());
  }
  std::string Json() const;
  std::string Lines(const std::string& indent = "") const;

 private:
  struct Field {
    std::string name, json, text;
  };
  std::vector<Field> fields_;
};

/// A text as a JSON string (PC characters above 127 as their Unicode forms).
std::string JsonString(const std::string& pc_text);
/// A text for the terminal: quoted, PC characters above 127 as UTF-8, control bytes as \xNN.
std::string ShownText(const std::string& pc_text);
/// A single as the tool writes it: up to 7 significant digits; "NoValue" (text) or null (JSON).
std::string ShownSingle(float value, bool json);

RecordOut Describe(const ProductRecord& r);
RecordOut Describe(const CharacteristicRecord& r);
RecordOut Describe(const SampleHeader& r);
RecordOut Describe(const StudyRecord& r);
/// A sample with its first `readings` reading slots of each block.
RecordOut Describe(const SampleRecord& r, SampleLayout layout, int readings);
RecordOut Describe(const CompanionRecord& r);
RecordOut Describe(const LabelRecord& r);

}  // namespace tv::tvdb
