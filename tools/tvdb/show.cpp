// tvdb's record output: every field of a record in its order, as "name: value" lines or as a
// JSON object written by hand; NoValue shows as "NoValue" in text and null in JSON.
#include <charconv>
#include <cstdio>

#include "platform/cp437.h"
#include "tools/tvdb/tvdb.h"

namespace tv::tvdb {

std::string JsonString(const std::string& pc_text) {
  std::string out = "\"";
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

std::string ShownSingle(float value, bool json) {
  if (IsNoValue(value)) return json ? "null" : "NoValue";
  if (value != value) return json ? "null" : "NaN";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(value));
  std::string s = buf;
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
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
      text.insert(at + 1, indent);
    }
    out += indent + f.name + ":" + (text.starts_with('\n') ? "" : " ") + text + "\n";
  }
  return out;
}

RecordOut Describe(const ProductRecord& r) {
  RecordOut o;
  o.Text("recordType", r.recordType);
  o.Text("partNo", r.partNo);
  o.Text("partId", r.partId);
  o.Text("headerCaption1", r.headerCaption1);
  o.Text("headerCaption2", r.headerCaption2);
  o.Text("headerCaption3", r.headerCaption3);
  o.Int("charCount", r.charCount);
  o.Int("subgroupSize", r.subgroupSize);
  o.Int("studyCount", r.studyCount);
  o.Text("sigmaMethod", r.sigmaMethod);
  o.Text("exclusionSwitch", r.exclusionSwitch);
  o.Int("historyWindow", r.historyWindow);
  o.Text("reservedB", r.reservedB);
  o.Text("reservedC", r.reservedC);
  return o;
}

RecordOut Describe(const CharacteristicRecord& r) {
  RecordOut o;
  o.Text("charName", r.charName);
  o.Text("units", r.units);
  o.Single("specNominal", r.specNominal);
  o.Single("specUpper", r.specUpper);
  o.Single("specLower", r.specLower);
  o.Int("intDigits", r.intDigits);
  o.Int("decimals", r.decimals);
  o.Single("readingOffset", r.readingOffset);
  o.Single("readingFactor", r.readingFactor);
  o.Single("storedLcl", r.storedLcl);
  o.Single("storedUcl", r.storedUcl);
  o.Single("storedRangeUcl", r.storedRangeUcl);
  o.Single("extraValue6", r.extraValue6);
  o.Single("extraValue7", r.extraValue7);
  return o;
}

RecordOut Describe(const SampleHeader& r) {
  RecordOut o;
  o.Text("headerValue1", r.headerValue1);
  o.Text("headerValue2", r.headerValue2);
  o.Text("headerValue3", r.headerValue3);
  return o;
}

RecordOut Describe(const StudyRecord& r) {
  RecordOut o;
  o.Text("studyDate", r.studyDate);
  o.Text("studyTime", r.studyTime);
  o.Text("studyComment", r.studyComment);
  return o;
}

RecordOut Describe(const SampleRecord& r, SampleLayout layout, int readings) {
  RecordOut o;
  if (layout == SampleLayout::kControl) {
    o.Text("sampleDate", r.sampleDate);
    o.Text("sampleTime", r.sampleTime);
    o.Text("sampleComment", r.sampleComment);
  }
  const int slots = layout == SampleLayout::kControl ? readings : 1;
  std::string json = "[";
  std::string text;
  for (std::size_t c = 0; c < r.blocks.size(); ++c) {
    const CharBlock& b = r.blocks[c];
    std::string values_json, values_text;
    for (int j = 0; j < slots && j < kMaxSubgroupSize; ++j) {
      if (j > 0) {
        values_json += ", ";
        values_text += " ";
      }
      values_json += ShownSingle(b.reading[j], true);
      values_text += ShownSingle(b.reading[j], false);
    }
    if (c > 0) json += ", ";
    json += "{\"charFlag\": " + JsonString(std::string(1, b.charFlag)) + ", \"reading\": [" +
            values_json + "]}";
    text += "\n  " + std::to_string(c + 1) + ": " + ShownText(std::string(1, b.charFlag)) + " " +
            values_text;
  }
  o.Raw("blocks", json + "]", text);
  return o;
}

RecordOut Describe(const CompanionRecord& r) {
  RecordOut o;
  o.Text("noteFlag", r.noteFlag);
  o.Text("noteText", r.noteText);
  return o;
}

}  // namespace tv::tvdb
