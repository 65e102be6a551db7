// tvdb's commands. Each command checks all of its arguments and the records it depends on before
// it writes anything, so a bad command line never leaves a half-written record. The rewrites the
// data-entry programs of the suite would make (a product's study count, a study's deleted mark, a
// volume label) are done here, with the tool's own record writes; the programs of this system
// only append samples.
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <set>

#include "foundation/audit.h"
#include "foundation/database_files.h"
#include "foundation/database_names.h"
#include "foundation/database_records.h"
#include "foundation/editor.h"
#include "foundation/format.h"
#include "foundation/study.h"
#include "platform/io.h"
#include "platform/publish.h"
#include "platform/system_error.h"
#include "tools/tvdb/tvdb.h"

namespace tv::tvdb {

// A raw string literal: the line breaks and the backslashes of the DOS path are printed just as
// they stand here.
const char* UsageText() {
  return R"(usage: tvdb [-d DATAPATH] [-t TYPE] [-v VOLUME] [--json] COMMAND ...

  DATAPATH  prefix of the database names (default: the first value of SP.DAT in the working
            directory, or empty); DOS names such as C:\SPC\ are translated by platform.conf
  TYPE      study type CTL (default), MVG or CAP
  VOLUME    volume letter A (default) to J

commands:
  init                              create the study type and volume directories and Vol-LBL
  add-product FIELD=VALUE ...       append a product (partNo partId headerCaption1..3 charCount
                                    subgroupSize historyWindow sigmaMethod exclusionSwitch
                                    recordType reservedB reservedC)
  add-char P FIELD=VALUE ...        append a characteristic to product P (charName units
                                    specNominal specUpper specLower intDigits decimals
                                    readingOffset readingFactor storedLcl storedUcl
                                    storedRangeUcl extraValue6 extraValue7; "none" is NoValue)
  add-study P FIELD=VALUE ...       start study studyCount+1 of product P (headerValue1..3;
                                    CAP also studyDate studyTime studyComment)
  add-sample P S [date=D] [time=T] [comment=C] [cN=READINGS] ...
                                    append a sample to study S; READINGS is r1,r2,... (the
                                    subgroup size of them), S (skipped), or FLAG:r1,r2,...;
                                    characteristics not given are skipped
  delete-study P S                  mark study S of product P deleted ("DLT")
  remove-samples P S FROM TO [UNDO-FILE]
                                    remove samples FROM to TO of study S (later samples move
                                    down) with their companion records; they are kept first in
                                    UNDO-FILE (default REMOVED-<T><V>-<P>.<S>-<FROM>-<TO>.DIF in
                                    the working directory), a DIF file TRANSLATE's DIF import
                                    appends back; a removal cut short is completed by the same
                                    command run again in the same working directory (its
                                    journal REMOVING-<T><V>-<P>.<S>.JNL is there)
  export-csv P S [FILE]             the samples of study S as a spreadsheet CSV file (standard
                                    output without FILE): a header line, texts quoted, numbers
                                    not, a skipped characteristic's readings empty
  set-label V TEXT                  set the label of volume V
  list-products | list-chars P | list-studies P | list-samples P S
  show product P | char P C | header P S | study P S | sample P S K | companion P S K |
       label [V]
  demo DIR                          write the demo database below DIR
)";
}

void MakeVolumeDirectories(FileSystem& files, std::string_view dataPath, std::string_view studyType,
                           std::string_view volume) {
  MakeFolder(files.Resolve(StudyTypeDirectory(dataPath, studyType)));
  MakeFolder(files.Resolve(VolumeDirectory(dataPath, studyType, volume)));
}

// The whole text has to be the number: std::from_chars takes no leading blank or plus sign, and
// ptr != end catches anything left over, so "5x", "+5" and "" are refused. A number too large for
// an int gets the same "not a whole number" message; one that fits but breaks the limits gets the
// second. Callers lean on the limits when they cast the result to std::int16_t.
int ParseInt(const std::string& what, const std::string& text, int low, int high) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) {
    throw UsageError(what + ": \"" + text + "\" is not a whole number");
  }
  if (value < low || value > high) {
    throw UsageError(what + ": " + text + " is outside " + std::to_string(low) + " to " +
                     std::to_string(high));
  }
  return value;
}

// The words "none" and "NoValue" give the missing-value marker, in readings as well as in record
// fields. std::from_chars also accepts "inf" and "nan"; the isfinite test turns them away, so no
// such value gets into a record.
float ParseSingle(const std::string& what, const std::string& text) {
  if (text == "none" || text == "NoValue") return NoValue;
  float value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) {
    throw UsageError(what + ": \"" + text + "\" is not a number");
  }
  return value;
}

// Starts at index from, which skips the command word and its positional arguments. The split is at
// the first "=", so comment=a=b gives the value "a=b", and "comment=" gives an empty value that is
// present in the map: the callers' fallbacks apply to absent fields only. Names are matched
// exactly, capitals included.
std::map<std::string, std::string> ParseFields(const std::vector<std::string>& args,
                                               std::size_t from,
                                               const std::vector<std::string>& known) {
  std::map<std::string, std::string> fields;
  const std::set<std::string> names(known.begin(), known.end());
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::size_t eq = args[i].find('=');
    if (eq == std::string::npos) throw UsageError("\"" + args[i] + "\" is not FIELD=VALUE");
    const std::string key = args[i].substr(0, eq);
    if (!names.count(key)) throw UsageError("unknown field \"" + key + "\"");
    if (fields.count(key)) throw UsageError("field \"" + key + "\" given twice");
    fields[key] = args[i].substr(eq + 1);
  }
  return fields;
}

