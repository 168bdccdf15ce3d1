#pragma once
// A small test runner for the 32-bit DLL host. Every test runs in a forked
// child, so that each starts from a fresh address space: the synthetic game,
// the loaded DLL and the host's Windows state never leak from one test into
// the next. The run ends with the line "N passed, M failed" (and
// ", K skipped" when a test skipped itself).
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <type_traits>

namespace dllhost {

using TestFn = void (*)();
struct TestRegistrar {
  TestRegistrar(const char* name, TestFn fn);
};

// The shipped DLL under test (first program argument, or QL_DLLHOST_ASI).
const std::string& AsiPath();

// Marks the running test as failed (it goes on).
void NoteFailure(const char* file, int line, const std::string& what);
// Ends the running test as failed, skipped.
[[noreturn]] void FailNow(const char* file, int line, const std::string& what);
[[noreturn]] void SkipNow(const std::string& why);
// Ends the running test as failed when the DLL wrote no Quorlatine.log at its
// load: every DLL built here starts up there, so a test that depends on the
// start-up must not pass by skipping it.
void RequireStartUpLog(const char* file, int line);

// Runs one case of a table in its own child process (a fresh game image and
// DLL for each case); a failing case fails the test, named by its label.
void RunCase(const std::string& label, const std::function<void()>& fn);

template <class T>
std::string Show(const T& v) {
  std::ostringstream o;
  if constexpr (std::is_same_v<T, bool>) {
    o << (v ? "true" : "false");
  } else if constexpr (std::is_integral_v<T> && sizeof(T) >= 2) {
    o << v << " (0x" << std::hex << static_cast<uint64_t>(v) << ")";
  } else if constexpr (std::is_integral_v<T>) {
    o << static_cast<int>(v);
  } else if constexpr (std::is_pointer_v<T>) {
    o << "0x" << std::hex << reinterpret_cast<uintptr_t>(v);
  } else {
    o << '"' << v << '"';
  }
  return o.str();
}

}  // namespace dllhost

#define DLLHOST_CAT2(a, b) a##b
#define DLLHOST_CAT(a, b) DLLHOST_CAT2(a, b)
#define DLLHOST_TEST(name)                                                          \
  static void name();                                                               \
  static ::dllhost::TestRegistrar DLLHOST_CAT(registrar_, name)(#name, &name);     \
  static void name()

#define REQUIRE_STARTUP_LOG() ::dllhost::RequireStartUpLog(__FILE__, __LINE__)

#define CHECK(cond) \
  ((cond) ? (void)0 : ::dllhost::NoteFailure(__FILE__, __LINE__, "CHECK(" #cond ")"))
#define REQUIRE(cond) \
  ((cond) ? (void)0 : ::dllhost::FailNow(__FILE__, __LINE__, "REQUIRE(" #cond ")"))
#define CHECK_EQ(a, b)                                                                                   \
  do {                                                                                                   \
    const auto& dllhost_a = (a);                                                                         \
    const auto& dllhost_b = (b);                                                                         \
    if (!(dllhost_a == dllhost_b))                                                                       \
      ::dllhost::NoteFailure(__FILE__, __LINE__,                                                         \
                             "CHECK_EQ(" #a ", " #b "): " + ::dllhost::Show(dllhost_a) + " vs " +        \
                                 ::dllhost::Show(dllhost_b));                                            \
  } while (0)
#define REQUIRE_EQ(a, b)                                                                                 \
  do {                                                                                                   \
    const auto& dllhost_a = (a);                                                                         \
    const auto& dllhost_b = (b);                                                                         \
    if (!(dllhost_a == dllhost_b))                                                                       \
      ::dllhost::FailNow(__FILE__, __LINE__,                                                             \
                         "REQUIRE_EQ(" #a ", " #b "): " + ::dllhost::Show(dllhost_a) + " vs " +          \
                             ::dllhost::Show(dllhost_b));                                                \
  } while (0)
