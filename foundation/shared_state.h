// The shared state: the one record that travels from program to program of the suite (current
// volume, product, study, characteristic, the setup values and, for the capability analysis, the
// data to analyse), and the two ways of starting the next program (afresh or with the state).
//
// Transport: the starting program writes the record to the state file "TVSTATE.DAT" in the
// working directory and starts the next program with that file name as its only argument. Byte
// representation (docs/shared-state.md): a 12-byte head ("TVSS", version 1 as little-endian
// uint16, 2 zero bytes, body length as little-endian uint32), then the 60 fields in their order,
// texts as a little-endian uint16 length followed by their bytes, int as little-endian int16,
// single as little-endian IEEE single, arrays element by element, first index slowest; then the
// further fields of programs outside this system, carried through as bytes.
//
// The capability analysis's study identification is no field of its own: it is sampleDates(1),
// which for a "CAP" study holds the study's identifying line (see CapStudyText).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tv {

struct ProductRecord;
struct CharacteristicRecord;
struct SampleHeader;
struct StudyRecord;

/// Upper bound of the per-subgroup arrays (0 ... 100).
inline constexpr int kSubgroupBound = 100;
/// Upper bound of the measurement list (0 ... 1000).
inline constexpr int kMeasurementBound = 1000;

/// A single per subgroup, indexed 0 ... 100 (element 0 unused by the programs).
using SubgroupSingles = std::array<float, kSubgroupBound + 1>;
/// A text per subgroup, indexed 0 ... 100.
using SubgroupTexts = std::array<std::string, kSubgroupBound + 1>;
/// The subgroup readings X(a, j), a 0 ... 100, j 0 ... 6.
using SubgroupReadings = std::array<std::array<float, 7>, kSubgroupBound + 1>;
/// The measurement list, 0 ... 1000.
using MeasurementList = std::array<float, kMeasurementBound + 1>;

/// Control chart factors by subgroup size n, addressed as FactorTable(n, column) in the shared
/// state: rows 1 to 6 hold A2, d2, D2, D4 in columns 1 to 4 for n = 1 to 6 (row 1 the individuals
/// factors); row 0 and column 0 hold zeros. FORMPLOT's own table, addressed by n - 1, is a type
/// of its own (formplot::FactorTable, formplot/tv_limt.h), so the two cannot be mixed up.
struct FactorTable {
  std::array<std::array<float, 5>, 7> cell{};  ///< cell[row][column], row 0 ... 6
  float operator()(int row, int column) const { return cell.at(row).at(column); }
  float& operator()(int row, int column) { return cell.at(row).at(column); }
  bool operator==(const FactorTable&) const = default;
};

/// The control chart factors of the shared state (field 34), built from constants (single
/// precision) and addressed by n: row 1 the individuals factors (A2 2.66, d2 1.128, D2 3.686, D4
/// 3.27); rows 2 to 6 for n = 2 to 6, A2 1.880 1.023 .729 .577 .483, d2 1.128 1.693 2.059 2.326
/// 2.534, D2 3.686 4.358 4.698 4.918 5.078, D4 3.267 2.575 2.282 2.115 2.004.
FactorTable BuildFactorTable();
/// The rows 2 to 6 of the factor table: n, A2, d2, D2, D4.
// clang-format off
inline constexpr float kControlChartFactors[5][5] = {
    {2, 1.880f, 1.128f, 3.686f, 3.267f},
    {3, 1.023f, 1.693f, 4.358f, 2.575f},
    {4, 0.729f, 2.059f, 4.698f, 2.282f},
    {5, 0.577f, 2.326f, 4.918f, 2.115f},
    {6, 0.483f, 2.534f, 5.078f, 2.004f},
};
// clang-format on