namespace {

// The names of a record layout's fields, in table order, leaving out `except`.
template <typename Record>
std::vector<std::string> FieldNames(std::span<const RecordField<Record>> fields,
                                    std::string_view except = {}) {
  // The names come from the same table that lays out the record, so a field added there is
  // accepted on the command line at once; the command still has to copy its value into the record.
  std::vector<std::string> names;
  for (const RecordField<Record>& f : fields)
    if (f.name != except) names.emplace_back(f.name);
  return names;
}

// The count includes the command word, here and in NoMore, so "delete-study P S" is 3. Need sets a
// lower limit, for commands that go on to parse further arguments; NoMore wants the exact number.
void Need(const std::vector<std::string>& args, std::size_t count, const std::string& form) {
  if (args.size() < count) throw UsageError("usage: tvdb " + form);
}

void NoMore(const std::vector<std::string>& args, std::size_t count, const std::string& form) {
  if (args.size() != count) throw UsageError("usage: tvdb " + form);
}

// ---- reading what a command depends on --------------------------------------------------------
//
// Files are opened for reading unless the command writes them, and a file the command only reads
// is looked for first: a missing one counts as empty and is not created.

std::string LibraryName(const Context& ctx) {
  return ProductLibraryName(ctx.dataPath, ctx.studyType, ctx.volume);
}

std::string SamplesName(const Context& ctx, int p, int s) {
  return SampleFileName(ctx.dataPath, ctx.studyType, ctx.volume, p, s);
}

// p comes from ParseInt with a lower limit of 1, so only the upper end is checked here. allow_free
// lets list-chars, show product and show char look at a slot marked "DLT"; by default such a
// product is refused. The result is a snapshot: a command that rewrites the product, as AddStudy
// does, must read it again under its lock.
ProductRecord LoadProduct(Context& ctx, int p, bool allow_free = false) {
  if (!ctx.files.Exists(LibraryName(ctx))) {
    throw DatabaseError("product " + std::to_string(p) + " is not in the library (there is none)");
  }
  ProductLibrary lib = ProductLibrary::Open(ctx.files, ctx.dataPath, ctx.studyType, ctx.volume);
  const std::int64_t count = lib.RecordCount();
  if (p > count) {
    throw DatabaseError("product " + std::to_string(p) + " is not in the library (" +
                        std::to_string(count) + " records)");
  }
  ProductRecord r = lib.Read(p);
  if (!allow_free && r.IsFreeSlot()) {
    throw DatabaseError("product " + std::to_string(p) + " is a free slot (\"DLT\")");
  }
  return r;
}

// Studies are numbered 1 to studyCount, and s is at least 1 from ParseInt. With a count of 3,
// study 4 is refused; with a count of 0 or a negative one, every study is.
void CheckStudy(const ProductRecord& product, int p, int s) {
  if (s > product.studyCount) {
    throw DatabaseError("product " + std::to_string(p) + " has " +
                        std::to_string(product.studyCount) + " studies; there is no study " +
                        std::to_string(s));
  }
}

// A study named on the command line by its product and study numbers, with the product record.
struct StudyRef {
  int p = 0;
  int s = 0;
  ProductRecord product;
};

// Both numbers are parsed before the library is read, so a mistyped study number is reported as a
// usage error even when the product does not exist either.
StudyRef LoadStudy(Context& ctx, const std::string& product_arg, const std::string& study_arg) {
  StudyRef ref;
  ref.p = ParseInt("product", product_arg, 1, 32767);
  ref.s = ParseInt("study", study_arg, 1, 32767);
  ref.product = LoadProduct(ctx, ref.p);
  CheckStudy(ref.product, ref.p, ref.s);
  return ref;
}

// The sample file of an existing study (DatabaseError when there is none; nothing is created).
SampleFile OpenSamples(Context& ctx, const StudyRef& ref, FileMode mode = FileMode::kRead) {
  // The file can be opened only once the product is loaded, because Open needs its charCount along
  // with the names; that is why the whole StudyRef is passed in.
  if (!ctx.files.Exists(SamplesName(ctx, ref.p, ref.s))) {
    throw DatabaseError("study " + std::to_string(ref.s) + " of product " + std::to_string(ref.p) +
                        " has no sample file");
  }
  return SampleFile::Open(ctx.files, ctx.dataPath, ctx.studyType, ctx.volume, ref.p, ref.s,
                          ref.product.charCount, mode);
}

// Creates the directory DataPath names (when it ends with a separator), then the study type and
// volume directories; one that cannot be made raises SystemError naming it.
void EnsureDirectories(Context& ctx, const std::string& volume) {
  const std::string& dp = ctx.dataPath;
  // DataPath is a prefix and need not name a folder: "C:\SPC\" does, and the folder is made, while
  // in "C:\SPC\X" the X begins the names that follow, so nothing is made from DataPath itself.
  if (!dp.empty() && (dp.back() == '\\' || dp.back() == '/')) {
    const std::string host = ctx.files.Resolve(dp);
    std::error_code ec;
    std::filesystem::create_directories(host, ec);
    // A folder that exists already sets no error, so the command can be given again.
    if (ec) ThrowFileErrno(ec.value(), host);
  }
  MakeVolumeDirectories(ctx.files, ctx.dataPath, ctx.studyType, volume);
}

// A file the command writes, opened for writing (created when missing) and locked exclusively:
// every length and count the command goes on from is read under this lock. A lock that is not
// taken within the wait raises SystemError(err::kFileLocked), before anything is written.
RandomFile OpenLocked(Context& ctx, const std::string& name, int record_length) {
  RandomFile file = ctx.files.OpenRandom(name, record_length, FileMode::kReadWrite);
  file.Lock(LockKind::kExclusive, ctx.files.lock_wait_ms());
  return file;
}

StudyAddress AddressOf(const Context& ctx, int p, int s) {
  return {ctx.dataPath, ctx.studyType, ctx.volume, p, s};
}

// The title is for the text form alone; a JSON reader gets one object and nothing around it.
void Emit(Context& ctx, const RecordOut& out, const std::string& title) {
  if (ctx.json) {
    std::cout << out.Json() << "\n";
  } else {
    std::cout << title << "\n" << out.Lines("  ");
  }
}

// ---- products and characteristics -------------------------------------------------------------

int AddProduct(Context& ctx, const std::vector<std::string>& args) {
  // Every field but studyCount, which counts the studies added later.
  const auto f = ParseFields(args, 1, FieldNames(ProductRecordFields(), "studyCount"));
  // The fallback stands in for a field left out. A field given as "NAME=" counts as given: partNo=
  // stores an empty text, and historyWindow= is refused by ParseInt and does not become 25.
  auto get = [&f](const std::string& k, const std::string& fallback) {
    auto it = f.find(k);
    return it == f.end() ? fallback : it->second;
  };
  ProductRecord r;
  r.recordType = get("recordType", ctx.studyType);
  r.partNo = get("partNo", "");
  r.partId = get("partId", "");
  r.headerCaption1 = get("headerCaption1", "");
  r.headerCaption2 = get("headerCaption2", "");
  r.headerCaption3 = get("headerCaption3", "");
  const bool free_slot = r.recordType == "DLT";
  // An absent charCount turns into the empty text, which ParseInt refuses: that is how the field
  // is made compulsory. A record of type "DLT" is a free slot and may leave it out; it then gets
  // 0.
  r.charCount = static_cast<std::int16_t>(ParseInt(
      "charCount", get("charCount", free_slot ? "0" : ""), free_slot ? 0 : 1, kMaxCharCount));
  const bool cap = LayoutOf(ctx.studyType) == SampleLayout::kCapability;
  // A capability study takes one reading per characteristic, so 1 is both the default and the
  // highest value there. For the other types the size must be given, from 1 to kMaxSubgroupSize;
  // for a free slot it defaults to 1 and may be 0.
  r.subgroupSize = static_cast<std::int16_t>(
      ParseInt("subgroupSize", get("subgroupSize", cap || free_slot ? "1" : ""), free_slot ? 0 : 1,
               cap ? 1 : kMaxSubgroupSize));
  r.studyCount = 0;
  r.sigmaMethod = get("sigmaMethod", " ");
  r.exclusionSwitch = get("exclusionSwitch", " ");
  r.historyWindow = static_cast<std::int16_t>(
      ParseInt("historyWindow", get("historyWindow", "25"), -32768, 32767));
  r.reservedB = get("reservedB", " ");
  r.reservedC = get("reservedC", " ");

  // The first step that touches the disk. All the fields have been parsed by now, so a bad command
  // line makes no folder and no library file.
  EnsureDirectories(ctx, ctx.volume);
  RandomFile lib = OpenLocked(ctx, LibraryName(ctx), kProductRecordLength);
  // Counted under the lock, so two runs at once cannot both take the last place. 32767 is the
  // largest std::int16_t: with that many records the next product would have no number that fits.
  if (lib.RecordCount() >= 32767) throw DatabaseError("the library holds 32767 products");
  const std::int64_t p = AppendWholeRecord(lib, EncodeProductRecord(r));
  // Synced before the number is printed, so the output stands for a record already written out.
  lib.Sync();
  if (ctx.json) {
    std::cout << "{\"product\": " << p << "}\n";
  } else {
    std::cout << "product " << p << "\n";
  }
  return 0;
}

int AddChar(Context& ctx, const std::vector<std::string>& args) {
  Need(args, 2, "add-char P FIELD=VALUE ...");
  const int p = ParseInt("product", args[1], 1, 32767);
  const auto f = ParseFields(args, 2, FieldNames(CharacteristicRecordFields()));
  auto get = [&f](const std::string& k, const std::string& fallback) {
    auto it = f.find(k);
    return it == f.end() ? fallback : it->second;
  };
  CharacteristicRecord c;
  c.charName = get("charName", "");
  c.units = get("units", "");
  c.specNominal = ParseSingle("specNominal", get("specNominal", "none"));
  c.specUpper = ParseSingle("specUpper", get("specUpper", "none"));
  c.specLower = ParseSingle("specLower", get("specLower", "none"));
  c.intDigits = static_cast<std::int16_t>(ParseInt("intDigits", get("intDigits", "3"), 0, 9));
  c.decimals = static_cast<std::int16_t>(ParseInt("decimals", get("decimals", "2"), 0, 9));
  c.readingOffset = ParseSingle("readingOffset", get("readingOffset", "0"));
  c.readingFactor = ParseSingle("readingFactor", get("readingFactor", "1"));
  c.storedLcl = ParseSingle("storedLcl", get("storedLcl", "none"));
  c.storedUcl = ParseSingle("storedUcl", get("storedUcl", "none"));
  c.storedRangeUcl = ParseSingle("storedRangeUcl", get("storedRangeUcl", "none"));
  c.extraValue6 = ParseSingle("extraValue6", get("extraValue6", "0"));
  c.extraValue7 = ParseSingle("extraValue7", get("extraValue7", "0"));
  // A characteristic without a nominal is one-sided. The two IsNoValue results are equal when both
  // limits are missing or both are there, and either case is refused: specUpper=5 alone gives
  // false and true, which passes; specUpper=5 with specLower=1 gives false twice, which does not.
  // With a nominal, this test lets any mix of limits through.
  if (IsNoValue(c.specNominal) && IsNoValue(c.specUpper) == IsNoValue(c.specLower)) {
    throw UsageError("without specNominal give exactly one of specUpper and specLower");
  }
  // Stored limits go together as a set of three: a record that counts as having them must also
  // have the upper limit and the range limit.
  if (c.HasStoredLimits() && (IsNoValue(c.storedUcl) || IsNoValue(c.storedRangeUcl))) {
    throw UsageError("stored limits need storedLcl, storedUcl and storedRangeUcl");
  }

  // Read before the characteristic file is opened, because OpenLocked creates a missing file: a
  // wrong product number must not leave an empty one behind. The charCount of this record is the
  // number of characteristics the product may have.
  const ProductRecord product = LoadProduct(ctx, p);
  RandomFile file =
      OpenLocked(ctx, CharacteristicFileName(ctx.dataPath, ctx.studyType, ctx.volume, p),
                 kCharacteristicRecordLength);
  // Taken under the lock, so n is the number the append below gets. With charCount 3 the third
  // record still goes in (n = 3), and a fourth (n = 4) is refused.
  const std::int64_t n = file.RecordCount() + 1;
  if (n > product.charCount) {
    throw DatabaseError("product " + std::to_string(p) + " has all its " +
                        std::to_string(product.charCount) + " characteristics");
  }
  AppendWholeRecord(file, EncodeCharacteristicRecord(c));
  file.Sync();
  if (ctx.json) {
    std::cout << "{\"product\": " << p << ", \"characteristic\": " << n << "}\n";
  } else {
    std::cout << "product " << p << " characteristic " << n << "\n";
  }
  return 0;
}

// ---- studies and samples ----------------------------------------------------------------------

int AddStudy(Context& ctx, const std::vector<std::string>& args) {
  Need(args, 2, "add-study P FIELD=VALUE ...");
  const int p = ParseInt("product", args[1], 1, 32767);
  const bool cap = LayoutOf(ctx.studyType) == SampleLayout::kCapability;
  std::vector<std::string> known = FieldNames(SampleHeaderFields());
  // A capability study has a second header record with its own fields. Their names are accepted
  // for that layout alone, so elsewhere studyDate= is an unknown field.
  if (cap) {
    const std::vector<std::string> study = FieldNames(StudyRecordFields());
    known.insert(known.end(), study.begin(), study.end());
  }
  const auto f = ParseFields(args, 2, known);
  auto get = [&f](const std::string& k) {
    auto it = f.find(k);
    return it == f.end() ? std::string() : it->second;
  };
  LoadProduct(ctx, p);  // the checks and their messages, before anything is locked
  // The library stays locked from reading the study count to rewriting it, so two studies added
  // at once never get one number.
  RandomFile lib = OpenLocked(ctx, LibraryName(ctx), kProductRecordLength);
  // The checks of LoadProduct once more, now under the lock: between the two reads another program
  // may have freed the slot or added a study. The new study number is worked out from this second
  // reading, and the first one is dropped.
  if (p > lib.RecordCount()) throw DatabaseError("product " + std::to_string(p) + " is gone");
  const ProductRecord product = DecodeProductRecord(lib.Read(p));
  if (product.IsFreeSlot()) {
    throw DatabaseError("product " + std::to_string(p) + " is a free slot (\"DLT\")");
  }
  // Study numbers are 16-bit, so 32767 is the last one. A negative count would lead to a number
  // below 1 (from -1 to study 0), so it is refused as damage and not counted on from.
  if (product.studyCount >= 32767) throw DatabaseError("no further study number");
  if (product.studyCount < 0) {
    throw DatabaseError("product " + std::to_string(p) + " has a damaged study count (" +
                        std::to_string(product.studyCount) + ")");
  }
  const int s = product.studyCount + 1;
  // The study's records go first and the product's study count last, so the study exists only
  // once both are written. A run cut off in between leaves a sample file that holds no more than
  // header records and that no study count names yet: it is written afresh here. A file that
  // holds samples belongs to someone else and is left alone.
  const int L = SampleRecordLength(ctx.studyType, SampleCharCount(product.charCount));
  RandomFile file = OpenLocked(ctx, SamplesName(ctx, p, s), L);
  const int headers = SampleRecordOffset(LayoutOf(ctx.studyType));
  // The length found under the lock serves twice: it decides whether the file may be overwritten,
  // and it is the length the file is cut back to when a write fails.
  const std::int64_t before = file.Length();
  // headers is the number of records in front of the samples. With one such record of 128 bytes, a
  // length of 0 to 128 passes, which covers a new file and one left by a run cut short; from 129
  // bytes on the file is taken to hold samples and is refused.
  if (before > static_cast<std::int64_t>(headers) * L) {
    throw DatabaseError("the sample file of study " + std::to_string(s) +
                        " exists already and holds samples");
  }
  try {
    file.Write(1, EncodeSampleHeader(
                      {get("headerValue1"), get("headerValue2"), get("headerValue3"), ""}, L));
    if (cap) {
      file.Write(
          2, EncodeStudyRecord({get("studyDate"), get("studyTime"), get("studyComment"), ""}, L));
    }
    // Inside the try, so an error that shows only at the sync also cuts the file back. The
    // product's study count has not been touched by then, so the study does not exist yet.
    file.Sync();
  } catch (const SystemError&) {
    // Whole header records or none (a full disk, ulimit -f): never part of one.
    try {
      file.Truncate(before);
    } catch (const SystemError&) {
      // A cut-back that fails too must not hide the write's error.
    }
    throw;
  }
  file.Close();
  ProductRecord counted = product;
  counted.studyCount = static_cast<std::int16_t>(s);
  // Only the bytes of studyCount are handed over for rewriting. The record is encoded whole to get
  // them in their stored form, and the field's slice is cut out by the table's offset and width,
  // so the other fields are not put back from decoded values.
  const RecordField<ProductRecord>& field = FieldNamed(ProductRecordFields(), "studyCount");
  const std::string bytes = EncodeProductRecord(counted);
  RewriteRecordBytes(lib, p, product.raw, field.offset,
                     std::string_view(bytes).substr(field.offset, field.width));
  if (ctx.json) {
    std::cout << "{\"product\": " << p << ", \"study\": " << s << "}\n";
  } else {
    std::cout << "product " << p << " study " << s << "\n";
  }
  return 0;
}

// One characteristic's block from the command line: "S", "r1,r2,..." or "FLAG:r1,r2,...".
CharBlock ParseBlock(const std::string& what, const std::string& text, int readings) {
  // The text "S" alone means skipped. Otherwise a colon has to be at index 1, behind a flag of one
  // character: "X:1.5,2" gives flag X and the values "1.5,2", while ":1.5" and "AB:1.5" are
  // refused. Without a colon the flag is 'T'.
  if (text == "S") return CharBlock::Skipped();
  CharBlock block;
  block.charFlag = 'T';
  std::string values = text;
  const std::size_t colon = text.find(':');
  if (colon != std::string::npos) {
    if (colon != 1) throw UsageError(what + ": the flag before \":\" is one character");
    block.charFlag = text[0];
    values = text.substr(2);
  }
  int j = 0;
  std::size_t start = 0;
  // The test is <= so that an empty piece at the end is seen: "1," has size 2, start becomes 2
  // after the first reading, and the next round meets "" and refuses it, or finds one reading too
  // many. For "1,2" the last round sets start to 4, past the size 3, and the loop ends. An empty
  // text runs one round and is refused as not a number.
  while (start <= values.size()) {
    std::size_t comma = values.find(',', start);
    if (comma == std::string::npos) comma = values.size();
    // Tested before the store, so block.reading is not written at index readings or above.
    if (j >= readings) {
      throw UsageError(what + ": more than " + std::to_string(readings) + " readings");
    }
    block.reading[j++] = ParseSingle(what, values.substr(start, comma - start));
    start = comma + 1;
  }
  // Too few readings are refused as well: a characteristic has its full subgroup or is skipped.
  if (j != readings) {
    throw UsageError(what + ": " + std::to_string(j) + " readings given, the subgroup size is " +
                     std::to_string(readings));
  }
  return block;
}

int AddSample(Context& ctx, const std::vector<std::string>& args) {
  Need(args, 3, "add-sample P S [date=D] [time=T] [comment=C] [cN=READINGS] ...");
  const StudyRef study = LoadStudy(ctx, args[1], args[2]);
  const int p = study.p;
  const int s = study.s;
  const ProductRecord& product = study.product;
  const SampleLayout layout = LayoutOf(ctx.studyType);
  // The number of blocks in a sample record. It goes through SampleCharCount, as the record length
  // in AddStudy does; the two have to agree, or the blocks would not fit the study's records.
  const int chars = SampleCharCount(product.charCount);
  // subgroupSize comes from the library here and not from a checked argument, and ParseBlock uses
  // it as the limit for its array index, so a value outside 1 to kMaxSubgroupSize has to stop the
  // command first.
  if (layout == SampleLayout::kControl &&
      (product.subgroupSize < 1 || product.subgroupSize > kMaxSubgroupSize)) {
    throw DatabaseError("product " + std::to_string(p) + " has subgroup size " +
                        std::to_string(product.subgroupSize) + "; a sample holds 1 to " +
                        std::to_string(kMaxSubgroupSize) + " readings");
  }
  std::vector<std::string> known;
  // Date, time and comment are taken for the control layout alone. With another layout they are
  // unknown fields, and the record's three texts stay empty.
  if (layout == SampleLayout::kControl) known = {"date", "time", "comment"};
  for (int c = 1; c <= chars; ++c) known.push_back("c" + std::to_string(c));
  const auto f = ParseFields(args, 3, known);
  const int readings = layout == SampleLayout::kControl ? product.subgroupSize : 1;

  SampleRecord sample;
  auto get = [&f](const std::string& k) {
    auto it = f.find(k);
    return it == f.end() ? std::string() : it->second;
  };
  sample.sampleDate = get("date");
  sample.sampleTime = get("time");
  sample.sampleComment = get("comment");
  // One block for each characteristic, in order, given or not: for a product with three, c2=1.5
  // alone makes the blocks skipped, 1.5, skipped. The position in blocks is what ties a block to
  // its characteristic.
  for (int c = 1; c <= chars; ++c) {
    const std::string key = "c" + std::to_string(c);
    sample.blocks.push_back(f.count(key) ? ParseBlock(key, f.at(key), readings)
                                         : CharBlock::Skipped());
  }

  if (!ctx.files.Exists(SamplesName(ctx, p, s))) {
    throw DatabaseError("study " + std::to_string(s) + " of product " + std::to_string(p) +
                        " has no sample file");
  }
  SampleAppender appender(ctx.files, AddressOf(ctx, p, s), product.charCount, product.subgroupSize);
  // Each refusal becomes an error here, before Append is reached, so a deleted, full or headerless
  // study gets no sample.
  switch (appender.Begin()) {
    case SampleRefusal::kNone:
      break;
    case SampleRefusal::kNoHeader:
    case SampleRefusal::kNoStudyRecord:
      throw DatabaseError("study " + std::to_string(s) + " has no header records");
    case SampleRefusal::kDeleted:
      throw DatabaseError("study " + std::to_string(s) + " is deleted");
    case SampleRefusal::kFull:
      throw DatabaseError("study " + std::to_string(s) + " holds " + std::to_string(kMaxSamples) +
                          " samples and takes no more");
  }
  appender.Append(sample);
  appender.Sync();
  const std::int64_t k = appender.in_file();
  appender.End();
  if (ctx.json) {
    std::cout << "{\"product\": " << p << ", \"study\": " << s << ", \"sample\": " << k << "}\n";
  } else {
    std::cout << "product " << p << " study " << s << " sample " << k << "\n";
  }
  return 0;
}

int DeleteStudy(Context& ctx, const std::vector<std::string>& args) {
  NoMore(args, 3, "delete-study P S");
  const StudyRef study = LoadStudy(ctx, args[1], args[2]);
  const int s = study.s;
  OpenSamples(ctx, study).Close();  // a study without a sample file is refused
  // Opening for writing would create a missing file, which is why the line above has opened it for
  // reading first. The record count below is read under the lock.
  RandomFile file =
      OpenLocked(ctx, SamplesName(ctx, study.p, s),
                 SampleRecordLength(ctx.studyType, SampleCharCount(study.product.charCount)));
  // AddStudy writes a single record for a study that is not a capability study, so until its first
  // sample there is no record 2 to mark. A capability study has one from the start, its study
  // record.
  if (file.RecordCount() < 2) {
    throw DatabaseError("study " + std::to_string(s) +
                        " has no record 2 to carry the deleted mark (no samples yet)");
  }
  // The mark is the first three bytes of record 2; the rest of the record stays.
  RewriteRecordBytes(file, 2, file.Read(2), 0, "DLT");
  std::cout << (ctx.json ? "{\"deleted\": true}" : "study " + std::to_string(s) + " deleted")
            << "\n";
  return 0;
}

int RemoveSamplesCommand(Context& ctx, const std::vector<std::string>& args) {
  const std::string form = "remove-samples P S FROM TO [UNDO-FILE]";
  Need(args, 5, form);
  if (args.size() > 6) throw UsageError("usage: tvdb " + form);
  const StudyRef study = LoadStudy(ctx, args[1], args[2]);
  const int first = ParseInt("FROM", args[3], 1, 32767);
  const int last = ParseInt("TO", args[4], 1, 32767);
  if (first > last) throw UsageError("FROM " + args[3] + " is after TO " + args[4]);
  RemovalRequest request;
  request.address = AddressOf(ctx, study.p, study.s);
  request.first = first;
  request.last = last;
  // The two default names depend on different things: the undo name holds the range as well, the
  // journal name only the study. So a run with another range still finds the journal of a removal
  // that was cut short.
  request.undoName = args.size() == 6 ? args[5] : DefaultUndoName(request.address, first, last);
  request.journalName = DefaultJournalName(request.address);
  const RemovalResult r = RemoveSamples(ctx.files, request);
  const std::string study_text =
      "study " + std::to_string(study.s) + " of product " + std::to_string(study.p);
  // Names the range in the result and not the one asked for: when an earlier removal was
  // completed, r holds the range of that one.
  auto removed_text = [&] {
    return "samples " + std::to_string(r.first) + " to " + std::to_string(r.last) + " of " +
           study_text;
  };
  // Each refusal throws, so the report after the switch is reached in two cases: the removal was
  // done now, or an interrupted one of the same range was completed.
  switch (r.outcome) {
    case RemovalOutcome::kRemoved: {
      // The audit file of the study type gets the removal: the range, and the undo file it went to.
      SystemClock clock;
      AuditEntry entry = AuditEntryFor(request.address, clock.Now(), "REMOVE");
      entry.sample = r.first;
      entry.oldValue = "samples " + std::to_string(r.first) + " to " + std::to_string(r.last);
      entry.newValue = r.undoHostPath;
      AppendAudit(ctx.files, request.address.dataPath, request.address.studyType, entry);
      break;
    }
    case RemovalOutcome::kCompleted:
      std::cerr << "tvdb: completed the removal of " << removed_text()
                << " that was cut short (undo file " << r.undoHostPath << ")\n";
      // This run has finished the old removal and done nothing for its own. Asked for 7 to 8 with
      // 3 to 5 left unfinished, it completes 3 to 5 and then fails with a message, so that a
      // script does not take 7 to 8 for removed. When the ranges are the same, the wanted samples
      // are gone and the command succeeds.
      if (r.first != first || r.last != last) {
        throw DatabaseError("nothing else was removed: give the command again for samples " +
                            std::to_string(first) + " to " + std::to_string(last));
      }
      break;
    case RemovalOutcome::kNoProduct:
      throw DatabaseError("product " + std::to_string(study.p) + " cannot be read as its study");
    case RemovalOutcome::kNoSampleFile:
      throw DatabaseError(study_text + " has no sample file");
    case RemovalOutcome::kDeleted:
      throw DatabaseError(study_text + " is deleted");
    case RemovalOutcome::kOutOfRange:
      throw DatabaseError(study_text + " has " + std::to_string(r.samplesBefore) +
                          " samples; there are no samples " + std::to_string(first) + " to " +
                          std::to_string(last));
    case RemovalOutcome::kUndoExists:
      throw DatabaseError("the undo file " + request.undoName +
                          " exists already; give another name after TO");
    case RemovalOutcome::kUndoInDatabase:
      throw DatabaseError("the undo file " + request.undoName +
                          " would be in a database folder; give a name outside it");
    case RemovalOutcome::kJournalDamaged:
      throw DatabaseError("the journal " + request.journalName +
                          " of an interrupted removal is damaged; the study is left as it is");
  }
  if (ctx.json) {
    std::cout << "{\"product\": " << study.p << ", \"study\": " << study.s
              << ", \"first\": " << r.first << ", \"last\": " << r.last
              << ", \"samples\": " << r.samplesAfter << ", \"undo\": " << JsonString(r.undoHostPath)
              << "}\n";
  } else {
    std::cout << "removed " << removed_text() << "; " << r.samplesAfter
              << " samples are left; undo file " << r.undoHostPath << "\n";
  }
  return 0;
}

// ---- the spreadsheet export ---------------------------------------------------------------------

}  // namespace

