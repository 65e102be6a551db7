// TRANSLATE: moves the samples of one study between the SPC database and the files of other
// software. It is started with the shared state naming the current volume, product and study,
// offers its routines on the routine selection screen and appends imported samples to the study.
//
// This header holds the program's values (Translate), its step codes, routines and transfer
// statuses, and the routines of translate_main.cpp; every other module declares its routines in a
// header of its own name (menu.h for menu.cpp, ...), which a caller includes.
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

#include "foundation/database_records.h"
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
constexpr int kStatusWrongKey = 1;     ///< "CAN'T USE THIS FUNCTION KEY"
constexpr int kStatusTextType = 2;     ///< a date, time or comment not from a text field
constexpr int kStatusReadingType = 3;  ///< "MUST USE A FUNCTION KEY" / a reading from a text field
constexpr int kStatusMustBeText = 4;   ///< "ITEM MUST BE TEXT"
constexpr int kStatusMustBeNumeric = 5;  ///< "ITEM MUST BE NUMERIC"
constexpr int kStatusOutOfRange = 6;     ///< "ITEM OUT OF RANGE" / first record unreadable
constexpr int kStatusTooManyFields = 7;  ///< a source record with more than 100 fields
constexpr int kStatusRecordTooLong = 8;  ///< a source record longer than kMaxRecordLength
constexpr int kStatusValueTooLarge = 9;  ///< a reading too large for a single
constexpr int kStatusStudyFull = 10;     ///< the study holds kMaxSamples samples
constexpr int kStatusSourceGone = 11;    ///< the source file could not be opened for the transfer
constexpr int kStatusDiskFull = 12;      ///< an append met a full disk
constexpr int kStatusMoreFields = 13;    ///< a delimited record with more fields than the first
constexpr int kStatusStudyLocked = 14;   ///< another program holds the study's lock
constexpr int kStatusNoLocking = 15;     ///< the study's folder cannot be locked
constexpr int kStatusStudyRefused = 16;  ///< the study, looked at under its lock, takes no samples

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

}  // namespace tv::translate
