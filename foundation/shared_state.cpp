// The state file: the SharedState record in its byte representation (docs/shared-state.md), its
// writer and its reader, and the two ways of starting the next program. The reader checks every
// length against what the file holds before it takes a byte, so a truncated or damaged file is
// refused and never read past its end.
#include "foundation/shared_state.h"

#include <algorithm>

#include "foundation/database_records.h"
#include "foundation/errors.h"
#include "foundation/little_endian.h"
#include "platform/io.h"

namespace tv {

FactorTable BuildFactorTable() {
  FactorTable table;
  // The individuals row: the fixed factors of the individuals and moving-range charts.
  table(1, 1) = 2.66f;
  table(1, 2) = 1.128f;
  table(1, 3) = 3.686f;
  table(1, 4) = 3.27f;
  // The first number of each constant row is n and also the row index, so {2, 1.880, ...} puts
  // 1.880 at table(2, 1). Row 0 and column 0 keep the zeros of the default table.
  for (const auto& row : kControlChartFactors) {
    const int n = static_cast<int>(row[0]);
    for (int col = 1; col <= 4; ++col) table(n, col) = row[col];
  }
  return table;
}

namespace {

// There is no terminating zero, so each use passes the length 4 explicitly.
constexpr char kMagic[4] = {'T', 'V', 'S', 'S'};
// Mark 4, version 2, zero bytes 2, body length 4. The decoder's length check and body slice both
// depend on this matching what EncodeSharedState writes.
constexpr std::size_t kHeadBytes = 12;

// Appends the fields of the record in their order.
class StateWriter {
 public:
  // The cast keeps the bit pattern: -1 is written as 65535, and the reader's cast back gives -1
  // again.
  void Int(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
  void Single(float v) { le::AppendSingle(out_, v); }
  void Text(const std::string& s) {
    // A longer text cannot be represented; it is cut to the longest the reader accepts.
    const std::size_t n = s.size() < kSharedStateMaxText ? s.size() : kSharedStateMaxText;
    // The cut above also keeps the count within 16 bits, so this cast loses nothing.
    U16(static_cast<std::uint16_t>(n));
    out_.append(s, 0, n);
  }
  void Bytes(std::string_view b) { out_.append(b); }
  void U16(std::uint16_t v) { le::AppendUint16(out_, v); }
  std::string& out() { return out_; }

 private:
  std::string out_;
};

// Takes the fields of the record in their order from the body; every step checks the bytes left.
class StateReader {
 public:
  explicit StateReader(std::string_view body) : body_(body) {}
  // Takes no bytes; it only remembers which field is being read, so that Refuse can name it.
  void Field(int number, const char* name) {
    field_ = number;
    name_ = name;
  }
  std::int16_t Int() { return static_cast<std::int16_t>(U16()); }
  float Single() {
    Need(4);
    const float v = le::LoadSingle(body_, pos_);
    pos_ += 4;
    return v;
  }
  std::string Text() {
    const std::uint16_t n = U16();
    // Tested before the bytes left, so a length such as 40000 is refused as out of range even when
    // the body is long enough to hold it.
    if (n > kSharedStateMaxText) {
      Refuse("text length " + std::to_string(n) + " out of range");
    }
    Need(n);
    std::string s(body_.substr(pos_, n));
    pos_ += n;
    return s;
  }
  std::string Bytes(std::size_t n) {
    Need(n);
    std::string s(body_.substr(pos_, n));
    pos_ += n;
    return s;
  }
  // Takes whatever follows the last field read, possibly nothing, and so cannot fail.
  std::string Rest() { return Bytes(body_.size() - pos_); }