namespace {

// A text as a CSV cell: quoted, a quote inside doubled, the stored padding dropped.
std::string CsvText(std::string_view text) {
  // A text of blanks alone has no last character to find and becomes the empty cell "". The text
  // 5" BOLT with two blanks behind it gives "5"" BOLT". A comma in the text needs no care, as it
  // is inside the quotes.
  const std::size_t end = text.find_last_not_of(' ');
  text = end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// A number as a CSV cell: the number style without its sign blank (and without quotes).
std::string CsvNumber(double value) {
  // The blank stands where a negative number has its minus sign: " 12.5" becomes "12.5", and
  // "-12.5" stays as it is.
  std::string text = NumberText(value);
  if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  return text;
}
// A form of its own for single-precision readings, so that NumberText is handed the float itself.
// Turned into a double first, the single nearest 0.1 would be 0.10000000149, and the extra digits
// could show in the file.
std::string CsvNumber(float value) {
  std::string text = NumberText(value);
  if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  return text;
}

}  // namespace

// The heading and each row have the same cells in the same order: the sample number, for the
// control layout date, time and comment, then for each characteristic its flag and n readings. One
// characteristic DIA with subgroup size 2 gives SAMPLE, DATE, TIME, COMMENT, DIA FLAG, DIA 1, DIA
// 2. The caller must pass samples with a block for every entry of chars and n readings in each, as
// both are indexed directly.
std::string SamplesCsv(const std::vector<SampleRecord>& samples, SampleLayout layout,
                       const std::vector<CharacteristicRecord>& chars, int subgroupSize) {
  const bool control = layout == SampleLayout::kControl;
  const int n = control ? subgroupSize : 1;
  std::string out;
  std::vector<std::string> cells = {CsvText("SAMPLE")};
  if (control) {
    for (const char* h : {"DATE", "TIME", "COMMENT"}) cells.push_back(CsvText(h));
  }
  for (const CharacteristicRecord& c : chars) {
    const std::string name = Trim(c.charName);
    cells.push_back(CsvText(name + " FLAG"));
    for (int j = 1; j <= n; ++j)
      cells.push_back(CsvText(n == 1 ? name : name + " " + std::to_string(j)));
  }
  auto line = [&out](const std::vector<std::string>& row) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += ',';
      out += row[i];
    }
    out += "\r\n";
  };
  line(cells);
  for (std::size_t k = 0; k < samples.size(); ++k) {
    const SampleRecord& s = samples[k];
    // The number is the position in the vector plus one, so it matches the study only when the
    // samples passed in start at sample 1.
    cells = {CsvNumber(static_cast<double>(k + 1))};
    if (control) {
      for (const std::string* t : {&s.sampleDate, &s.sampleTime, &s.sampleComment})
        cells.push_back(CsvText(*t));
    }
    for (std::size_t c = 0; c < chars.size(); ++c) {
      const CharBlock& b = s.blocks[c];
      cells.push_back(CsvText(std::string(1, b.charFlag)));
      // A skipped characteristic still fills its n cells, empty and without quotes, so that the
      // columns after it stay under their headings.
      for (int j = 0; j < n; ++j)
        cells.push_back(b.charFlag == 'S' ? std::string()
                                          : CsvNumber(b.reading[static_cast<std::size_t>(j)]));
    }
    line(cells);
  }
  return out;
}