/// The record handed between programs, its fields in the suite's order (the comment gives the
/// field number).
struct SharedState {
  std::string volumeLetter;        ///< 1
  std::int16_t productNo = 0;      ///< 2
  std::int16_t studyNo = 0;        ///< 3
  std::string partNo;              ///< 4
  std::string partId;              ///< 5
  std::string headerCaption1;      ///< 6
  std::string headerValue1;        ///< 7
  std::int16_t charNo = 0;         ///< 8
  std::string headerCaption2;      ///< 9
  std::string headerCaption3;      ///< 10
  std::string headerValue2;        ///< 11
  std::string headerValue3;        ///< 12
  std::int16_t firstSampleNo = 0;  ///< 13
  std::int16_t lastSampleNo = 0;   ///< 14
  std::string periodFrom;          ///< 15
  std::string periodTo;            ///< 16
  std::string analysisMode;        ///< 17: "HIS", "CAP" or "NORM"
  std::int16_t charCount = 0;      ///< 18
  std::int16_t reservedInt19 = 0;  ///< 19: not used by the programs of this system
  std::int16_t studyCount = 0;     ///< 20
  std::string DataPath;            ///< 21
  std::string DisplayType;         ///< 22
  std::string MonoFlag;            ///< 23
  std::string CompanyName;         ///< 24
  std::int16_t runOption = 0;      ///< 25
  std::string studyType;           ///< 26: "CTL", "MVG" or "CAP"
  SubgroupTexts sampleDates;     ///< 27 (for "CAP" element 1 holds the study date / identification)
  SubgroupTexts sampleTimes;     ///< 28
  SubgroupTexts sampleComments;  ///< 29
  SubgroupReadings X{};          ///< 30: X[a][j]
  SubgroupTexts status;          ///< 31
  SubgroupSingles subgroupAverage{};  ///< 32
  SubgroupSingles subgroupRange{};    ///< 33
  FactorTable factorTable;            ///< 34: FactorTable (1 ... 6, 0 ... 4); row 0 is not carried
  MeasurementList measurements{};     ///< 35
  std::string charName;               ///< 36
  std::string units;                  ///< 37
  float specNominal = 0;              ///< 38
  float specUpper = 0;                ///< 39
  float specLower = 0;                ///< 40
  std::int16_t intDigits = 0;         ///< 41
  std::int16_t decimals = 0;          ///< 42
  float readingOffset = 0;            ///< 43
  float readingFactor = 0;            ///< 44
  float storedLcl = 0;                ///< 45
  float storedUcl = 0;                ///< 46
  float storedRangeUcl = 0;           ///< 47
  float extraValue6 = 0;              ///< 48
  float extraValue7 = 0;              ///< 49
  std::string sigmaMethod;            ///< 50
  std::string exclusionSwitch;        ///< 51
  std::int16_t historyWindow = 0;     ///< 52
  std::int16_t countT = 0;            ///< 53
  std::int16_t subgroupCount = 0;     ///< 54
  std::int16_t subgroupSize = 0;      ///< 55
  float grandAverage = 0;             ///< 56
  float averageRange = 0;             ///< 57
  std::int16_t cellCount = 0;         ///< 58
  std::array<std::uint8_t, 4> reservedBytes59{};  ///< 59: not used by the programs of this system
  std::string cellSpec;                           ///< 60
  /// Further fields of programs outside this system, carried through unchanged as bytes.
  std::string further;

  bool operator==(const SharedState&) const = default;
};

/// The capability analysis's study identification: sampleDates(1).
inline const std::string& CapStudyText(const SharedState& state) { return state.sampleDates[1]; }
inline std::string& CapStudyText(SharedState& state) { return state.sampleDates[1]; }

/// The state file's name in the working directory.
inline constexpr const char* kSharedStateFileName = "TVSTATE.DAT";
/// The version of the byte representation written and accepted.
inline constexpr std::uint16_t kSharedStateVersion = 1;
/// Longest text a field may hold.
inline constexpr std::size_t kSharedStateMaxText = 32767;
/// Largest state file accepted.
inline constexpr std::size_t kSharedStateMaxBytes = 4u << 20;

/// A state file that cannot be taken: missing, truncated, of another version, or with a length
/// out of range. what() is the message for the operator.
class SharedStateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The bytes of a state file.
std::string EncodeSharedState(const SharedState& state);
/// Reads the bytes of a state file; raises SharedStateError for anything but a whole, valid
/// state of this version. Never reads past the end of bytes.
SharedState DecodeSharedState(std::string_view bytes);

/// Writes the state file (replacing it).
void WriteSharedStateFile(FileSystem& files, const std::string& name, const SharedState& state);
/// Reads a state file; a missing or unreadable file raises SharedStateError.
SharedState ReadSharedStateFile(FileSystem& files, const std::string& name);

// ---- copies of database records into the state -------------------------------------------------
//
// The programs that load a product and its study for the next program (LOGGERIN, and the hubs
// outside this system) copy the same fields of the records; one copy of each here.

