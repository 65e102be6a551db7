// TRANSLATE: moves the samples of one study between the SPC database and the files of other
// software. It is started with the shared state naming the current volume, product and study,
// offers its routines on the routine selection screen and appends imported samples to the study.
//
// Modules (each routine under its own name):
//   translate_main.cpp   start-up, the main loop, the error trap and leaving TRANSLATE
//   menu.cpp             RoutineSelection, FileNameScreen, CharFormats, StudyPanel, GetField
//   suite_files.cpp      IsSuiteFile, the files of the suite a transfer file must not be
//   study_checks.cpp     ProfileRefusal, the product in the library against the shared state
//   export_file.cpp      CheckExportName and ExportFile, an export put in place only when whole
//   transfer_file.cpp    TransferSource, the line-by-line reader of translation files
//   delimited.cpp        ParseDelimitedRecord and AsciiDelimitedImport (routine 5)
//   import_steps.cpp     RunImport, the steps every import shares, and TransferLines, the
//                        appends of a transfer (BeginAppending, AppendFields, EndAppending)
//   field_map.cpp        MapFields, the field mapping screen, and ItemOf
//   record_builder.cpp   BuildRecord
//   result_screen.cpp    ResultScreen and RefusalScreen
//   dif_export.cpp       DifExport (routine 2), WriteDifSample and ExportRangeRefusal
//   dif_import.cpp       DifReader and DifImport (routine 1)
//   fixed_export.cpp     FixedExport (routine 4), the FILE STRUCTURE screen and BuildFixedLine
//   fixed_import.cpp     FixedImport (routine 3), the marking screen and FixedLineFields
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/database.h"
#include "foundation/errors.h"
#include "foundation/format.h"
#include "foundation/profile.h"
#include "foundation/screen_kit.h"
#include "foundation/shared_state.h"
#include "foundation/study.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/publish.h"

