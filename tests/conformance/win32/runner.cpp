// The runner of the conformance cases in the Windows build: GoogleTest's
// output in miniature, one case after another on the main thread.
// Usage: QuorlatineConformance.exe [--filter=PATTERN] [--list]
// PATTERN is Suite.Name with '*' and '?' wildcards, several joined by ':'.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tests/conformance/conformance.h"

namespace conformance {
namespace {

// One registered case. The suite and name pointers are stored as given, so they must outlive the
// run.
struct Case {
  const char* suite;
  const char* name;
  void (*body)();
};

// A function-local static is constructed on first use, so RegisterCase calls made from other
// files' static initialisers find the vector ready whatever the initialisation order.
std::vector<Case>& Cases() {
  static std::vector<Case> cases;
  return cases;
}

struct Trace {
  const char* file;
  int line;
  std::string text;
};

// A stack of the live ScopedTrace entries. A failure prints it innermost first.
std::vector<Trace> g_traces;
// Both flags are reset before each case and read after it, and a failure outranks a skip.
bool g_failed = false;
bool g_skipped = false;

// This is recursive wildcard matching where ':' ends a pattern just like the terminator does, so
// one alternative is matched in place inside the whole filter. '*' first tries matching nothing,
// then consumes one character of text. For example, "S*.B" against "Suite.B" lets '*' eat "uite",
// then ".B" matches.
bool Matches(const char* pattern, const char* text) {
  if (*pattern == '\0' || *pattern == ':') return *text == '\0';
  if (*pattern == '*') return Matches(pattern + 1, text) || (*text != '\0' && Matches(pattern, text + 1));
  if (*text == '\0') return false;
  return (*pattern == '?' || *pattern == *text) && Matches(pattern + 1, text + 1);
}

// An empty filter selects everything. Otherwise each ':'-separated alternative is tried in turn.
// For "S.A:S.B", it tries at 0, then finds the colon at 3 and tries at 4. A trailing ':' yields an
// empty alternative, which matches only empty text.
bool Selected(const std::string& filter, const std::string& full) {
  if (filter.empty()) return true;
  for (size_t at = 0; at <= filter.size();) {
    if (Matches(filter.c_str() + at, full.c_str())) return true;
    size_t colon = filter.find(':', at);
    if (colon == std::string::npos) break;
    at = colon + 1;
  }
  return false;
}

}  // namespace

bool RegisterCase(const char* suite, const char* name, void (*body)()) {
  Cases().push_back(Case{suite, name, body});
  return true;
}

// A skip only sets g_skipped and prints its message. Anything else marks the case failed and
// prints the check, the optional message and the trace stack.
void Report::operator=(const Message& message) const {
  if (outcome_ == Outcome::Skip) {
    g_skipped = true;
    std::printf("%s:%d: Skipped\n%s\n", file_, line_, message.Text().c_str());
    return;
  }
  g_failed = true;
  std::printf("%s:%d: Failure\n%s\n", file_, line_, what_.c_str());
  if (!message.Text().empty()) std::printf("%s\n", message.Text().c_str());
  if (!g_traces.empty()) {
    std::printf("Trace:\n");
    // Counting down with i-- > 0 prints the newest trace first without wrapping the unsigned index
    // below zero.
    for (size_t i = g_traces.size(); i-- > 0;)
      std::printf("%s:%d: %s\n", g_traces[i].file, g_traces[i].line, g_traces[i].text.c_str());
  }
  // Flushing keeps this report ordered with later output, even if the process dies mid-case.
  std::fflush(stdout);
}

// Pushes on construction and pops in the destructor, which relies on traces nesting strictly like
// scopes.
ScopedTrace::ScopedTrace(const char* file, int line, const Message& message) {
  g_traces.push_back(Trace{file, line, message.Text()});
}

ScopedTrace::~ScopedTrace() { g_traces.pop_back(); }

}  // namespace conformance

int main(int argc, char** argv) {
  using conformance::Cases;
  std::string filter;
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // rfind with position 0 is a prefix test, and 9 is the length of "--filter=". A later --filter
    // replaces an earlier one.
    if (a.rfind("--filter=", 0) == 0) {
      filter = a.substr(9);
    } else if (a == "--list") {
      list = true;
    } else {
      std::fprintf(stderr, "usage: %s [--filter=Suite.Name] [--list]\n", argv[0]);
      return 2;
    }
  }
  int passed = 0, failed = 0, skipped = 0;
  std::vector<std::string> failures;
  // Cases run in registration order. With --list, the selected names are printed and nothing runs.
  for (const auto& c : Cases()) {
    const std::string full = std::string(c.suite) + "." + c.name;
    if (!conformance::Selected(filter, full)) continue;
    if (list) {
      std::printf("%s\n", full.c_str());
      continue;
    }
    std::printf("[ RUN      ] %s\n", full.c_str());
    std::fflush(stdout);
    conformance::g_failed = conformance::g_skipped = false;
    try {
      c.body();
    } catch (const std::exception& e) {
      // An escaping exception becomes an ordinary failure, so the run goes on to the next case.
      conformance::Report(__FILE__, __LINE__, conformance::Outcome::NonFatal, "C++ exception thrown") =
          conformance::Message() << e.what();
    } catch (...) {
      conformance::Report(__FILE__, __LINE__, conformance::Outcome::NonFatal, "unknown C++ exception thrown") =
          conformance::Message();
    }
    // Ensures no trace entry left from this case is printed under a failure of the next one.
    conformance::g_traces.clear();
    if (conformance::g_failed) {
      ++failed;
      failures.push_back(full);
      std::printf("[  FAILED  ] %s\n", full.c_str());
    } else if (conformance::g_skipped) {
      ++skipped;
      std::printf("[  SKIPPED ] %s\n", full.c_str());
    } else {
      ++passed;
      std::printf("[       OK ] %s\n", full.c_str());
    }
    std::fflush(stdout);
  }
  if (list) return 0;
  // The failed names are repeated together after the per-case lines.
  for (const std::string& f : failures) std::printf("[  FAILED  ] %s\n", f.c_str());
  std::printf("%d passed, %d failed, %d skipped\n", passed, failed, skipped);
  return failed == 0 ? 0 : 1;
}