/// The product record's fields the state carries: partNo, partId, headerCaption1 ... 3,
/// charCount, studyCount, sigmaMethod, exclusionSwitch, historyWindow, subgroupSize (fields 4 to
/// 6, 9, 10, 18, 20, 50 to 52, 55), as stored (texts with their padding).
void CopyProductRecord(const ProductRecord& product, SharedState& state);
/// The study's header values headerValue1 ... 3 (fields 7, 11, 12).
void CopySampleHeader(const SampleHeader& header, SharedState& state);
/// A capability study's date, time and comment into element 1 of sampleDates, sampleTimes and
/// sampleComments (fields 27 to 29).
void CopyStudyRecord(const StudyRecord& study, SharedState& state);
/// The characteristic record charName ... extraValue7 (fields 36 to 49).
void CopyCharacteristicRecord(const CharacteristicRecord& characteristic, SharedState& state);

/// Ends the current program by starting `program` with the shared state: writes the state file
/// kSharedStateFileName and asks the platform to start the program with it.
void StartWithSharedState(Platform& p, const std::string& program, const SharedState& state);
/// Ends the current program by starting `program` afresh (it reads the setup file itself).
void StartAfresh(Platform& p, const std::string& program);

// ---- the ranges of the fields a program reads ------------------------------------------------
//
// A program checks the fields it reads before its first screen, so that no value of a state file
// can build a file name outside DataPath or an index outside an array. Each field has one range
// (docs/shared-state.md): the fields that build file names (volumeLetter one letter "A" ... "J",
// productNo and studyNo 1 ... 32767, studyType three characters valid in a DOS name) and the
// counts against the bounds of their arrays (a zero count is left to the program). Texts are
// never refused for their length: they are cut where they are used.

/// Histogram cells the capability analysis can lay out.
inline constexpr int kMaxCellCount = 20;

/// The fields that have a range.
enum class StateField : std::uint8_t {
  kVolumeLetter,   ///< one letter "A" ... "J"
  kProductNo,      ///< 1 ... 32767
  kStudyNo,        ///< 1 ... 32767
  kCharNo,         ///< 0 ... charCount + 1 (at most 11)
  kCharCount,      ///< 0 ... 10
  kStudyType,      ///< three characters valid in a DOS name
  kCountT,         ///< 0 ... with subgroupSize x countT at most 1000 (the measurement list)
  kSubgroupCount,  ///< 0 ... 100
  kSubgroupSize,   ///< 0 ... 6
  kCellCount,      ///< 0 ... 20
};

/// A set of StateField, built as a list: StateFieldSet{StateField::kVolumeLetter, ...}.
class StateFieldSet {
 public:
  constexpr StateFieldSet() = default;
  constexpr StateFieldSet(std::initializer_list<StateField> fields) {
    for (StateField f : fields) bits_ |= Bit(f);
  }
  constexpr bool Has(StateField f) const { return (bits_ & Bit(f)) != 0; }

 private:
  static constexpr std::uint32_t Bit(StateField f) { return 1u << static_cast<unsigned>(f); }
  std::uint32_t bits_ = 0;
};

/// Every field that has a range.
inline constexpr StateFieldSet kEveryRangedStateField{
    StateField::kVolumeLetter, StateField::kProductNo,     StateField::kStudyNo,
    StateField::kCharNo,       StateField::kCharCount,     StateField::kStudyType,
    StateField::kCountT,       StateField::kSubgroupCount, StateField::kSubgroupSize,
    StateField::kCellCount};

/// The ranged fields each program of this system reads (its column R of the field table).
inline constexpr StateFieldSet kSpreadstatStateFields{
    StateField::kStudyType, StateField::kCountT, StateField::kSubgroupCount,
    StateField::kSubgroupSize, StateField::kCellCount};
inline constexpr StateFieldSet kTranslateStateFields{
    StateField::kVolumeLetter, StateField::kProductNo, StateField::kStudyNo,
    StateField::kCharCount,    StateField::kStudyType, StateField::kSubgroupSize};
inline constexpr StateFieldSet kLoggerinStateFields{StateField::kVolumeLetter,
                                                    StateField::kProductNo, StateField::kStudyNo,
                                                    StateField::kStudyType};

/// The name of the first field of `fields`, in the record's order, whose value is out of its
/// range; empty when every one is in range.
std::string RefusedStateField(const SharedState& state, StateFieldSet fields);

/// The shared state a program was started with: the file named by its only argument, with the
/// fields the program reads in their ranges. When it has no argument or the file is refused,
/// writes "Shared state refused: <reason>" to the error output (the reason is the field's name
/// for a field out of range), releases the terminal and throws ProgramEnd{kExitError}.
SharedState ReceiveSharedState(Platform& p, StateFieldSet reads);

}  // namespace tv