namespace {

int ExportCsvCommand(Context& ctx, const std::vector<std::string>& args) {
  const std::string form = "export-csv P S [FILE]";
  Need(args, 3, form);
  if (args.size() > 4) throw UsageError("usage: tvdb " + form);
  const StudyRef study = LoadStudy(ctx, args[1], args[2]);
  const Study handle(ctx.files, AddressOf(ctx, study.p, study.s));
  StudyProfile profile;
  if (handle.LoadProfile(profile) != ProfileRefusal::kNone) {
    throw DatabaseError("product " + std::to_string(study.p) + " cannot be read as its study");
  }
  const StudyFacts facts = handle.Facts(profile.charCount);
  if (!facts.exists) {
    throw DatabaseError("study " + std::to_string(study.s) + " of product " +
                        std::to_string(study.p) + " has no sample file");
  }
  // The whole text is built in memory before any output is made, so an error while reading samples
  // leaves an existing file as it was. Reading starts at sample 1, which the numbering in
  // SamplesCsv needs.
  const std::string csv =
      SamplesCsv(handle.ReadSamples(profile.charCount, 1, kMaxSamples), handle.address().layout(),
                 profile.chars, profile.subgroupSize);
  if (args.size() == 3) {
    std::cout << csv;
    return 0;
  }
  const std::string target = ctx.files.Resolve(args[3]);
  std::error_code ec;
  // Both paths are brought to canonical form before they are compared, so a symbolic link or a
  // ".." in the argument does not hide that the folder is in the database. weakly_canonical also
  // takes a path whose last parts do not exist yet.
  const std::filesystem::path folder =
      std::filesystem::weakly_canonical(std::filesystem::path(target).parent_path(), ec);
  // The folders of all three study types are barred, whichever type the command was run for.
  for (const char* type : {"CTL", "MVG", "CAP"}) {
    const std::filesystem::path db = std::filesystem::weakly_canonical(
        ctx.files.Resolve(StudyTypeDirectory(ctx.dataPath, type)), ec);
    const std::string f = folder.string(), d = db.string();
    // The added "/" keeps the match to whole folder names: with the database at /data/CTL, the
    // folder /data/CTL/A is inside it and /data/CTLX is not.
    if (!d.empty() && (f == d || f.rfind(d + "/", 0) == 0)) {
      throw DatabaseError("the file " + args[3] + " would be in a database folder");
    }
  }
  // The order counts: the publication begins in the target's own folder, takes the full text, and
  // only then is put under the target name.
  Publication pub = Publication::Begin(folder.string());
  pub.Write(csv);
  pub.ReplaceNamed(target, true);
  return 0;
}

}  // namespace