namespace tv::translate {

// ---- step codes of the guarded operations (shown after " AT LINE # ") ----------------------
constexpr int kStepCheckName = 500;       ///< the file name screen's check of transferFile
constexpr int kStepCheckSpchub = 510;     ///< does SPCHUB exist
constexpr int kStepStartSpchub = 511;     ///< start SPCHUB afresh
constexpr int kStepCheckCharthub = 512;   ///< does CHARTHUB exist
constexpr int kStepStartModule = 513;     ///< start CHARTHUB or MOVEHUB with the shared state
constexpr int kStepCharFormats = 520;     ///< read the characteristic file
constexpr int kStepSampleFile = 530;      ///< look at the sample file before an import
constexpr int kStepReadFirst = 540;       ///< open the source file and read its first record
constexpr int kStepOpenTransfer = 550;    ///< reopen the source file and open the sample file
constexpr int kStepReadRecord = 551;      ///< read the next source record
constexpr int kStepAppend = 552;          ///< append one sample
constexpr int kStepExportRange = 560;     ///< count the samples of the study before an export
constexpr int kStepWriteDif = 561;        ///< write the DIF file of an export
constexpr int kStepCheckFixed = 562;      ///< read the samples of an export to see that they fit
constexpr int kStepWriteFixed = 563;      ///< write the fixed-length file of an export
constexpr int kStepPrintStructure = 564;  ///< the hard copy of the FILE STRUCTURE screen
constexpr int kStepFormFeed = 565;        ///< the form feed after it
constexpr int kStepOpenSource = 553;      ///< reopen the source file for the transfer
constexpr int kStepSyncTransfer = 554;    ///< write the last samples of a transfer and sync them
constexpr int kStepProfile = 525;         ///< read the product from the library

// ---- routines ------------------------------------------------------------------------------
constexpr int kDifToDatabase = 1;
constexpr int kDatabaseToDif = 2;
constexpr int kFixedToDatabase = 3;
constexpr int kDatabaseToFixed = 4;
constexpr int kDelimitedToDatabase = 5;

// ---- transferStatus ------------------------------------------------------------------------
constexpr int kStatusOk = 0;
constexpr int kStatusWrongKey = 1;        ///< "CAN'T USE THIS FUNCTION KEY"
constexpr int kStatusTextType = 2;        ///< a date, time or comment not from a text field
constexpr int kStatusReadingType = 3;     ///< "MUST USE A FUNCTION KEY" / a reading from a text field
constexpr int kStatusMustBeText = 4;      ///< "ITEM MUST BE TEXT"
constexpr int kStatusMustBeNumeric = 5;   ///< "ITEM MUST BE NUMERIC"
constexpr int kStatusOutOfRange = 6;      ///< "ITEM OUT OF RANGE" / first record unreadable
constexpr int kStatusTooManyFields = 7;   ///< a source record with more than 100 fields
constexpr int kStatusRecordTooLong = 8;   ///< a source record longer than kMaxRecordLength
constexpr int kStatusValueTooLarge = 9;   ///< a reading too large for a single
constexpr int kStatusStudyFull = 10;      ///< the study holds kMaxSamples samples
constexpr int kStatusSourceGone = 11;     ///< the source file could not be opened for the transfer
constexpr int kStatusDiskFull = 12;       ///< an append met a full disk
constexpr int kStatusMoreFields = 13;     ///< a delimited record with more fields than the first
constexpr int kStatusStudyLocked = 14;    ///< another program holds the study's lock
constexpr int kStatusNoLocking = 15;      ///< the study's folder cannot be locked
constexpr int kStatusStudyRefused = 16;   ///< the study, looked at under its lock, takes no samples

/// What a transfer ended with, as the result screen shows it: its transferStatus, the samples it
/// appended and, for a sample it could not build, the failing item (1 date, 2 time, 3 comment) or
/// characteristic and reading.
struct TransferResult {
  int transferStatus = kStatusOk;
  int count = 0;
  int failItem = 0;
  int failChar = 0;
  int failReading = 0;
  /// The text of kStatusStudyRefused.
  std::string studyRefusal;
};

// ---- source records ------------------------------------------------------------------------
/// Fields a source record may have (the mapping grid shows 5 x 20).
constexpr int kMaxSourceFields = 100;
/// The longest source record (one line) read; a longer one is refused.
constexpr std::size_t kMaxRecordLength = 8192;

/// One field of the current source record: its type, 'T' text or 'N' numeric, and its value.
struct SourceField {
  char type = 'N';
  std::string value;
  /// The field stood in double quotes in a delimited record (a text whatever it holds).
  bool quoted = false;
  bool operator==(const SourceField& o) const { return type == o.type && value == o.value; }
};

/// Where an item of a sample stands in a fixed-length line: its start and end place (1-based).
/// A start of 0 marks an omitted text or a characteristic not transferred, -1 on a characteristic's
/// question one that is transferred.
struct PositionMark {
  int start = 0;
  int end = 0;
};

/// Item slots of the item map: (6 + 1) x 10 + 3 for a control study, 2 x 10 + 3 for "CAP".
constexpr int kItemSlots = (kMaxSubgroupSize + 1) * kMaxCharCount + 4;

/// What a sample item is (the kinds of the mapping screen).
enum class ItemKind { kDate = 1, kTime = 2, kComment = 3, kTransfer = 4, kReading = 5 };

/// Kind, characteristic and reading of item i of the mapping screen.
struct Item {
  ItemKind kind;
  int charNo = 0;   ///< 1 ... charCount for kinds 4 and 5
  int reading = 0;  ///< 1 ... n for kind 5
};

/// TRANSLATE's values for the whole run.
struct Translate {
  explicit Translate(Platform& platform);

  Platform& p;
  Profile profile;
  TrapSlot traps;
  Kit kit;
  SharedState st;

  int routineNo = 0;
  std::string unitWord;
  std::string transferFile;
  /// The name the transfer file is opened by: transferFile, with "~/" standing for the home folder.
  std::string transferPath;
  int exitKey = 0;
  /// formatOf[c] and decimalsOf[c] for c = 1 ... charCount (entry 0 unused).
  std::vector<std::string> formatOf;
  std::vector<int> decimalsOf;
  /// The item map: the source field number of each item slot (0 omitted), 1 / 0 for a
  /// characteristic's transfer flag. Kept for the whole run.
  std::array<float, kItemSlots> itemMap{};
  /// The fields of the current source record.
  std::vector<SourceField> fields;
  /// The field count of the mapping screen (fields of the first record).
  int fieldCount = 0;
  /// The error number of a failure a step was left with (TRANSLATE's own cases of the trap: a
  /// full disk during a transfer, a source file gone), 0 when none.
  int stepError = 0;
  /// The transfer read a header line of column names before the first sample (routine 5).
  bool headerLine = false;
  /// The fixed-length import: the first line of the source file, and the position marks of each
  /// item (entry 0 unused).
  std::string firstLine;
  std::vector<PositionMark> marks;

