/*
 * ParseFlatJson reads a single JSON object into key/value pairs, keeping their order. One index
 * `i` runs through the text. The `readString` lambda and the value branch both advance it, so each
 * step starts where the last one stopped. Any departure from the accepted shape returns nullopt,
 * never a partial result. Duplicate keys are all kept.
 */
#pragma once
// A strict reader of one flat JSON object (string, number, true, false and
// null values; no nesting, no blanks), enough to check the status files key
// by key and in order.
#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace drawing_test {

// `text` holds either the unquoted string content or the raw literal, such as "true" or "-1.5e3".
// `number` is filled only for Number; other kinds leave it at 0.
struct JsonValue {
  enum Kind { String, Number, Bool, Null } kind;
  std::string text;  // the string's content, or the literal as written
  double number = 0;
};
using FlatJson = std::vector<std::pair<std::string, JsonValue>>;

inline std::optional<FlatJson> ParseFlatJson(const std::string& s) {
  size_t i = 0;
  // Reads a quoted string at `i`, appends its content to `out` and leaves `i` just past the
  // closing quote. Escapes and control characters are refused, so "a\"b" fails rather than being
  // unescaped.
  auto readString = [&](std::string& out) {
    if (i >= s.size() || s[i] != '"') return false;
    ++i;
    while (i < s.size() && s[i] != '"') {
      if (s[i] == '\\' || static_cast<unsigned char>(s[i]) < 0x20) return false;
      out += s[i++];
    }
    if (i >= s.size()) return false;
    ++i;
    return true;
  };
  // Consumes the opening brace. Because a key must follow at once, "{}" is rejected, as is an
  // empty input.
  if (s.empty() || s[i++] != '{') return std::nullopt;
  FlatJson out;
  while (true) {
    std::string key;
    if (!readString(key)) return std::nullopt;
    if (i >= s.size() || s[i++] != ':') return std::nullopt;
    JsonValue v{JsonValue::Null, "", 0};
    if (i < s.size() && s[i] == '"') {
      v.kind = JsonValue::String;
      if (!readString(v.text)) return std::nullopt;
    } else {
      // Any unquoted value runs up to the next ',' or '}', so a misspelt literal such as "tru"
      // falls through to the number check and fails there.
      size_t start = i;
      while (i < s.size() && s[i] != ',' && s[i] != '}') ++i;
      v.text = s.substr(start, i - start);
      if (v.text == "true" || v.text == "false") {
        v.kind = JsonValue::Bool;
      } else if (v.text == "null") {
        v.kind = JsonValue::Null;
      } else {
        // JSON numbers: optional minus, digits without a leading zero, an
        // optional fraction and exponent.
        size_t k = 0;
        const std::string& t = v.text;
        if (k < t.size() && t[k] == '-') ++k;
        if (k >= t.size() || !std::isdigit(static_cast<unsigned char>(t[k]))) return std::nullopt;
        // Rejects a leading zero followed by a digit: "01" fails, while "0", "-0" and "0.5" pass.
        if (t[k] == '0' && k + 1 < t.size() && std::isdigit(static_cast<unsigned char>(t[k + 1]))) return std::nullopt;
        while (k < t.size() && std::isdigit(static_cast<unsigned char>(t[k]))) ++k;
        if (k < t.size() && t[k] == '.') {
          ++k;
          if (k >= t.size() || !std::isdigit(static_cast<unsigned char>(t[k]))) return std::nullopt;
          while (k < t.size() && std::isdigit(static_cast<unsigned char>(t[k]))) ++k;
        }
        if (k < t.size() && (t[k] == 'e' || t[k] == 'E')) {
          ++k;
          if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
          if (k >= t.size() || !std::isdigit(static_cast<unsigned char>(t[k]))) return std::nullopt;
          while (k < t.size() && std::isdigit(static_cast<unsigned char>(t[k]))) ++k;
        }
        // Any leftover text fails the value. For example, "1x" stops at 'x', and "1.5e" already
        // failed for want of an exponent digit.
        if (k != t.size()) return std::nullopt;
        v.kind = JsonValue::Number;
        // std::stod only ever sees text that passed the grammar above.
        v.number = std::stod(t);
      }
    }
    out.emplace_back(std::move(key), std::move(v));
    if (i >= s.size()) return std::nullopt;
    // The closing brace must be the last character. A trailing blank or a second object makes the
    // whole parse fail.
    if (s[i] == '}') return ++i == s.size() ? std::optional<FlatJson>(out) : std::nullopt;
    // After a comma the loop expects another key, so a trailing comma such as "{\"a\":1,}" fails
    // in readString.
    if (s[i++] != ',') return std::nullopt;
  }
}

}  // namespace drawing_test