namespace {

int SetLabel(Context& ctx, const std::vector<std::string>& args) {
  NoMore(args, 3, "set-label V TEXT");
  const std::string& v = args[1];
  // One capital letter: "a" and "AB" are refused. The volume is the one in the argument and not
  // the one in ctx, so the directories made below are made for that volume.
  if (v.size() != 1 || v[0] < 'A' || v[0] > 'J') throw UsageError("volume: A to J");
  EnsureDirectories(ctx, v);
  // Called for its effect, as the result is not used: in Init the same call is what makes the
  // label file. The directories have to be there before it.
  VolumeLabelLookup(ctx.files, ctx.dataPath, ctx.studyType, v);
  RandomFile file =
      OpenLocked(ctx, VolumeLabelName(ctx.dataPath, ctx.studyType), kVolumeLabelRecordLength);
  // The record number follows from the volume letter, so the labels of the other volumes in the
  // same file are left alone.
  file.Write(VolumeLabelRecord(v), EncodeLabelRecord({args[2]}));
  file.Sync();
  return 0;
}

// ---- lists and single records -----------------------------------------------------------------

int ListProducts(Context& ctx, const std::vector<std::string>& args) {
  NoMore(args, 1, "list-products");
  // A library that does not exist is an empty list and not an error, and the JSON output is still
  // a valid array.
  if (!ctx.files.Exists(LibraryName(ctx))) {
    std::cout << (ctx.json ? "[]\n" : "");
    return 0;
  }
  ProductLibrary lib = ProductLibrary::Open(ctx.files, ctx.dataPath, ctx.studyType, ctx.volume);
  // Product numbers are 16-bit wherever they are handed on: a library longer than 32767 records
  // (a sparse or damaged file) is listed no further.
  const std::int64_t n = std::min<std::int64_t>(lib.RecordCount(), 32767);
  if (ctx.json) std::cout << "[";
  for (std::int64_t p = 1; p <= n; ++p) {
    const ProductRecord r = lib.Read(p);
    if (ctx.json) {
      // The record's own JSON starts with "{"; substr(1) drops it, so its fields continue the
      // object opened here behind the product number. The separator goes before each entry but the
      // first, since a JSON array allows no comma at its end. The other lists are put together in
      // the same way.
      std::cout << (p > 1 ? ",\n " : "") << "{\"product\": " << p << ", "
                << Describe(r).Json().substr(1);
    } else if (r.IsFreeSlot()) {
      std::cout << p << "  EMPTY\n";
    } else {
      std::cout << p << "  " << r.partNo << " " << r.partId << "  characteristics " << r.charCount
                << "  subgroup " << r.subgroupSize << "  studies " << r.studyCount << "  window "
                << r.historyWindow << "\n";
    }
  }
  if (ctx.json) std::cout << "]\n";
  return 0;
}

int ListChars(Context& ctx, const std::vector<std::string>& args) {
  NoMore(args, 2, "list-chars P");
  const int p = ParseInt("product", args[1], 1, 32767);
  // Loaded for the check alone. A free slot passes, so characteristic records that are still there
  // for a freed product can be listed.
  LoadProduct(ctx, p, true);
  if (!ctx.files.Exists(CharacteristicFileName(ctx.dataPath, ctx.studyType, ctx.volume, p))) {
    std::cout << (ctx.json ? "[]\n" : "");
    return 0;
  }
  CharacteristicFile file =
      CharacteristicFile::Open(ctx.files, ctx.dataPath, ctx.studyType, ctx.volume, p);
  // The number of records in the file is used, which is below the product's charCount while
  // characteristics are still to be added.
  const std::int64_t n = file.RecordCount();
  if (ctx.json) std::cout << "[";
  for (std::int64_t c = 1; c <= n; ++c) {
    const CharacteristicRecord r = file.Read(c);
    if (ctx.json) {
      std::cout << (c > 1 ? ",\n " : "") << "{\"characteristic\": " << c << ", "
                << Describe(r).Json().substr(1);
    } else {
      std::cout << c << "  " << r.charName << " " << r.units << "  nominal "
                << ShownSingle(r.specNominal, false) << "  upper "
                << ShownSingle(r.specUpper, false) << "  lower " << ShownSingle(r.specLower, false)
                << "  decimals " << r.decimals << (r.HasStoredLimits() ? "  stored limits" : "")
                << "\n";
    }
  }
  if (ctx.json) std::cout << "]\n";
  return 0;
}

int ListStudies(Context& ctx, const std::vector<std::string>& args) {
  NoMore(args, 2, "list-studies P");
  const int p = ParseInt("product", args[1], 1, 32767);
  const ProductRecord product = LoadProduct(ctx, p);
  if (ctx.json) std::cout << "[";
  // A study count of zero, or a damaged negative one, lists nothing.
  for (int s = 1; s <= product.studyCount; ++s) {
    // A study without a sample file is listed with no samples (and its file is not created).
    SampleHeader h;
    std::int64_t samples = 0;
    bool deleted = false;
    if (ctx.files.Exists(SamplesName(ctx, p, s))) {
      SampleFile file = SampleFile::Open(ctx.files, ctx.dataPath, ctx.studyType, ctx.volume, p, s,
                                         product.charCount);
      h = file.ReadHeader();
      samples = file.SampleCount();
      deleted = file.IsDeleted();
    }
    if (ctx.json) {
      std::cout << (s > 1 ? ",\n " : "") << "{\"study\": " << s << ", \"samples\": " << samples
                << ", \"deleted\": " << (deleted ? "true" : "false") << ", "
                << Describe(h).Json().substr(1);
    } else {
      std::cout << s << "  samples " << samples << (deleted ? "  DELETED" : "") << "  "
                << h.headerValue1 << " " << h.headerValue2 << " " << h.headerValue3 << "\n";
    }
  }
  if (ctx.json) std::cout << "]\n";
  return 0;
}

int ListSamples(Context& ctx, const std::vector<std::string>& args) {
  NoMore(args, 3, "list-samples P S");
  const StudyRef study = LoadStudy(ctx, args[1], args[2]);
  const ProductRecord& product = study.product;
  SampleFile file = OpenSamples(ctx, study);
  const std::int64_t n = file.SampleCount();
  if (ctx.json) std::cout << "[";
  for (std::int64_t k = 1; k <= n; ++k) {
    const RecordOut o = Describe(file.ReadSample(k), file.layout(), product.subgroupSize);
    if (ctx.json) {
      std::cout << (k > 1 ? ",\n " : "") << "{\"sample\": " << k << ", " << o.Json().substr(1);
    } else {
      std::cout << "sample " << k << "\n" << o.Lines("  ");
    }
  }
  if (ctx.json) std::cout << "]\n";
  return 0;
}

int Show(Context& ctx, const std::vector<std::string>& args) {
  Need(args, 2, "show KIND ...");
  const std::string& kind = args[1];
  // args[i] is read without a look at the size, so each kind must call NoMore before its first
  // num.
  auto num = [&args](std::size_t i, const char* what) { return ParseInt(what, args[i], 1, 32767); };
  if (kind == "label") {
    if (args.size() > 3) throw UsageError("usage: tvdb show label [V]");
    // The letter is optional here, and the volume in ctx takes its place; the test below covers
    // both.
    const std::string v = args.size() == 3 ? args[2] : ctx.volume;
    if (v.size() != 1 || v[0] < 'A' || v[0] > 'J') throw UsageError("volume: A to J");
    RecordOut o;
    o.Text("volume", v);
    o.Add(Describe(LabelRecord{ReadVolumeLabel(ctx.files, ctx.dataPath, ctx.studyType, v)}));
    Emit(ctx, o, "volume label");
    return 0;
  }
  if (kind == "product") {
    NoMore(args, 3, "show product P");
    const int p = num(2, "product");
    Emit(ctx, Describe(LoadProduct(ctx, p, true)), "product " + std::to_string(p));
    return 0;
  }
  if (kind == "char") {
    NoMore(args, 4, "show char P C");
    const int p = num(2, "product");
    const int c = num(3, "characteristic");
    LoadProduct(ctx, p, true);
    const bool present =
        ctx.files.Exists(CharacteristicFileName(ctx.dataPath, ctx.studyType, ctx.volume, p));
    CharacteristicFile file;
    if (present) {
      file = CharacteristicFile::Open(ctx.files, ctx.dataPath, ctx.studyType, ctx.volume, p);
    }
    // file stays unopened when there is none on disk. The || stops at !present, so RecordCount is
    // asked only of an open file.
    if (!present || c > file.RecordCount()) {
      throw DatabaseError("product " + std::to_string(p) + " has no characteristic " +
                          std::to_string(c));
    }
    Emit(ctx, Describe(file.Read(c)),
         "product " + std::to_string(p) + " characteristic " + std::to_string(c));
    return 0;
  }
  if (kind == "header" || kind == "study" || kind == "sample" || kind == "companion") {
    // Only sample and companion take a record number K: they want five arguments with the command
    // word, header and study want four.
    const bool one_more = kind == "sample" || kind == "companion";
    NoMore(args, one_more ? 5 : 4, "show " + kind + " P S" + (one_more ? " K" : ""));
    const int p = num(2, "product");
    const int s = num(3, "study");
    const ProductRecord product = LoadProduct(ctx, p);
    CheckStudy(product, p, s);
    const std::string title =
        kind + " of product " + std::to_string(p) + " study " + std::to_string(s);
    // Dealt with before OpenSamples, as companion records are in a file of their own and can be
    // shown even when the sample file is missing.
    if (kind == "companion") {
      const int k = num(4, "record");
      const std::string name = CompanionFileName(ctx.dataPath, ctx.studyType, ctx.volume, p, s);
      if (!ctx.files.Exists(name)) throw DatabaseError("no companion record " + std::to_string(k));
      RandomFile file = ctx.files.OpenRandom(name, kCompanionRecordLength, FileMode::kRead);
      if (k > file.RecordCount()) throw DatabaseError("no companion record " + std::to_string(k));
      Emit(ctx, Describe(DecodeCompanionRecord(file.Read(k))), title + " record " + args[4]);
      return 0;
    }
    SampleFile file = OpenSamples(ctx, {p, s, product});
    if (kind == "header") {
      Emit(ctx, Describe(file.ReadHeader()), title);
    } else if (kind == "study") {
      // AddStudy writes a study record for capability studies alone; with another layout record 2
      // is a sample and must not be read as one.
      if (file.layout() != SampleLayout::kCapability) {
        throw DatabaseError("only capability studies have a study record");
      }
      Emit(ctx, Describe(file.ReadStudyRecord()), title);
    } else {
      const int k = num(4, "sample");
      if (k > file.SampleCount()) {
        throw DatabaseError("study " + std::to_string(s) + " has " +
                            std::to_string(file.SampleCount()) + " samples");
      }
      Emit(ctx, Describe(file.ReadSample(k), file.layout(), product.subgroupSize),
           title + " sample " + args[4]);
    }
    return 0;
  }
  throw UsageError("show: unknown kind \"" + kind + "\"");
}

int Init(Context& ctx, const std::vector<std::string>& args) {
  NoMore(args, 1, "init");
  EnsureDirectories(ctx, ctx.volume);
  VolumeLabelLookup(ctx.files, ctx.dataPath, ctx.studyType, ctx.volume);
  return 0;
}

}  // namespace