  bool capability() const { return st.studyType == "CAP"; }
  /// Readings per characteristic and sample (1 for "CAP").
  int subgroupSize() const { return st.subgroupSize; }
  bool colour() const { return profile.colour(); }
};

// ---- translate_main.cpp --------------------------------------------------------------------
/// Runs TRANSLATE.
int Run(Platform& p);
/// Leaves to CHARTHUB ("CTL", "CAP") or MOVEHUB ("MVG") with the shared state.
void LeaveToModule(Translate& t);
/// Leaves to SPCHUB afresh.
void QuickExit(Translate& t);
/// The program-disk prompt: until F10 is pressed.
void ProgramDiskPrompt(Translate& t);

// ---- menu.cpp ------------------------------------------------------------------------------
/// GETINP with TRANSLATE's arguments; sets exitKey (0, or the code of the function key).
void GetField(Translate& t, int row, int col, std::string& text, int width,
              const std::string& fieldType, const std::string& exitKeys);
/// The routine number a choice typed on the routine selection screen stands for: the text's
/// value rounded; 0 when it is to be asked again. For "CAP" only 1 ... 3, and 3 is routine 5.
int RoutineChoice(std::string_view text, bool capability);
/// The routine selection screen. Returns routineNo, or 0 when it was left with F2 or F10
/// (exitKey tells which).
int RoutineSelection(Translate& t);
/// The banner of TRANSLATE's screens with its title.
void Banner(Translate& t, const std::string& title);
/// The study panel of the upper right window; with the range, its row 9 line: the unit word and
/// firstSampleNo to lastSampleNo.
void StudyPanel(Translate& t, bool withRange = false);
/// The file name screen: true with transferFile set once the name checks out, false after F2.
bool FileNameScreen(Translate& t);
/// The name a typed file name is opened by: one that starts with "~/" is taken in the home folder
/// of the user ($HOME); any other as typed.
std::string HostName(const std::string& typed);
/// The message of the file name screen for a name refused as a file of the suite (row 12 of the
/// instruction window).
inline constexpr std::string_view kSuiteFileRefusal = "CANNOT USE A FILE OF TOLVANE";
/// The display formats of the characteristics (formatOf, decimalsOf).
void CharFormats(Translate& t);
/// The display format of intDigits and decimals: ###.### for 2 and 3, ##### for 4 and 0.
std::string CharFormat(int intDigits, int decimals);

// ---- suite_files.cpp -----------------------------------------------------------------------
/// Whether a host path is, or leads to, a file of the suite: anything in the study type folders of
/// DataPath or in the print folder, the setup file, platform.conf, the shared state file, the key
/// script, the session file, a temporary file of the I/O layer or a program of the suite in the
/// working directory.
/// Compared by device and inode of the name itself and of its target; a name that does not exist
/// yet by the folder it would be made in.
bool IsSuiteFile(Translate& t, const std::string& host_path);

// ---- transfer_file.cpp ---------------------------------------------------------------------
/// A translation file read record by record, one line each: at most kMaxRecordLength
/// characters, never held whole. A line ends at LF, CR LF or CR; empty lines and lines of blanks
/// are passed over; a UTF-8 byte-order mark before the first line is dropped; byte 26 (Ctrl-Z)
/// ends the file.
class TransferSource {
 public:
  enum class Next { kRecord, kEnd, kTooLong };
  void Open(FileSystem& files, const std::string& name);
  /// The next record into line; kEnd at the end of the file, kTooLong for a record longer than
  /// the bound (the reader then stands after it).
  Next Read(std::string& line);
  void Close();

