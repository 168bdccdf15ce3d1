#pragma once
// Loads a PE32 DLL into the host process the way Windows does: sections at
// the preferred base or elsewhere with the base relocations applied, imports
// bound by name to the host's stand-ins, section protections, the image's
// implicit TLS, then TLS callbacks and the entry point with
// DLL_PROCESS_ATTACH.
#include <cstdint>
#include <string>
#include <vector>

#include "pe_image.h"

namespace dllhost {

struct LoadOptions {
  // 0: the preferred base (and elsewhere when it is taken, as Windows does).
  uint32_t base = 0;
  // The file name the module reports (GetModuleFileName); default: the file's
  // own name in the test's folder.
  std::string windowsPath;
  // Host exports to treat as absent ("KERNEL32.dll!Sleep" or "Sleep").
  std::vector<std::string> withhold;
};

struct LoadedImage {
  std::string hostPath;
  PeHeaders pe;
  uint32_t base = 0;
  uint32_t size = 0;
  bool relocated = false;
  int relocationCount = 0;
  std::vector<PeImport> imports;
  bool hasTls = false;
  PeTls tls;
  uint32_t tlsIndex = 0;
  uint32_t EntryAddress() const { return pe.entryRva ? base + pe.entryRva : 0; }
};

// nullptr with the reason on failure; a failure leaves nothing mapped. When
// imports are missing the reason names every one of them.
LoadedImage* LoadImage(const std::string& hostPath, const LoadOptions& options, std::string& error);

// Runs the TLS callbacks and the entry point with the reason; the entry's
// result (TRUE when the image has no entry point).
int CallEntry(LoadedImage& image, uint32_t reason);
// Runs the TLS callbacks and the entry point of every loaded image for a new
// thread or one that ends (DLL_THREAD_ATTACH / DLL_THREAD_DETACH).
void NotifyThread(uint32_t reason);

// Loads and attaches: the usual path of a test.
LoadedImage* LoadAndAttach(const std::string& hostPath, const LoadOptions& options, std::string& error,
                           int& entryResult);

// The names "DLL!name" of the imports that the host does not provide.
std::vector<std::string> MissingImports(const std::vector<PeImport>& imports,
                                        const std::vector<std::string>& withhold = {});

}  // namespace dllhost
