/*
 * Turns integers, hex values and doubles into text, and JsonFields appends JSON object members to
 * a string it holds by reference. The Append functions write with std::to_chars into a stack
 * buffer and then append that buffer to the caller's string. JsonFields expects Key before each
 * value and picks the comma from the string's last character.
 */
#include "core/text_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace core {

namespace {
std::string Format32(const char* format, uint32_t value) {
  // Sixteen bytes hold the longest output, "0x" and eight hex digits plus the terminator.
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), format, static_cast<unsigned>(value));
  return buffer;
}
}  // namespace

std::string FormatHex32Lower(uint32_t value) { return Format32("%08x", value); }
std::string FormatHex(uint32_t value) { return Format32("0x%X", value); }
std::string FormatHex32(uint32_t value) { return Format32("%08X", value); }

std::string FormatDefaultDouble(double value) {
  std::string out;
  AppendDefaultDouble(out, value);
  return out;
}

void AppendInt(std::string& out, int64_t value) {
  char buffer[24];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, r.ptr);
}

void AppendUint(std::string& out, uint64_t value) {
  char buffer[24];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, r.ptr);
}

void AppendDefaultDouble(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  out.append(buffer, r.ptr);
}

JsonFields& JsonFields::Key(const char* key) {
  // A comma goes in unless the text is empty or ends in '{'. After "{" the first key gets no comma
  // and the second key gets one.
  if (!out_.empty() && out_.back() != '{') out_ += ',';
  out_ += '"';
  out_ += key;
  out_ += "\":";
  return *this;
}

JsonFields& JsonFields::Bool(bool v) { return Raw(v ? "true" : "false"); }

JsonFields& JsonFields::Int(int64_t v) {
  AppendInt(out_, v);
  return *this;
}

JsonFields& JsonFields::Uint(uint64_t v) {
  AppendUint(out_, v);
  return *this;
}

JsonFields& JsonFields::Double(double v) {
  AppendDefaultDouble(out_, v);
  return *this;
}

JsonFields& JsonFields::DoubleOrZero(double v) {
  if (std::isfinite(v)) return Double(v);
  return Raw("0");
}

JsonFields& JsonFields::Text(const char* v) {
  out_ += '"';
  out_ += v;
  out_ += '"';
  return *this;
}

JsonFields& JsonFields::Raw(const char* v) {
  out_ += v;
  return *this;
}

}  // namespace core
