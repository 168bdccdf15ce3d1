#pragma once
// The JSON the tests read back from the plug-in's status files. An outside
// parser reads the text (nlohmann's, compiled once in json_reader.cpp rather
// than in every test that reads a status file), and this keeps the result as
// a plain tree. The members are named as in the common JSON libraries, so a
// test reads like the usual JSON code.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace testing_support {

class Json {
 public:
  enum class Kind { Discarded, Null, Boolean, Integer, Number, String, Array, Object };

  // The document in `text`; is_discarded() when the text is not one JSON value.
  static Json parse(std::string_view text);

  Kind kind() const { return kind_; }
  bool is_discarded() const { return kind_ == Kind::Discarded; }
  bool is_null() const { return kind_ == Kind::Null; }
  bool is_boolean() const { return kind_ == Kind::Boolean; }
  bool is_number() const { return kind_ == Kind::Integer || kind_ == Kind::Number; }
  bool is_number_integer() const { return kind_ == Kind::Integer; }
  bool is_number_unsigned() const { return kind_ == Kind::Integer && integer_ >= 0; }
  bool is_string() const { return kind_ == Kind::String; }
  bool is_array() const { return kind_ == Kind::Array; }
  bool is_object() const { return kind_ == Kind::Object; }

  // Elements of an array or members of an object; 0 for null, 1 for a scalar.
  size_t size() const;
  bool empty() const { return size() == 0; }

  // A member, or a null value when there is none (or this is no object).
  const Json& operator[](std::string_view key) const;
  const Json& operator[](const char* key) const { return (*this)[std::string_view(key)]; }
  const Json& operator[](const std::string& key) const { return (*this)[std::string_view(key)]; }
  // An element, or a null value past the end (or when this is no array).
  template <typename I>
    requires std::is_integral_v<I>
  const Json& operator[](I index) const {
    if constexpr (std::is_signed_v<I>) {
      if (index < 0) return At(items_.size());
    }
    return At(static_cast<size_t>(index));
  }
  bool contains(std::string_view key) const;
  // The member names of an object in the order of the text.
  const std::vector<std::string>& keys() const { return keys_; }
  // The elements of an array or the member values of an object, in order.
  std::vector<Json>::const_iterator begin() const { return items_.begin(); }
  std::vector<Json>::const_iterator end() const { return items_.end(); }

  template <typename T>
  T get() const {
    if constexpr (std::is_same_v<T, bool>) {
      return boolean_;
    } else if constexpr (std::is_arithmetic_v<T>) {
      return kind_ == Kind::Integer ? static_cast<T>(integer_) : static_cast<T>(number_);
    } else {
      static_assert(std::is_same_v<T, std::string>, "a JSON value reads as a bool, a number or a string");
      return text_;
    }
  }
  // The member `key` read as the fallback's type, or the fallback when there is none.
  template <typename T>
  auto value(std::string_view key, T fallback) const {
    if constexpr (std::is_convertible_v<T, std::string_view> && !std::is_arithmetic_v<T>) {
      return contains(key) ? (*this)[key].get<std::string>() : std::string(fallback);
    } else {
      return contains(key) ? (*this)[key].get<T>() : fallback;
    }
  }

  // The value written back as compact JSON.
  std::string dump() const;

  // Numbers compare by value whatever their form in the text; a value of
  // another kind is never equal.
  template <typename T>
    requires std::is_arithmetic_v<T>
  friend bool operator==(const Json& j, T v) {
    if constexpr (std::is_same_v<T, bool>) {
      return j.kind_ == Kind::Boolean && j.boolean_ == v;
    } else if constexpr (std::is_integral_v<T>) {
      if (j.kind_ == Kind::Integer) {
        if constexpr (std::is_unsigned_v<T>) return j.integer_ >= 0 && static_cast<uint64_t>(j.integer_) == v;
        else return j.integer_ == static_cast<int64_t>(v);
      }
      return j.kind_ == Kind::Number && j.number_ == static_cast<double>(v);
    } else {
      return j.is_number() && j.get<double>() == static_cast<double>(v);
    }
  }
  friend bool operator==(const Json& j, std::string_view v) { return j.kind_ == Kind::String && j.text_ == v; }
  friend bool operator==(const Json& j, const char* v) { return j == std::string_view(v); }
  friend bool operator==(const Json& j, const std::string& v) { return j == std::string_view(v); }

  // What a failed expectation prints.
  friend void PrintTo(const Json& j, std::ostream* os) { *os << j.dump(); }
  friend std::ostream& operator<<(std::ostream& os, const Json& j) { return os << j.dump(); }

 private:
  friend struct JsonBuilder;
  const Json& At(size_t index) const;
  Kind kind_ = Kind::Null;
  bool boolean_ = false;
  int64_t integer_ = 0;
  double number_ = 0;
  std::string text_;
  std::vector<std::string> keys_;
  std::vector<Json> items_;
};

}  // namespace testing_support
