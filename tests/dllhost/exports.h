#pragma once
// The host's Windows: a table of name -> implementation per system DLL. A
// stand-in file lists its functions (and data) in one ExportList at its end;
// adding a Windows function to the host is writing it with the documented
// calling convention and parameters and adding one line there.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace dllhost {

struct HostExport {
  const char* dll;   // "KERNEL32.dll" (matched without regard to case)
  const char* name;  // exported name
  const void* address;
};

struct ExportList {
  ExportList(std::initializer_list<HostExport> entries);
};

// nullptr when the host has no such export.
const void* FindHostExport(std::string_view dll, std::string_view name);
// The system DLLs the host stands in for.
std::vector<std::string> HostDllNames();
bool IsHostDll(std::string_view dll);
// Every export of the host, for listing.
std::vector<HostExport> AllHostExports();

bool SameTextIgnoringCase(std::string_view a, std::string_view b);

// Diagnostics on stderr when QL_DLLHOST_TRACE is set.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace dllhost