 private:
  LineReader reader_;
  bool ended_ = false;
  bool first_ = true;
};

// ---- delimited.cpp -------------------------------------------------------------------------
/// Splits one delimited record (a line without its line end) into fields: fields are separated
/// by commas; a field that starts with a double quote is text and ends at a double quote
/// followed by a comma or the line end, a doubled quote inside standing for one; a quote with no
/// such end on the line gives the text up to the next comma (a lone quote gives an empty text);
/// every other field, an empty one included, is numeric and keeps its characters as they stand.
/// Returns false when the record has more than kMaxSourceFields fields (fields then holds the
/// first kMaxSourceFields).
bool ParseDelimitedRecord(std::string_view line, std::vector<SourceField>& fields);
/// Whether a text, blanks around it dropped, is a decimal number as the lenient conversion reads
/// it, and nothing else: a sign, digits with at most one point, an exponent with E, e, D or d.
bool IsNumberText(std::string_view text);
/// The separator a delimited line is really split by when it is not the comma: ';' or a tab
/// when the line has more fields at it than at the comma (both outside double quotes), else 0.
char OtherSeparator(std::string_view line);

// ---- import_steps.cpp ----------------------------------------------------------------------
/// The refusal of a source file without a first record (empty, or of blanks only; for the DIF
/// import also a file that is no DIF file).
inline constexpr const char* kNoFirstRecord = "UNABLE TO READ FIRST RECORD.   CANNOT PERFORM TRANSFER.";
/// The first line of the source file (TransferSource's bounds), and the second when asked: "" with
/// the line, or the refusal of a file without one or of a line over the bound.
std::string ReadFirstLine(Translate& t, std::string& line, std::string* second = nullptr);
/// The transfer of a file of one record a line, from its first line: each line into the fields by
/// toFields (which gives kStatusOk, or the transferStatus of a line it cannot take), the sample
/// built and appended, the count shown at row 7 through `progress`, until the end of the file or
/// the first line that cannot be taken.
TransferResult TransferLines(Translate& t, const std::function<int(Translate&, std::string_view)>& toFields,
                             const char* progress);
/// What the current study's sample file holds (nothing is created), looked at under `step`.
StudyFacts StudyFactsOf(Translate& t, int step);
/// TRANSLATE's text for a study that cannot take samples ("" for kNone).
std::string SampleRefusalText(SampleRefusal refusal);
void MapFields(Translate& t);
/// The prompt under the result of the DIF and the delimited import.
constexpr const char* kResultPrompt = "PRESS <Enter> to continue";
/// The steps every import shares: the file name screen (F2: back), the characteristic formats,
/// the sample file's refusal, readStart (the first record into the fields, or a refusal shown
/// and waited on), the screen that chooses where the items come from (the mapping screen; F2:
/// back to the file name) and transfer, whose count the result screen shows over resultPrompt.
void RunImport(Translate& t, const std::function<std::string(Translate&)>& readStart,
               const std::function<TransferResult(Translate&)>& transfer,
               const std::function<void(Translate&)>& choose = MapFields,
               const char* resultPrompt = kResultPrompt);
/// The refusal of an import into a sample file that lacks its header record (and, for "CAP",
/// its study record), where the first sample would take their place, into a deleted study or into
/// a study that holds kMaxSamples samples already; "" when it can take samples.
std::string SampleFileRefusal(Translate& t);
/// The refusal of a study whose product does not fit the shared state, checked in the library
/// before anything else of the study is read: the library missing, the product past its end or
/// its slot free, a damaged product record, a charCount (for "CTL" and "MVG" also a subgroupSize)
/// other than the state's; "" when it fits.
std::string ProfileRefusal(Translate& t);
/// The open of a transfer: the sample file locked for this transfer alone. False, with the
/// result's transferStatus set, when the lock is refused, locking is not available or the study
/// can no longer take samples.
bool BeginAppending(Translate& t, SampleAppender& samples, TransferResult& result);
/// One step of an import transfer: the sample built from the fields and queued to be appended
/// whole. False, with the result's transferStatus set, when it cannot be built, the study can take
/// no more samples or the disk is full.
bool AppendFields(Translate& t, SampleAppender& samples, TransferResult& result);
/// The end of a transfer of result.count samples: the samples written and synced once, the lock
/// let go. Returns the result with the samples transferred (after a full disk, those in the file).
TransferResult EndAppending(Translate& t, SampleAppender& samples, TransferResult result);

// ---- delimited.cpp: routine 5 --------------------------------------------------------------
/// Routine 5, "ASCII DELIMITED to TOLVANE".
void AsciiDelimitedImport(Translate& t);

// ---- field_map.cpp -------------------------------------------------------------------------
/// The number of items of a sample: (n + 1) x charCount + 3, or charCount for "CAP".
int ItemCount(const Translate& t);
/// Kind, characteristic and reading of item i.
Item ItemOf(const Translate& t, int i);
/// The slot of the item map holding a characteristic's transfer flag (its reading r is the slot
/// + r).
int TransferSlot(const Translate& t, int charNo);
/// Whether a date, time or comment (kind) can be taken from a field: a text field, or one that
/// stood in quotes; in a delimited file the comment from any field.
bool TakesText(const Translate& t, ItemKind kind, const SourceField& f);
/// Checks one entry of the mapping screen for item i (exitKey and the typed text) and sets the item
/// map and the next item; transferStatus gets what the entry was refused for (kStatusOk when it
/// was taken). Returns the next item.
int CheckEntry(Translate& t, int i, const std::string& text, int& transferStatus);
/// The mapping screen, entered with the fields of the first record; returns with the item map
/// filled, or with exitKey 60 (F2) when the operator left it.
void MapFields(Translate& t);
/// The key legend of row 25 for an item of the mapping or the marking screen: `choose` (how an
/// item's place is given) unless it is a characteristic's question, F2, and F9 to omit a text or
/// F9 / F10 for No / Yes at a question.
void KeyLegend(Translate& t, const Item& item, const char* choose);
/// The message of transferStatus on the mapping screen ("" for 0).
std::string MappingMessage(int transferStatus);

// ---- record_builder.cpp --------------------------------------------------------------------
/// Builds the sample of the current source record (t.fields) by the item map. false with the
/// result's transferStatus and failing item set when a mapped field is missing or of the wrong
/// type.
bool BuildRecord(const Translate& t, SampleRecord& sample, TransferResult& result);

// ---- result_screen.cpp ---------------------------------------------------------------------
/// A template whose first "###" holds a count, with the values of its further fields: a count of
/// 1000 and more is written in full in place of the three places (never with the overflow mark).
std::string WithCount(std::string_view pattern, std::int64_t count,
                      const std::vector<TemplateValue>& rest = {});
/// A progress line of one "###" count ("SAMPLE ###"), its template taken apart once and filled
/// for every sample; counts of 1000 and more in full.
class CountLine {
 public:
  explicit CountLine(std::string_view pattern);
  std::string operator()(std::int64_t count) const;