 private:
  std::uint16_t U16() {
    Need(2);
    const auto v = static_cast<std::uint16_t>(le::Load(body_, pos_, 2));
    pos_ += 2;
    return v;
  }
  // Has to be called before each read. As pos_ moves only after this check, it never passes the
  // end and the subtraction cannot wrap. With 10 bytes and pos_ at 8, asking for 4 exceeds the 2
  // left and is refused.
  void Need(std::size_t n) {
    if (n > body_.size() - pos_) Refuse("truncated");
  }
  // Builds the operator's message, for example "state file truncated in field 4 (partNo)".
  [[noreturn]] void Refuse(const std::string& why) {
    throw SharedStateError("state file " + why + " in field " + std::to_string(field_) + " (" +
                           name_ + ")");
  }
  std::string_view body_;
  std::size_t pos_ = 0;
  int field_ = 0;
  std::string name_;
};

// The one list of the record's fields in their order (Fields below), for writing and for reading:
// WriteOps puts each field into a StateWriter, ReadOps takes it from a StateReader.
struct WriteOps {
  StateWriter& w;
  // Writing cannot be refused here, so the field's number and name are not needed.
  void Field(int, const char*) {}
  void Int(std::int16_t& v) { w.Int(v); }
  void Single(float& v) { w.Single(v); }
  void Text(std::string& v) { w.Text(v); }
  // Pads with zero bytes or cuts to exactly n, because a raw field carries no length and the
  // reader takes a fixed n bytes.
  void Raw(std::string& v, std::size_t n) {
    std::string b = v;
    b.resize(n, '\0');
    w.Bytes(b);
  }
};

struct ReadOps {
  StateReader& r;
  void Field(int number, const char* name) { r.Field(number, name); }
  void Int(std::int16_t& v) { v = r.Int(); }
  void Single(float& v) { v = r.Single(); }
  void Text(std::string& v) { v = r.Text(); }
  void Raw(std::string& v, std::size_t n) { v = r.Bytes(n); }
};

// The order of calls below is the file layout, for writer and reader alike. Adding, moving or
// retyping a field changes the bytes, and only kSharedStateVersion lets a reader tell one layout
// from another. The Field call goes before the values it describes, or an error would name the
// previous field.
template <typename Ops>
void Fields(Ops& io, SharedState& s) {
  // No element count is written, since the array size is fixed. Element 0 is included, so 101
  // empty texts still take 202 bytes for their lengths.
  auto texts = [&io](SubgroupTexts& a) {
    for (std::string& t : a) io.Text(t);
  };
  // Generic because it serves arrays of three sizes: the subgroup values, one row of X and the
  // measurement list.
  auto singles = [&io](auto& a) {
    for (float& v : a) io.Single(v);
  };
  io.Field(1, "volumeLetter");
  io.Text(s.volumeLetter);
  io.Field(2, "productNo");
  io.Int(s.productNo);
  io.Field(3, "studyNo");
  io.Int(s.studyNo);
  io.Field(4, "partNo");
  io.Text(s.partNo);
  io.Field(5, "partId");
  io.Text(s.partId);
  io.Field(6, "headerCaption1");
  io.Text(s.headerCaption1);
  io.Field(7, "headerValue1");
  io.Text(s.headerValue1);
  io.Field(8, "charNo");
  io.Int(s.charNo);
  io.Field(9, "headerCaption2");
  io.Text(s.headerCaption2);
  io.Field(10, "headerCaption3");
  io.Text(s.headerCaption3);
  io.Field(11, "headerValue2");
  io.Text(s.headerValue2);
  io.Field(12, "headerValue3");
  io.Text(s.headerValue3);
  io.Field(13, "firstSampleNo");
  io.Int(s.firstSampleNo);
  io.Field(14, "lastSampleNo");
  io.Int(s.lastSampleNo);
  io.Field(15, "periodFrom");
  io.Text(s.periodFrom);
  io.Field(16, "periodTo");
  io.Text(s.periodTo);
  io.Field(17, "analysisMode");
  io.Text(s.analysisMode);
  io.Field(18, "charCount");
  io.Int(s.charCount);
  io.Field(19, "(not used)");
  io.Int(s.reservedInt19);
  io.Field(20, "studyCount");
  io.Int(s.studyCount);
  io.Field(21, "DataPath");
  io.Text(s.DataPath);
  io.Field(22, "DisplayType");
  io.Text(s.DisplayType);
  io.Field(23, "MonoFlag");
  io.Text(s.MonoFlag);
  io.Field(24, "CompanyName");
  io.Text(s.CompanyName);
  io.Field(25, "runOption");
  io.Int(s.runOption);
  io.Field(26, "studyType");
  io.Text(s.studyType);
  io.Field(27, "sampleDates");
  texts(s.sampleDates);
  io.Field(28, "sampleTimes");
  texts(s.sampleTimes);
  io.Field(29, "sampleComments");
  texts(s.sampleComments);
  io.Field(30, "X");
  // Row by row from X[0][0]: 101 rows of 7 singles, 2828 bytes.
  for (auto& row : s.X) singles(row);
  io.Field(31, "status");
  texts(s.status);
  io.Field(32, "subgroupAverage");
  singles(s.subgroupAverage);
  io.Field(33, "subgroupRange");
  singles(s.subgroupRange);
  io.Field(34, "FactorTable");
  // Rows start at 1 but columns at 0, giving 30 singles. After reading, row 0 still holds the
  // zeros of the new record.
  for (int row = 1; row <= 6; ++row) {
    for (int col = 0; col <= 4; ++col) io.Single(s.factorTable(row, col));
  }
  io.Field(35, "measurements");
  singles(s.measurements);
  io.Field(36, "charName");
  io.Text(s.charName);
  io.Field(37, "units");
  io.Text(s.units);
  io.Field(38, "specNominal");
  io.Single(s.specNominal);
  io.Field(39, "specUpper");
  io.Single(s.specUpper);
  io.Field(40, "specLower");
  io.Single(s.specLower);
  io.Field(41, "intDigits");
  io.Int(s.intDigits);
  io.Field(42, "decimals");
  io.Int(s.decimals);
  io.Field(43, "readingOffset");
  io.Single(s.readingOffset);
  io.Field(44, "readingFactor");
  io.Single(s.readingFactor);
  io.Field(45, "storedLcl");
  io.Single(s.storedLcl);
  io.Field(46, "storedUcl");
  io.Single(s.storedUcl);
  io.Field(47, "storedRangeUcl");
  io.Single(s.storedRangeUcl);
  io.Field(48, "extraValue6");
  io.Single(s.extraValue6);
  io.Field(49, "extraValue7");
  io.Single(s.extraValue7);
  io.Field(50, "sigmaMethod");
  io.Text(s.sigmaMethod);
  io.Field(51, "exclusionSwitch");
  io.Text(s.exclusionSwitch);
  io.Field(52, "historyWindow");
  io.Int(s.historyWindow);
  io.Field(53, "countT");
  io.Int(s.countT);
  io.Field(54, "subgroupCount");
  io.Int(s.subgroupCount);
  io.Field(55, "subgroupSize");
  io.Int(s.subgroupSize);
  io.Field(56, "grandAverage");
  io.Single(s.grandAverage);
  io.Field(57, "averageRange");
  io.Single(s.averageRange);
  io.Field(58, "cellCount");
  io.Int(s.cellCount);
  io.Field(59, "(not used)");
  // Raw works on a string in both directions, so the bytes are copied out and then back. When
  // writing, the copy back changes nothing; when reading, it is what stores the field.
  std::string reserved(s.reservedBytes59.begin(), s.reservedBytes59.end());
  io.Raw(reserved, 4);
  for (std::size_t i = 0; i < 4; ++i) s.reservedBytes59[i] = static_cast<std::uint8_t>(reserved[i]);
  io.Field(60, "cellSpec");
  io.Text(s.cellSpec);
}

}  // namespace

std::string EncodeSharedState(const SharedState& state) {
  SharedState s = state;  // the field list takes its fields by reference
  // The body is built first because the head has to state its length.
  StateWriter body;
  WriteOps ops{body};
  Fields(ops, s);
  // Written without a length of its own, so it has to come last: the reader takes everything up to
  // the end of the body.
  body.Bytes(s.further);

  StateWriter head;
  head.Bytes(std::string_view(kMagic, 4));
  head.U16(kSharedStateVersion);
  head.U16(0);
  // Counts the body only, without the 12 bytes of the head.
  le::Append(head.out(), static_cast<std::uint32_t>(body.out().size()), 4);
  return head.out() + body.out();
}

// The head is checked completely before a field is read, and the version before the rest of the
// head, so a file of another version is reported as such and not as damaged. A refusal in a field
// throws, so no half-filled record is returned.
SharedState DecodeSharedState(std::string_view bytes) {
  if (bytes.size() < kHeadBytes) {
    throw SharedStateError("state file truncated (" + std::to_string(bytes.size()) +
                           " bytes, no complete head)");
  }
  if (bytes.substr(0, 4) != std::string_view(kMagic, 4)) {
    throw SharedStateError("not a state file (no TVSS mark)");
  }
  const auto version = static_cast<std::uint16_t>(le::Load(bytes, 4, 2));
  if (version != kSharedStateVersion) {
    throw SharedStateError("state file version " + std::to_string(version) +
                           ", this program reads version " + std::to_string(kSharedStateVersion));
  }
  if (bytes[6] != 0 || bytes[7] != 0) {
    throw SharedStateError("state file head damaged (bytes 6 and 7 are not zero)");
  }
  const std::uint32_t length = le::Load(bytes, 8, 4);
  if (length > kSharedStateMaxBytes) {
    throw SharedStateError("state file body length " + std::to_string(length) + " out of range");
  }
  // The match must be exact, so extra bytes at the end are refused as well as missing ones. The
  // first check ensures at least 12 bytes, which keeps the subtraction from wrapping.
  if (length != bytes.size() - kHeadBytes) {
    throw SharedStateError("state file length mismatch: head says " + std::to_string(length) +
                           " bytes, file holds " + std::to_string(bytes.size() - kHeadBytes));
  }
  StateReader reader(bytes.substr(kHeadBytes));
  SharedState s;
  ReadOps ops{reader};
  Fields(ops, s);
  s.further = reader.Rest();
  return s;
}

// Written whole under a temporary name and renamed, so a kill leaves the old state; not synced,
// as every program start rewrites it.
void WriteSharedStateFile(FileSystem& files, const std::string& name, const SharedState& state) {
  files.ReplaceFile(name, EncodeSharedState(state), false);
}

SharedState ReadSharedStateFile(FileSystem& files, const std::string& name) {
  // Declared outside the try block because the bytes are read after it.
  TextReader reader;
  // The existence test is inside the block so that a SystemError it raises is translated too. The
  // "not found" error is a SharedStateError, which the handler does not match, so it leaves with
  // its own text. The size limit adds the head to the largest body.
  try {
    if (!files.Exists(name)) throw SharedStateError("state file " + name + " not found");
    // The bound is checked from the file's size before anything is read.
    reader = files.OpenText(name, kSharedStateMaxBytes + kHeadBytes);
  } catch (const SystemError& e) {
    // This number is taken to mean that the file exceeds the limit passed to OpenText.
    if (e.number() == err::kOutOfMemory)
      throw SharedStateError("state file " + name + " too large");
    throw SharedStateError("state file " + name + " cannot be read: " + ErrorText(e.number()));
  }
  std::string bytes;
  for (int c = reader.ReadChar(); c >= 0; c = reader.ReadChar())
    bytes.push_back(static_cast<char>(c));
  return DecodeSharedState(bytes);
}

void StartWithSharedState(Platform& p, const std::string& program, const SharedState& state) {
  // The file has to be complete before the start, since the next program takes its state from it.
  WriteSharedStateFile(p.files, kSharedStateFileName, state);
  p.programs->StartWithState(program, kSharedStateFileName);
}

void StartAfresh(Platform& p, const std::string& program) { p.programs->StartAfresh(program); }

// Overwrites only the fields the product record supplies. Others, such as productNo, charNo and
// the header values, keep what the state held before.
void CopyProductRecord(const ProductRecord& product, SharedState& state) {
  state.partNo = product.partNo;
  state.partId = product.partId;
  state.headerCaption1 = product.headerCaption1;
  state.headerCaption2 = product.headerCaption2;
  state.headerCaption3 = product.headerCaption3;
  state.charCount = product.charCount;
  state.studyCount = product.studyCount;
  state.sigmaMethod = product.sigmaMethod;
  state.exclusionSwitch = product.exclusionSwitch;
  state.historyWindow = product.historyWindow;
  state.subgroupSize = product.subgroupSize;
}

// These values belong to the captions that CopyProductRecord sets, so both copies are needed for
// matching pairs.
void CopySampleHeader(const SampleHeader& header, SharedState& state) {
  state.headerValue1 = header.headerValue1;
  state.headerValue2 = header.headerValue2;
  state.headerValue3 = header.headerValue3;
}

// Element 1 of sampleDates is the one CapStudyText returns. The other elements are left as they
// were.
void CopyStudyRecord(const StudyRecord& study, SharedState& state) {
  state.sampleDates[1] = study.studyDate;
  state.sampleTimes[1] = study.studyTime;
  state.sampleComments[1] = study.studyComment;
}

// Does not set charNo, so the caller has to keep the number in step with the record copied.
void CopyCharacteristicRecord(const CharacteristicRecord& characteristic, SharedState& state) {
  state.charName = characteristic.charName;
  state.units = characteristic.units;
  state.specNominal = characteristic.specNominal;
  state.specUpper = characteristic.specUpper;
  state.specLower = characteristic.specLower;
  state.intDigits = characteristic.intDigits;
  state.decimals = characteristic.decimals;
  state.readingOffset = characteristic.readingOffset;
  state.readingFactor = characteristic.readingFactor;
  state.storedLcl = characteristic.storedLcl;
  state.storedUcl = characteristic.storedUcl;
  state.storedRangeUcl = characteristic.storedRangeUcl;
  state.extraValue6 = characteristic.extraValue6;
  state.extraValue7 = characteristic.extraValue7;
}

namespace {

// A character a DOS file name may hold: upper-case letters, digits, the punctuation DOS allows
// and the bytes of the PC character set above 127. Path separators, the drive colon, the
// extension point, blanks, wildcards, lower case and control characters are not among them.
bool DosNameCharacter(char c) {
  // A plain char may be signed, and then bytes above 127 would be negative and fail the test for
  // 128 and over.
  const auto u = static_cast<unsigned char>(c);
  if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u >= 128) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

// Both ends are included.
bool InRange(int value, int low, int high) { return value >= low && value <= high; }

// The range of each field a program may read, in the record's order: one entry per StateField.
struct FieldRange {
  // The table is constant data: the tests capture nothing, so each converts to a plain function
  // pointer. The name is the text RefusedStateField returns and the operator sees.
  StateField field;
  const char* name;
  bool (*in_range)(const SharedState&);
};

// clang-format off
constexpr FieldRange kFieldRanges[] = {
    {StateField::kVolumeLetter, "volumeLetter",
     [](const SharedState& s) {
       // The length is tested first, so an empty text never reaches the index. Unlike
       // ForceVolumeLetter, this refuses a bad letter and does not replace it.
       return s.volumeLetter.size() == 1 && InRange(s.volumeLetter[0], 'A', 'J');
     }},
    {StateField::kProductNo, "productNo",
     [](const SharedState& s) { return InRange(s.productNo, 1, 32767); }},
    {StateField::kStudyNo, "studyNo",
     [](const SharedState& s) { return InRange(s.studyNo, 1, 32767); }},
    // LOGGERIN leaves charNo one past the last characteristic.
    {StateField::kCharNo, "charNo",
     [](const SharedState& s) {
       // The limit on charCount matters when charCount itself is not among the checked fields.
       // With charCount 4, charNo may be 0 to 5; with charCount 500, it may still be no more than
       // 11.
       return InRange(s.charNo, 0, std::min<int>(s.charCount, kMaxCharCount) + 1);
     }},
    {StateField::kCharCount, "charCount",
     [](const SharedState& s) { return InRange(s.charCount, 0, kMaxCharCount); }},
    {StateField::kStudyType, "studyType",
     [](const SharedState& s) {
       // Tests the form only, so any three permitted characters pass, not just the known study
       // types. "CTL" passes; "A.B" and "..\" do not, which keeps the directory name built from it
       // to a single name.
       return s.studyType.size() == 3 &&
              std::all_of(s.studyType.begin(), s.studyType.end(), DosNameCharacter);
     }},
    // The data set is measurements(1 ... subgroupSize x countT).
    {StateField::kCountT, "countT",
     [](const SharedState& s) {
       // With subgroupSize 5, a countT of 200 gives 1000 and passes, while 201 gives 1005 and is
       // refused. Two 16-bit values multiplied as int cannot overflow. The size's own range is a
       // separate entry, so a program that relies on this bound needs both fields in its set.
       return s.countT >= 0 && s.countT * static_cast<int>(s.subgroupSize) <= kMeasurementBound;
     }},
    {StateField::kSubgroupCount, "subgroupCount",
     [](const SharedState& s) { return InRange(s.subgroupCount, 0, kSubgroupBound); }},
    {StateField::kSubgroupSize, "subgroupSize",
     [](const SharedState& s) { return InRange(s.subgroupSize, 0, kMaxSubgroupSize); }},
    {StateField::kCellCount, "cellCount",
     [](const SharedState& s) { return InRange(s.cellCount, 0, kMaxCellCount); }},
};
// clang-format on

}  // namespace

std::string RefusedStateField(const SharedState& state, StateFieldSet fields) {
  // Table order decides which field is named when several are out of range. A field outside the
  // set is skipped, so a program is not stopped by a value it does not read.
  for (const FieldRange& r : kFieldRanges) {
    if (fields.Has(r.field) && !r.in_range(state)) return r.name;
  }
  return "";
}

// Each kind of refusal puts its reason in `why` and falls through to the one exit at the end; the
// only normal return is the one after the range check. Only SharedStateError is turned into a
// refusal, and other exceptions pass to the caller.
SharedState ReceiveSharedState(Platform& p, StateFieldSet reads) {
  std::string why;
  if (p.args.size() != 1) {
    why = p.args.empty() ? "no state file given (it is the program's only argument)"
                         : "more than one argument given (the state file is the only one)";
  } else {
    try {
      SharedState state = ReadSharedStateFile(p.files, p.args[0]);
      // For a field out of range the reason is just its name, as in "Shared state refused:
      // studyNo".
      why = RefusedStateField(state, reads);
      if (why.empty()) return state;
    } catch (const SharedStateError& e) {
      why = e.what();
    }
  }
  // The hook may be unset, hence the test. The terminal is released before the message is written
  // to the error output.
  if (p.release_terminal) p.release_terminal();
  WriteErrorOutput("Shared state refused: " + why + "\n");
  throw ProgramEnd{kExitError};
}

}  // namespace tv