// args[0] is the command word; the path, type, volume and output form are in ctx already. A
// command returns 0 or throws: UsageError for a bad command line, DatabaseError for data that does
// not allow the command, and errors of the file calls pass through, so the caller has to catch
// them to report a failure. A new command needs its line here and its entry in UsageText.
int RunCommand(Context& ctx, const std::vector<std::string>& args) {
  if (args.empty()) throw UsageError("no command given");
  const std::string& cmd = args[0];
  if (cmd == "init") return Init(ctx, args);
  if (cmd == "add-product") return AddProduct(ctx, args);
  if (cmd == "add-char") return AddChar(ctx, args);
  if (cmd == "add-study") return AddStudy(ctx, args);
  if (cmd == "add-sample") return AddSample(ctx, args);
  if (cmd == "delete-study") return DeleteStudy(ctx, args);
  if (cmd == "set-label") return SetLabel(ctx, args);
  if (cmd == "remove-samples") return RemoveSamplesCommand(ctx, args);
  if (cmd == "export-csv") return ExportCsvCommand(ctx, args);
  if (cmd == "list-products") return ListProducts(ctx, args);
  if (cmd == "list-chars") return ListChars(ctx, args);
  if (cmd == "list-studies") return ListStudies(ctx, args);
  if (cmd == "list-samples") return ListSamples(ctx, args);
  if (cmd == "show") return Show(ctx, args);
  if (cmd == "demo") {
    NoMore(args, 2, "demo DIR");
    WriteDemoDatabase(args[1]);
    return 0;
  }
  throw UsageError("unknown command \"" + cmd + "\"");
}

}  // namespace tv::tvdb