 private:
  std::string before_, after_;
};
/// The result line of a transfer by its transferStatus.
std::string ResultLine(const TransferResult& result);
/// The result screen of an import transfer with the prompt under it, then a wait for any key.
void ResultScreen(Translate& t, const TransferResult& result, const char* prompt = kResultPrompt);
/// A transfer refused before it started: the message at row 10, then a wait for any key.
void RefusalScreen(Translate& t, const std::string& message);

// ---- dif_export.cpp ------------------------------------------------------------------------
/// The size of the pieces an export writes its file in: one write per line would make the export
/// of a large study spend most of its time in the system.
constexpr std::size_t kExportPiece = 64 * 1024;
/// The refusal of an export whose range firstSampleNo ... lastSampleNo is not a range of samples
/// of the study (first below 1, first after last, last beyond the last sample); "" when it is.
std::string ExportRangeRefusal(Translate& t);
/// Appends one sample as a DIF tuple to out, each line with CR LF: the start item, the three texts
/// (control layout), then per characteristic its flag and its subgroupSize readings.
void WriteDifSample(std::string& out, const SampleRecord& sample, bool capability, int charCount,
                    int subgroupSize);
/// The check of an export's file name on the file name screen: not a folder, FIFO or device, and
/// its folder takes a new file (one is made there and removed). Nothing is made under the name.
/// Raises SystemError.
void CheckExportName(Translate& t);
/// The file an export writes: a publication in the folder of transferPath, which replaces the
/// named file (synced) only once it is whole; unpublished, it is removed and the old file stays.
class ExportFile {
 public:
  explicit ExportFile(Translate& t);
  void Write(std::string_view bytes) { pub_.Write(bytes); }
  void Publish();

