/*
 * Converts nlohmann's ordered_json tree into Json's own form: a kind tag, one scalar field, and
 * the parallel vectors keys_ and items_. Lookups and a compact dump then work on that form. parse
 * runs nlohmann with exceptions off, so unparseable text arrives as a discarded value, and
 * JsonBuilder, a friend of Json, copies the tree recursively. Every failed lookup returns one
 * shared null value by reference, so a chain such as j["a"][0]["b"] never throws and ends in null.
 */
#include "tests/support/json/json_reader.h"

#include <cinttypes>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

namespace testing_support {

struct JsonBuilder {
  static Json From(const nlohmann::ordered_json& n) {
    Json j;
    switch (n.type()) {
      case nlohmann::ordered_json::value_t::discarded:
        j.kind_ = Json::Kind::Discarded;
        break;
      case nlohmann::ordered_json::value_t::null:
        j.kind_ = Json::Kind::Null;
        break;
      case nlohmann::ordered_json::value_t::boolean:
        j.kind_ = Json::Kind::Boolean;
        j.boolean_ = n.get<bool>();
        break;
      case nlohmann::ordered_json::value_t::number_integer:
        j.kind_ = Json::Kind::Integer;
        j.integer_ = n.get<int64_t>();
        break;
      case nlohmann::ordered_json::value_t::number_unsigned:
        // Unsigned values that fit int64_t become Integer. Larger ones become a double Number,
        // which rounds them: 18446744073709551615 turns into about 1.8446744073709552e19.
        if (n.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
          j.kind_ = Json::Kind::Integer;
          j.integer_ = static_cast<int64_t>(n.get<uint64_t>());
        } else {
          j.kind_ = Json::Kind::Number;
          j.number_ = static_cast<double>(n.get<uint64_t>());
        }
        break;
      case nlohmann::ordered_json::value_t::number_float:
        j.kind_ = Json::Kind::Number;
        j.number_ = n.get<double>();
        break;
      case nlohmann::ordered_json::value_t::string:
        j.kind_ = Json::Kind::String;
        j.text_ = n.get<std::string>();
        break;
      case nlohmann::ordered_json::value_t::array:
        j.kind_ = Json::Kind::Array;
        for (const auto& e : n) j.items_.push_back(From(e));
        break;
      case nlohmann::ordered_json::value_t::object:
        j.kind_ = Json::Kind::Object;
        // ordered_json iterates in text order, and keys_[i] always names items_[i]; lookups and
        // Dump rely on these two vectors staying parallel.
        for (auto it = n.begin(); it != n.end(); ++it) {
          j.keys_.push_back(it.key());
          j.items_.push_back(From(it.value()));
        }
        break;
      case nlohmann::ordered_json::value_t::binary:
        // A binary value gets the same Discarded kind as text that failed to parse.
        j.kind_ = Json::Kind::Discarded;
        break;
    }
    return j;
  }
};

namespace {

// A single static Json with the default Null kind, shared by every missed lookup, so callers get a
// reference and nothing is allocated.
const Json& Missing() {
  static const Json none;
  return none;
}

void Quote(std::string& out, const std::string& s) {
  out += '"';
  for (const unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

void Dump(std::string& out, const Json& j) {
  char buf[32];
  switch (j.kind()) {
    case Json::Kind::Discarded:
      out += "<not JSON>";
      break;
    case Json::Kind::Null:
      out += "null";
      break;
    case Json::Kind::Boolean:
      out += j.get<bool>() ? "true" : "false";
      break;
    case Json::Kind::Integer:
      std::snprintf(buf, sizeof buf, "%" PRId64, j.get<int64_t>());
      out += buf;
      break;
    case Json::Kind::Number:
      // %.17g prints enough digits for a double to read back as the same value; 32 bytes hold its
      // longest output.
      std::snprintf(buf, sizeof buf, "%.17g", j.get<double>());
      out += buf;
      break;
    case Json::Kind::String:
      Quote(out, j.get<std::string>());
      break;
    case Json::Kind::Array:
    case Json::Kind::Object: {
      const bool object = j.is_object();
      out += object ? '{' : '[';
      // i follows the iteration over items_ so that it can index keys() for the matching name.
      size_t i = 0;
      for (const Json& e : j) {
        if (i > 0) out += ',';
        if (object) {
          Quote(out, j.keys()[i]);
          out += ':';
        }
        Dump(out, e);
        ++i;
      }
      out += object ? '}' : ']';
      break;
    }
  }
}

}  // namespace

Json Json::parse(std::string_view text) {
  // No exceptions and no comments: what is not plain JSON is discarded.
  return JsonBuilder::From(nlohmann::ordered_json::parse(text, nullptr, false, false));
}

size_t Json::size() const {
  switch (kind_) {
    case Kind::Discarded:
    case Kind::Null:
      return 0;
    case Kind::Array:
    case Kind::Object:
      return items_.size();
    default:
      return 1;
  }
}

const Json& Json::operator[](std::string_view key) const {
  // A linear search where the first matching name wins. For arrays and scalars keys_ is empty, so
  // the result is the null value.
  for (size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i] == key) return items_[i];
  return Missing();
}

const Json& Json::At(size_t index) const {
  // A negative index passed through operator[] arrives here as items_.size(), which is out of
  // range and so also yields the null value.
  return kind_ == Kind::Array && index < items_.size() ? items_[index] : Missing();
}

bool Json::contains(std::string_view key) const {
  for (const std::string& k : keys_)
    if (k == key) return true;
  return false;
}

std::string Json::dump() const {
  std::string out;
  Dump(out, *this);
  return out;
}

}  // namespace testing_support
