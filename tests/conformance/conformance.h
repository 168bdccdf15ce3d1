#pragma once
// The vocabulary of the platform conformance suite: the part of GoogleTest the
// cases use. On the host it is GoogleTest itself, so the cases are ordinary
// tests of test_conformance. The Windows build of the same cases (x86-64,
// run under Wine) has no GoogleTest: there this header gives the same macros
// over a small runner (win32/runner.cpp), which prints one line per case and
// ends with "N passed, M failed, K skipped".
//
// Supported on both sides: TEST, EXPECT_/ASSERT_ TRUE, FALSE, EQ, NE, LT, LE,
// GT, GE, STREQ; ADD_FAILURE, FAIL, SCOPED_TRACE, GTEST_SKIP, all taking
// "<< message". A case that uses more of GoogleTest fails the Windows build.
#if !defined(_WIN32)

#include <gtest/gtest.h>

#else

// Comparisons of mixed signedness and the like are the caller's, as they are
// with GoogleTest's own headers.
#pragma GCC system_header

#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>

#include "platform/files.h"

namespace conformance {

// A value as a failure message shows it.
template <class T>
std::string Show(const T& value);

inline std::string ShowText(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

template <class T>
std::string Show(const T& value) {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<V, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, std::string_view>) {
    return ShowText(std::string(value));
  } else if constexpr (std::is_same_v<V, const char*> || std::is_same_v<V, char*>) {
    return value ? ShowText(value) : std::string("NULL");
  } else if constexpr (std::is_same_v<V, std::wstring>) {
    return "L" + ShowText(platform::Utf8FromWide(value));
  } else if constexpr (std::is_same_v<V, const wchar_t*> || std::is_same_v<V, wchar_t*>) {
    return value ? "L" + ShowText(platform::Utf8FromWide(value)) : std::string("NULL");
  } else if constexpr (std::is_enum_v<V>) {
    return std::to_string(static_cast<std::underlying_type_t<V>>(value));
  } else if constexpr (std::is_integral_v<V> && sizeof(V) == 1) {
    return std::to_string(static_cast<int32_t>(value));
  } else if constexpr (std::is_arithmetic_v<V>) {
    std::ostringstream s;
    s << value;
    return s.str();
  } else if constexpr (requires { value.has_value(); *value; }) {
    return value.has_value() ? "(" + Show(*value) + ")" : std::string("nullopt");
  } else if constexpr (std::is_pointer_v<V>) {
    std::ostringstream s;
    s << static_cast<const void*>(value);
    return s.str();
  } else if constexpr (requires(std::ostringstream& s) { s << value; }) {
    std::ostringstream s;
    s << value;
    return s.str();
  } else {
    return "(a value that cannot be shown)";
  }
}

// What follows "<<" after a check.
class Message {
 public:
  template <class T>
  Message& operator<<(const T& value) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<V, std::wstring>) {
      text_ += platform::Utf8FromWide(value);
    } else if constexpr (std::is_same_v<V, const wchar_t*> || std::is_same_v<V, wchar_t*> ||
                         (std::is_array_v<std::remove_reference_t<T>> &&
                          std::is_same_v<std::remove_cv_t<std::remove_extent_t<std::remove_reference_t<T>>>, wchar_t>)) {
      text_ += platform::Utf8FromWide(value);
    } else if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, std::string_view>) {
      text_ += value;
    } else if constexpr (std::is_same_v<V, const char*> || std::is_same_v<V, char*> ||
                         (std::is_array_v<std::remove_reference_t<T>> &&
                          std::is_same_v<std::remove_cv_t<std::remove_extent_t<std::remove_reference_t<T>>>, char>)) {
      text_ += value;
    } else {
      text_ += Show(value);
    }
    return *this;
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

enum class Outcome { NonFatal, Fatal, Skip };

// Records a failure (or the skip) of the running case when a message is
// assigned; assigning yields void so that "return Report(...) = Message()"
// ends a case the way GoogleTest's ASSERT_ does.
class Report {
 public:
  Report(const char* file, int line, Outcome outcome, std::string what)
      : file_(file), line_(line), outcome_(outcome), what_(std::move(what)) {}
  void operator=(const Message& message) const;

 private:
  const char* file_;
  int line_;
  Outcome outcome_;
  std::string what_;
};

// The texts of the SCOPED_TRACE objects alive on the main thread.
class ScopedTrace {
 public:
  ScopedTrace(const char* file, int line, const Message& message);
  ~ScopedTrace();
  ScopedTrace(const ScopedTrace&) = delete;
  ScopedTrace& operator=(const ScopedTrace&) = delete;
};

bool RegisterCase(const char* suite, const char* name, void (*body)());

template <class A, class B>
std::string Compare(const char* op, bool holds, const char* a, const char* b, const A& va, const B& vb) {
  if (holds) return std::string();
  return std::string("Expected: (") + a + ") " + op + " (" + b + "), actual: " + Show(va) + " vs " + Show(vb);
}

struct CheckResult {
  std::string failure;  // empty when the check held
  explicit operator bool() const { return failure.empty(); }
};

