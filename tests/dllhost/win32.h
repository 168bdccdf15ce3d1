/*
 * Declares the Windows integer types, constants and structure layouts that host code needs in
 * order to fill memory and answer calls the way 32-bit Windows does, so that code built for
 * Windows reads the same numbers and field offsets. The constants keep their Windows values
 * because guest code compares against them directly. Most structures carry a static_assert on
 * their size, and Context also on its eip offset, so a change to a field or to padding stops the
 * build instead of shifting what the guest reads. There is no state here: everything is aliases,
 * constants and plain layouts.
 */
#pragma once
// The Windows types, constants and structure layouts that the host's
// stand-ins and its PE loader use, written from the documented 32-bit ABI.
// Everything here is the i386 layout: this file is only built with -m32.
#include <cstddef>
#include <cstdint>

// Every pointer field below takes four bytes; on a 64-bit build the size asserts would fail too,
// but this one fails first and names the cause.
static_assert(sizeof(void*) == 4, "the DLL host is a 32-bit program");

#define WINAPI __attribute__((stdcall))
#define CDECL_ABI __attribute__((cdecl))
// thiscall passes the object pointer in ECX and the other arguments on the stack.
#define THISCALL_ABI __attribute__((thiscall))

namespace win {

using BOOL = int32_t;
using DWORD = uint32_t;
using WORD = uint16_t;
using LONG = int32_t;
using UINT = uint32_t;
using HANDLE = void*;
using HMODULE = void*;
using WCHAR = char16_t;  // UTF-16 code unit, unlike glibc's 4-byte wchar_t
using LPCSTR = const char*;
using LPSTR = char*;
using LPCWSTR = const WCHAR*;
using LPWSTR = WCHAR*;
using SIZE_T = uint32_t;

// BOOL is a 32-bit int, and Windows callers treat any nonzero value as true, so a test against
// TRUE_ alone misses other nonzero results.
constexpr BOOL TRUE_ = 1;
constexpr BOOL FALSE_ = 0;
// All bits set, which is 0xFFFFFFFF on this 32-bit build; it is the failure value and is different
// from a null handle.
inline HANDLE const INVALID_HANDLE = reinterpret_cast<HANDLE>(~uintptr_t{0});

// Error codes (GetLastError).
constexpr DWORD kErrorSuccess = 0;
// GetLastError values. Guest code compares them as numbers, so each must equal its Windows value.
constexpr DWORD kErrorFileNotFound = 2;
constexpr DWORD kErrorPathNotFound = 3;
constexpr DWORD kErrorAccessDenied = 5;
constexpr DWORD kErrorInvalidHandle = 6;
constexpr DWORD kErrorNotEnoughMemory = 8;
constexpr DWORD kErrorInvalidData = 13;
constexpr DWORD kErrorNoMoreFiles = 18;
constexpr DWORD kErrorNotSupported = 50;
constexpr DWORD kErrorFileExists = 80;
constexpr DWORD kErrorInvalidParameter = 87;
constexpr DWORD kErrorCallNotImplemented = 120;
constexpr DWORD kErrorInsufficientBuffer = 122;
constexpr DWORD kErrorModNotFound = 126;
constexpr DWORD kErrorProcNotFound = 127;
constexpr DWORD kErrorAlreadyExists = 183;
constexpr DWORD kErrorTooManyPosts = 298;
constexpr DWORD kErrorInvalidAddress = 487;
constexpr DWORD kErrorNoAccess = 998;
constexpr DWORD kErrorNoUnicodeTranslation = 1113;
constexpr DWORD kErrorNotFound = 1168;

// Memory.
constexpr DWORD kMemCommit = 0x1000;
// Allocation-type bits combine with OR; kMemFree, kMemPrivate, kMemMapped and kMemImage are the
// state and type values reported in MemoryBasicInformation.
constexpr DWORD kMemReserve = 0x2000;
constexpr DWORD kMemDecommit = 0x4000;
constexpr DWORD kMemRelease = 0x8000;
constexpr DWORD kMemFree = 0x10000;
constexpr DWORD kMemPrivate = 0x20000;
constexpr DWORD kMemMapped = 0x40000;
constexpr DWORD kMemImage = 0x1000000;

// Each protection is a single bit; kPageGuard is a modifier ORed onto one of them.
constexpr DWORD kPageNoAccess = 0x01;
constexpr DWORD kPageReadOnly = 0x02;
constexpr DWORD kPageReadWrite = 0x04;
constexpr DWORD kPageWriteCopy = 0x08;
constexpr DWORD kPageExecute = 0x10;
constexpr DWORD kPageExecuteRead = 0x20;
constexpr DWORD kPageExecuteReadWrite = 0x40;
constexpr DWORD kPageExecuteWriteCopy = 0x80;
constexpr DWORD kPageGuard = 0x100;

// Seven 4-byte fields with no padding, which gives the 28 bytes asserted below.
struct MemoryBasicInformation {
  void* baseAddress;
  void* allocationBase;
  DWORD allocationProtect;
  SIZE_T regionSize;
  DWORD state;
  DWORD protect;
  DWORD type;
};
static_assert(sizeof(MemoryBasicInformation) == 28);

// Files.
constexpr DWORD kGenericRead = 0x80000000u;
constexpr DWORD kGenericWrite = 0x40000000u;
constexpr DWORD kFileReadData = 0x0001;
constexpr DWORD kFileWriteData = 0x0002;
constexpr DWORD kFileAppendData = 0x0004;
// Creation dispositions run from 1 to 5 as plain values, not flags, so they must never be ORed
// together.
constexpr DWORD kCreateNew = 1;
constexpr DWORD kCreateAlways = 2;
constexpr DWORD kOpenExisting = 3;
constexpr DWORD kOpenAlways = 4;
constexpr DWORD kTruncateExisting = 5;
constexpr DWORD kFileAttributeDirectory = 0x10;
constexpr DWORD kFileAttributeArchive = 0x20;
constexpr DWORD kFileAttributeNormal = 0x80;
constexpr DWORD kInvalidFileAttributes = 0xFFFFFFFFu;
constexpr DWORD kMoveFileReplaceExisting = 0x1;
constexpr DWORD kFileBegin = 0;
constexpr DWORD kFileCurrent = 1;
constexpr DWORD kFileEnd = 2;
// This failure value is also a valid low half of a 64-bit file position.
constexpr DWORD kInvalidSetFilePointer = 0xFFFFFFFFu;

// A 64-bit value split in two, with the low half first, as in a little-endian 64-bit integer.
struct FileTime {
  DWORD low;
  DWORD high;
};
// The size comes high half first here, the reverse of FileTime's order; 4 + 3×8 + 8 = 36 bytes.
struct Win32FileAttributeData {
  DWORD fileAttributes;
  FileTime creationTime;
  FileTime lastAccessTime;
  FileTime lastWriteTime;
  DWORD fileSizeHigh;
  DWORD fileSizeLow;
};
static_assert(sizeof(Win32FileAttributeData) == 36);

// Synchronisation.
constexpr DWORD kInfinite = 0xFFFFFFFFu;
// kWaitFailed has the same bit pattern as kInfinite, but one is a result and the other a timeout
// argument.
constexpr DWORD kWaitObject0 = 0;
constexpr DWORD kWaitTimeout = 258;
constexpr DWORD kWaitFailed = 0xFFFFFFFFu;

// The guest provides the storage itself, so any lock state kept for it must fit in these six
// 4-byte fields (24 bytes).
struct CriticalSection {
  void* debugInfo;
  LONG lockCount;
  LONG recursionCount;
  HANDLE owningThread;
  HANDLE lockSemaphore;
  uint32_t spinCount;
};
static_assert(sizeof(CriticalSection) == 24);

// Thread and process blocks: the fields the host fills.
constexpr uint32_t kTebExceptionList = 0x00;
// These are byte offsets into the thread block. The TLS slots begin at 0xE10, and 64 slots of 4
// bytes end at 0xF10, inside the 0x1000-byte block.
constexpr uint32_t kTebStackBase = 0x04;
constexpr uint32_t kTebStackLimit = 0x08;
constexpr uint32_t kTebSelf = 0x18;
constexpr uint32_t kTebProcessId = 0x20;
constexpr uint32_t kTebThreadId = 0x24;
constexpr uint32_t kTebTlsPointer = 0x2C;
constexpr uint32_t kTebPeb = 0x30;
constexpr uint32_t kTebLastError = 0x34;
constexpr uint32_t kTebTlsSlots = 0xE10;
constexpr uint32_t kTebSize = 0x1000;
constexpr uint32_t kTlsMinimumSlots = 64;
// The value returned when no TLS index is free.
constexpr uint32_t kTlsOutOfIndexes = 0xFFFFFFFFu;
constexpr uint32_t kPebBeingDebugged = 0x02;
constexpr uint32_t kPebImageBase = 0x08;

// The next pointer of the last SehFrame in the chain holds this value.
constexpr uint32_t kSehChainEnd = 0xFFFFFFFFu;

// DllMain and TLS callback reasons.
constexpr DWORD kDllProcessDetach = 0;
// These are the reason codes passed to DllMain and to TLS callbacks.
constexpr DWORD kDllProcessAttach = 1;
constexpr DWORD kDllThreadAttach = 2;
constexpr DWORD kDllThreadDetach = 3;

// Exceptions.
constexpr DWORD kExceptionAccessViolation = 0xC0000005u;
constexpr DWORD kExceptionIllegalInstruction = 0xC000001Du;
constexpr DWORD kExceptionIntDivideByZero = 0xC0000094u;
constexpr DWORD kExceptionPrivilegedInstruction = 0xC0000096u;
constexpr DWORD kExceptionBreakpoint = 0x80000003u;
// These are bits of ExceptionRecord::exceptionFlags, not exception codes.
constexpr DWORD kExceptionNoncontinuable = 0x1;
constexpr DWORD kExceptionUnwinding = 0x2;
constexpr DWORD kExceptionExitUnwind = 0x4;
// The two verdict sets disagree: for a vectored handler 0 means keep searching, but for a frame
// handler 0 means continue execution, so mixing them turns a verdict into its opposite.
constexpr LONG kExceptionContinueExecutionFilter = -1;  // vectored handler verdict
constexpr LONG kExceptionContinueSearchFilter = 0;
constexpr DWORD kDispositionContinueExecution = 0;      // frame handler verdict
constexpr DWORD kDispositionContinueSearch = 1;

// Five 4-byte fields and fifteen 4-byte parameters give 20 + 60 = 80 bytes.
struct ExceptionRecord {
  DWORD exceptionCode;
  DWORD exceptionFlags;
  ExceptionRecord* exceptionRecord;
  void* exceptionAddress;
  DWORD numberParameters;
  uint32_t exceptionInformation[15];
};
static_assert(sizeof(ExceptionRecord) == 80);

// Seven DWORDs (28 bytes), 80 register bytes and a final DWORD give 112 bytes.
struct FloatingSaveArea {
  DWORD controlWord, statusWord, tagWord, errorOffset, errorSelector, dataOffset, dataSelector;
  uint8_t registerArea[80];
  DWORD cr0NpxState;
};
static_assert(sizeof(FloatingSaveArea) == 112);

// Each selector includes the i386 bit, so a flag word without it does not select any group.
constexpr DWORD kContextI386 = 0x00010000;
constexpr DWORD kContextControl = kContextI386 | 0x01;
constexpr DWORD kContextInteger = kContextI386 | 0x02;
constexpr DWORD kContextSegments = kContextI386 | 0x04;

// 4 + 24 (debug registers) + 112 + 16 (segments) + 24 (integer registers) + 24 (control registers)
// + 512 = 716 bytes.
struct Context {
  DWORD contextFlags;
  DWORD dr0, dr1, dr2, dr3, dr6, dr7;
  FloatingSaveArea floatSave;
  DWORD segGs, segFs, segEs, segDs;
  DWORD edi, esi, ebx, edx, ecx, eax;
  DWORD ebp, eip, segCs, eflags, esp, segSs;
  uint8_t extendedRegisters[512];
};
static_assert(sizeof(Context) == 716);
// 180 bytes come before ebp, and eip follows it at 184 = 0xB8.
static_assert(offsetof(Context, eip) == 0xB8);

struct ExceptionPointers {
  ExceptionRecord* exceptionRecord;
  Context* contextRecord;
};

// An SEH registration record on the stack, linked from fs:[0].
struct SehFrame {
  // The record nearest fs:[0] comes first; handler holds a code address as a plain 32-bit number.
  SehFrame* next;
  uint32_t handler;
};

// Code pages.
constexpr UINT kCpAcp = 0;
constexpr UINT kCpOemcp = 1;
constexpr UINT kCpThreadAcp = 3;
constexpr UINT kCp1252 = 1252;
constexpr UINT kCpUtf8 = 65001;
// These are flags for MultiByteToWideChar and WideCharToMultiByte that make an invalid sequence
// fail the call instead of being replaced.
constexpr DWORD kMbErrInvalidChars = 0x08;
constexpr DWORD kWcErrInvalidChars = 0x80;

// Toolhelp module entry (narrow and wide), 32-bit layout.
struct ModuleEntry32 {
  // The caller sets size before the call. 8 four-byte fields + 256 + 260 chars = 548 bytes; the
  // wide form doubles the strings: 32 + 512 + 520 = 1064.
  DWORD size;
  DWORD moduleId;
  DWORD processId;
  DWORD globalUsage;
  DWORD processUsage;
  uint8_t* baseAddress;
  DWORD baseSize;
  HMODULE module;
  char moduleName[256];
  char exePath[260];
};
static_assert(sizeof(ModuleEntry32) == 548);
struct ModuleEntry32W {
  DWORD size;
  DWORD moduleId;
  DWORD processId;
  DWORD globalUsage;
  DWORD processUsage;
  uint8_t* baseAddress;
  DWORD baseSize;
  HMODULE module;
  WCHAR moduleName[256];
  WCHAR exePath[260];
};
static_assert(sizeof(ModuleEntry32W) == 1064);
constexpr DWORD kTh32csSnapModule = 0x8;
constexpr DWORD kTh32csSnapModule32 = 0x10;

constexpr DWORD kGetModuleHandleExFlagPin = 0x1;
constexpr DWORD kGetModuleHandleExFlagUnchangedRefcount = 0x2;
// With this flag, the name argument of GetModuleHandleEx is an address inside the module.
constexpr DWORD kGetModuleHandleExFlagFromAddress = 0x4;

// PE/COFF.
constexpr uint16_t kDosSignature = 0x5A4D;  // "MZ"
constexpr uint32_t kNtSignature = 0x00004550;  // "PE\0\0"
constexpr uint16_t kMachineI386 = 0x014C;
constexpr uint16_t kOptionalMagicPe32 = 0x010B;
constexpr uint16_t kFileDll = 0x2000;
constexpr uint16_t kFileExecutable = 0x0002;
// An image with this flag has no relocations and can only load at its preferred base.
constexpr uint16_t kFileRelocsStripped = 0x0001;
constexpr uint32_t kScnCntUninitializedData = 0x00000080;
constexpr uint32_t kScnMemExecute = 0x20000000;
constexpr uint32_t kScnMemRead = 0x40000000;
constexpr uint32_t kScnMemWrite = 0x80000000u;
// These are indices into the optional header's data directory array.
constexpr int kDirExport = 0;
constexpr int kDirImport = 1;
constexpr int kDirBaseReloc = 5;
constexpr int kDirTls = 9;
constexpr int kDirIat = 12;
// In a base relocation block, an absolute entry is padding; a high-low entry adds the load delta
// to the 32-bit word it points at.
constexpr uint16_t kRelBasedAbsolute = 0;
constexpr uint16_t kRelBasedHighLow = 3;
// When this bit is set in an import thunk, the low bits are an ordinal, not a name RVA.
constexpr uint32_t kOrdinalFlag32 = 0x80000000u;

}  // namespace win