 private:
  std::string target_;
  Publication pub_;
};
/// The screen of an export that met a full disk (the routine selection follows).
inline constexpr const char* kDiskFullRefusal = "DISK FULL, NO FILE WRITTEN.   CANNOT PERFORM TRANSFER.";
/// Routine 2, "TOLVANE to DIF".
void DifExport(Translate& t);

// ---- dif_import.cpp ------------------------------------------------------------------------
/// The numbers line of a DIF header entry or data item: the first number rounded (the type of a
/// data item; -2 when it is no number) and the second with its text, blanks dropped.
struct DifNumbers {
  int type = -2;
  double value = 0;
  bool valueOk = false;  ///< the second number is a finite number
  std::string valueText;
};
DifNumbers ParseDifNumbers(std::string_view line);
/// The string line of a DIF entry or item, blanks around it dropped: a text in double quotes
/// without them (a doubled quote inside stands for one; an unclosed one runs to the line end),
/// otherwise the text up to the first comma.
std::string DifString(std::string_view line);

/// One data item: its numbers line and its string.
struct DifItem {
  DifNumbers numbers;
  std::string text;
};

/// Reads a DIF file from a source of lines (TransferSource's bounds and line ends).
class DifReader {
 public:
  using LineSource = std::function<TransferSource::Next(std::string&)>;
  enum class Next { kOk, kEnd, kTooLong };
  enum class Row { kOk, kEnd, kTooLong, kNoStart, kEndsEarly };
  explicit DifReader(LineSource next) : next_(std::move(next)) {}
  /// Header entries up to and including the one keyed "DATA"; the second numbers of the VECTORS
  /// and TUPLES entries (0 when absent).
  Next ReadHeader(double& vectors, double& tuples);
  Next ReadItem(DifItem& item);
  /// One tuple: the start item (kNoStart when it is not -1 / BOT), then `vectors` items into
  /// fields 1 ... vectors: type 1 a text, type 0 with the value line V a number (its text in
  /// the number style), type 0 with another value line (a spreadsheet's NA or ERROR) a text,
  /// another type leaves the field as it was; a -1 item among them is kEndsEarly.
  Row ReadRow(int vectors, std::vector<SourceField>& fields);

 private:
  Next Line(std::string& line);
  LineSource next_;
};

/// Routine 1, "DIF to TOLVANE".
void DifImport(Translate& t);

// ---- fixed_export.cpp ----------------------------------------------------------------------
/// The length of a fixed-length line without its line end: the 35 places of date, time and
/// comment, then per characteristic its flag and n readings as wide as its format.
int FixedLineLength(const std::vector<std::string>& formatOf, int charCount, int n);
/// Builds the fixed-length line of a sample (without its line end): date, time and comment cut or
/// padded to 10, 5 and 20 places, then per characteristic c = 1 ... charCount its flag and its n
/// readings, each through the template formatOf[c]. Returns 0, or the first characteristic with a
/// reading that does not fit its template (the line is then incomplete).
int BuildFixedLine(const SampleRecord& sample, const std::vector<std::string>& formatOf,
                   int charCount, int n, std::string& line);
/// Routine 4, "TOLVANE to ASCII FIXED LENGTH".
void FixedExport(Translate& t);

// ---- fixed_import.cpp ----------------------------------------------------------------------
/// The places of a line that can be marked: four bands of 64.
constexpr int kMarkPlaces = 256;
/// The characters of a line from a mark's start to its end, fewer or none where the line is
/// shorter; "" for a mark without a start.
std::string MarkedText(std::string_view line, const PositionMark& mark);
/// A fixed-length line as the record builder takes it, by the marks of t.marks: field i holds the
/// text of item i between its marks, a text for date, time and comment and a number for a
/// reading; the item map names field i for every marked item, 1 or 0 for a characteristic's
/// question.
void FixedLineFields(Translate& t, std::string_view line);
/// The row and column of the marking screen's pointer at a place 1 ... 256.
struct PointerPlace {
  int row, col;
};
PointerPlace PointerAt(int place);
/// The marking screen for the first line (t.firstLine): fills t.marks, or returns with exitKey 60
/// (F2) when the operator left it.
void MarkPositions(Translate& t);
/// Routine 3, "ASCII FIXED LENGTH to TOLVANE".
void FixedImport(Translate& t);

}  // namespace tv::translate