template <class A, class B>
CheckResult CheckEq(const char* a, const char* b, const A& va, const B& vb) {
  return {Compare("==", va == vb, a, b, va, vb)};
}
template <class A, class B>
CheckResult CheckNe(const char* a, const char* b, const A& va, const B& vb) {
  return {Compare("!=", va != vb, a, b, va, vb)};
}
template <class A, class B>
CheckResult CheckLt(const char* a, const char* b, const A& va, const B& vb) {
  return {Compare("<", va < vb, a, b, va, vb)};
}
template <class A, class B>
CheckResult CheckLe(const char* a, const char* b, const A& va, const B& vb) {
  return {Compare("<=", va <= vb, a, b, va, vb)};
}
template <class A, class B>
CheckResult CheckGt(const char* a, const char* b, const A& va, const B& vb) {
  return {Compare(">", va > vb, a, b, va, vb)};
}
template <class A, class B>
CheckResult CheckGe(const char* a, const char* b, const A& va, const B& vb) {
  return {Compare(">=", va >= vb, a, b, va, vb)};
}
inline CheckResult CheckStrEq(const char* a, const char* b, const char* va, const char* vb) {
  bool same = (va == nullptr || vb == nullptr) ? va == vb : std::strcmp(va, vb) == 0;
  return {Compare("==", same, a, b, va, vb)};
}
inline CheckResult CheckBool(const char* text, bool value, bool expected) {
  if (value == expected) return {};
  return {std::string("Value of: ") + text + "\n  Actual: " + (value ? "true" : "false") +
          "\nExpected: " + (expected ? "true" : "false")};
}

}  // namespace conformance

#define QL_CONF_CAT2_(a, b) a##b
#define QL_CONF_CAT_(a, b) QL_CONF_CAT2_(a, b)
// Keeps an "else" in the macros below from pairing with the caller's "if".
#define QL_CONF_ELSE_BLOCKER_ \
  switch (0)                  \
  case 0:                     \
  default:

#define TEST(suite, name)                                                                                      \
  static void QL_CONF_CAT_(QL_CONF_CAT_(suite, _), name)();                                                   \
  [[maybe_unused]] static const bool QL_CONF_CAT_(QL_CONF_CAT_(suite, _registered_), name) =                 \
      ::conformance::RegisterCase(#suite, #name, &QL_CONF_CAT_(QL_CONF_CAT_(suite, _), name));                \
  static void QL_CONF_CAT_(QL_CONF_CAT_(suite, _), name)()

#define QL_CONF_CHECK_(result, outcome, ...)                                                          \
  QL_CONF_ELSE_BLOCKER_                                                                               \
  if (const ::conformance::CheckResult ql_conf_result_ = (result)) {                                  \
  } else                                                                                              \
    __VA_ARGS__ ::conformance::Report(__FILE__, __LINE__, outcome, ql_conf_result_.failure) =         \
        ::conformance::Message()

#define QL_CONF_NONFATAL_(result) QL_CONF_CHECK_(result, ::conformance::Outcome::NonFatal, )
#define QL_CONF_FATAL_(result) QL_CONF_CHECK_(result, ::conformance::Outcome::Fatal, return)

#define EXPECT_TRUE(c) QL_CONF_NONFATAL_(::conformance::CheckBool(#c, static_cast<bool>(c), true))
#define EXPECT_FALSE(c) QL_CONF_NONFATAL_(::conformance::CheckBool(#c, static_cast<bool>(c), false))
#define ASSERT_TRUE(c) QL_CONF_FATAL_(::conformance::CheckBool(#c, static_cast<bool>(c), true))
#define ASSERT_FALSE(c) QL_CONF_FATAL_(::conformance::CheckBool(#c, static_cast<bool>(c), false))
#define EXPECT_EQ(a, b) QL_CONF_NONFATAL_(::conformance::CheckEq(#a, #b, a, b))
#define EXPECT_NE(a, b) QL_CONF_NONFATAL_(::conformance::CheckNe(#a, #b, a, b))
#define EXPECT_LT(a, b) QL_CONF_NONFATAL_(::conformance::CheckLt(#a, #b, a, b))
#define EXPECT_LE(a, b) QL_CONF_NONFATAL_(::conformance::CheckLe(#a, #b, a, b))
#define EXPECT_GT(a, b) QL_CONF_NONFATAL_(::conformance::CheckGt(#a, #b, a, b))
#define EXPECT_GE(a, b) QL_CONF_NONFATAL_(::conformance::CheckGe(#a, #b, a, b))
#define EXPECT_STREQ(a, b) QL_CONF_NONFATAL_(::conformance::CheckStrEq(#a, #b, a, b))
#define ASSERT_EQ(a, b) QL_CONF_FATAL_(::conformance::CheckEq(#a, #b, a, b))
#define ASSERT_NE(a, b) QL_CONF_FATAL_(::conformance::CheckNe(#a, #b, a, b))
#define ASSERT_LT(a, b) QL_CONF_FATAL_(::conformance::CheckLt(#a, #b, a, b))
#define ASSERT_LE(a, b) QL_CONF_FATAL_(::conformance::CheckLe(#a, #b, a, b))
#define ASSERT_GT(a, b) QL_CONF_FATAL_(::conformance::CheckGt(#a, #b, a, b))
#define ASSERT_GE(a, b) QL_CONF_FATAL_(::conformance::CheckGe(#a, #b, a, b))
#define ASSERT_STREQ(a, b) QL_CONF_FATAL_(::conformance::CheckStrEq(#a, #b, a, b))

#define ADD_FAILURE() \
  ::conformance::Report(__FILE__, __LINE__, ::conformance::Outcome::NonFatal, "Failed") = ::conformance::Message()
#define FAIL() \
  return ::conformance::Report(__FILE__, __LINE__, ::conformance::Outcome::Fatal, "Failed") = ::conformance::Message()
#define GTEST_SKIP() \
  return ::conformance::Report(__FILE__, __LINE__, ::conformance::Outcome::Skip, "Skipped") = ::conformance::Message()

#define SCOPED_TRACE(message)                                                              \
  const ::conformance::ScopedTrace QL_CONF_CAT_(ql_conf_trace_, __LINE__)(__FILE__, __LINE__, \
                                                                          ::conformance::Message() << (message))

#endif
