/*
 * Keeps one process-wide export table that each ExportList constructor appends to, and answers
 * lookups with a linear scan in registration order, so the first matching entry wins. DLL names
 * match with case ignored and with or without a ".dll" suffix; export names must match exactly.
 */
#include "exports.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace dllhost {
namespace {

// A function-local static is built on first use, so ExportList objects constructed during static
// initialisation in any file find it ready.
std::vector<HostExport>& Table() {
  static std::vector<HostExport> table;
  return table;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// "kernel32" and "kernel32.dll" name the same DLL.
std::string_view WithoutDllSuffix(std::string_view s) {
  // Requiring more than four characters leaves a bare ".dll" as it is.
  if (s.size() > 4 && SameTextIgnoringCase(s.substr(s.size() - 4), ".dll")) return s.substr(0, s.size() - 4);
  return s;
}

}  // namespace

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

ExportList::ExportList(std::initializer_list<HostExport> entries) {
  for (const HostExport& e : entries) Table().push_back(e);
}

const void* FindHostExport(std::string_view dll, std::string_view name) {
  for (const HostExport& e : Table())
    if (SameTextIgnoringCase(WithoutDllSuffix(e.dll), WithoutDllSuffix(dll)) && name == e.name) return e.address;
  return nullptr;
}

std::vector<std::string> HostDllNames() {
  std::vector<std::string> names;
  for (const HostExport& e : Table()) {
    bool seen = false;
    // The first spelling of each DLL is kept; names are compared without stripping ".dll".
    for (const std::string& n : names) seen = seen || SameTextIgnoringCase(n, e.dll);
    if (!seen) names.push_back(e.dll);
  }
  return names;
}

bool IsHostDll(std::string_view dll) {
  for (const HostExport& e : Table())
    if (SameTextIgnoringCase(WithoutDllSuffix(e.dll), WithoutDllSuffix(dll))) return true;
  return false;
}

std::vector<HostExport> AllHostExports() { return Table(); }

void Trace(const char* format, ...) {
  // The environment is read once, at the first call.
  static const bool on = std::getenv("QL_DLLHOST_TRACE") != nullptr;
  if (!on) return;
  va_list ap;
  va_start(ap, format);
  std::fputs("dllhost: ", stderr);
  std::vfprintf(stderr, format, ap);
  std::fputc('\n', stderr);
  va_end(ap);
}

}  // namespace dllhost
