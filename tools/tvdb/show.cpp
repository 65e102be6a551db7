// tvdb's record output: every field of a record in its order, as "name: value" lines or as a
// JSON object written by hand; NoValue shows as "NoValue" in text and null in JSON.
#include <charconv>
#include <cstdio>
#include <type_traits>
#include <utility>

#include "foundation/database_records.h"
#include "platform/cp437.h"
#include "tools/tvdb/tvdb.h"

namespace tv::tvdb {

std::string JsonString(const std::string& pc_text) {
  std::string out = "\"";
  // Unsigned matters: as a signed char, a byte such as 0x82 would be negative and fall into the
  // control-character branch.
  for (unsigned char c : pc_text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += CodePointToUtf8(Cp437ToUnicode(c));
    }
  }
  return out + "\"";
}

// For reading only: quotes and backslashes inside the text stay unescaped, so the result cannot be
// parsed back reliably. Line feeds become \x0A, which keeps a stored text on one output line.
std::string ShownText(const std::string& pc_text) {
  std::string out = "\"";
  for (unsigned char c : pc_text) {
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += CodePointToUtf8(Cp437ToUnicode(c));
    }
  }
  return out + "\"";
}

// The NoValue test comes first, so the marker never reaches the number formatting. Seven
// significant digits hide the noise of widening to double: 25.004f prints as 25.004.
std::string ShownSingle(float value, bool json) {
  if (IsNoValue(value)) return json ? "null" : "NoValue";
  if (value != value) return json ? "null" : "NaN";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(value));
  std::string s = buf;
  // JSON has no literal for infinity; the search matches both "inf" and "-inf". The text form
  // keeps them.
  if (json && (s.find("inf") != std::string::npos)) return "null";
  return s;
}

void RecordOut::Text(const std::string& name, const std::string& value) {
  fields_.push_back({name, JsonString(value), ShownText(value)});
}

void RecordOut::Int(const std::string& name, long value) {
  fields_.push_back({name, std::to_string(value), std::to_string(value)});
}

void RecordOut::Single(const std::string& name, float value) {
  fields_.push_back({name, ShownSingle(value, true), ShownSingle(value, false)});
}

// Stores both forms as given, without escaping, so the caller must pass a complete, valid JSON
// value.
void RecordOut::Raw(const std::string& name, const std::string& json, const std::string& text) {
  fields_.push_back({name, json, text});
}

std::string RecordOut::Json() const {
  std::string out = "{";
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (i > 0) out += ", ";
    out += JsonString(fields_[i].name) + ": " + fields_[i].json;
  }
  return out + "}";
}

std::string RecordOut::Lines(const std::string& indent) const {
  std::string out;
  for (const Field& f : fields_) {
    // A nested value (the blocks of a sample) starts on its own lines, indented one step more.
    std::string text = f.text;
    // Each line break gets the indent inserted after it, and the search resumes past that break.
    // With an indent of two spaces, "\n  1: T" becomes "\n    1: T".
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
      text.insert(at + 1, indent);
    }
    out += indent + f.name + ":" + (text.starts_with('\n') ? "" : " ") + text + "\n";
  }
  return out;
}

namespace {

// One field's value as JSON and as text; a reading field shows its first `slots` readings.
template <typename Record>
std::pair<std::string, std::string> Shown(const RecordField<Record>& f, const Record& r,
                                          int slots) {
  // The field table holds member pointers of several types; the visit picks the one stored, and
  // each type compiles only its own branch. Whatever is not a string, integer, single or char is
  // treated as an array of readings.
  return std::visit(
      [&](auto member) -> std::pair<std::string, std::string> {
        const auto& value = r.*member;
        using V = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_same_v<V, std::string>) {
          return {JsonString(value), ShownText(value)};
        } else if constexpr (std::is_same_v<V, std::int16_t>) {
          return {std::to_string(value), std::to_string(value)};
        } else if constexpr (std::is_same_v<V, float>) {
          return {ShownSingle(value, true), ShownSingle(value, false)};
        } else if constexpr (std::is_same_v<V, char>) {
          return {JsonString(std::string(1, value)), ShownText(std::string(1, value))};
        } else {
          std::string json = "[";
          std::string text;
          // The second bound keeps a larger slot count from reading past the array.
          for (int j = 0; j < slots && j < kMaxSubgroupSize; ++j) {
            if (j > 0) {
              json += ", ";
              text += " ";
            }
            json += ShownSingle(value[j], true);
            text += ShownSingle(value[j], false);
          }
          return {json + "]", text};
        }
      },
      f.member);
}

// Every field of a record in the order of its field table.
template <typename Record>
RecordOut DescribeFields(std::span<const RecordField<Record>> fields, const Record& r) {
  RecordOut o;
  for (const RecordField<Record>& f : fields) {
    auto [json, text] = Shown(f, r, kMaxSubgroupSize);
    o.Raw(std::string(f.name), json, text);
  }
  return o;
}

}  // namespace

RecordOut Describe(const ProductRecord& r) { return DescribeFields(ProductRecordFields(), r); }

RecordOut Describe(const CharacteristicRecord& r) {
  return DescribeFields(CharacteristicRecordFields(), r);
}

RecordOut Describe(const SampleHeader& r) { return DescribeFields(SampleHeaderFields(), r); }

RecordOut Describe(const StudyRecord& r) { return DescribeFields(StudyRecordFields(), r); }

// Adds the blocks as one last field after the sample's own fields. In the control layout the
// caller's count decides how many readings appear; other layouts use their fixed number of slots
// and ignore that argument.
RecordOut Describe(const SampleRecord& r, SampleLayout layout, int readings) {
  RecordOut o = DescribeFields(SampleRecordFields(layout), r);
  const int slots =
      layout == SampleLayout::kControl ? readings : CharBlockPlacementOf(layout).reading_slots;
  std::string json = "[";
  std::string text;
  for (std::size_t c = 0; c < r.blocks.size(); ++c) {
    std::string block_json = "{";
    std::string block_text;
    for (const RecordField<CharBlock>& f : CharBlockFields()) {
      auto [fj, ft] = Shown(f, r.blocks[c], slots);
      // A size above 1 means something follows the opening brace, so a separator is due in both
      // forms.
      if (block_json.size() > 1) {
        block_json += ", ";
        block_text += " ";
      }
      block_json += JsonString(std::string(f.name)) + ": " + fj;
      block_text += ft;
    }
    if (c > 0) json += ", ";
    json += block_json + "}";
    // The leading line break makes Lines put the blocks under the field name. Numbering starts at
    // 1, and without blocks the text stays empty while the JSON is [].
    text += "\n  " + std::to_string(c + 1) + ": " + block_text;
  }
  o.Raw("blocks", json + "]", text);
  return o;
}

RecordOut Describe(const CompanionRecord& r) { return DescribeFields(CompanionRecordFields(), r); }

RecordOut Describe(const LabelRecord& r) { return DescribeFields(VolumeLabelFields(), r); }

}  // namespace tv::tvdb
