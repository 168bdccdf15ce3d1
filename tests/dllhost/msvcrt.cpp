// msvcrt: the C runtime the DLL imports. Pure functions with the same
// calling convention and meaning map to glibc through thin wrappers (which
// also realign the stack: Windows code keeps only 4-byte alignment). Files do
// not: msvcrt's text mode turns "\n" into "\r\n" on write and back on read,
// and its FILE is a 32-byte structure that code may index (_iob), so the
// host keeps its own descriptors and FILE records.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

#include "codepage.h"
#include "exports.h"
#include "modules.h"
#include "win32.h"

namespace dllhost {
namespace {

using win::WCHAR;

// ---- descriptors ----

constexpr int kORdOnly = 0x0000, kOWrOnly = 0x0001, kORdWr = 0x0002, kOAppend = 0x0008, kOCreat = 0x0100,
              kOTrunc = 0x0200, kOExcl = 0x0400, kOText = 0x4000, kOBinary = 0x8000;

// The state of one msvcrt descriptor number. It holds the host descriptor plus the read state that
// text mode needs across calls.
struct Descriptor {
  int hostFd = -1;
  bool text = true;
  bool eof = false;   // a Ctrl-Z was met in text mode
  // The byte read after a CR that was not LF; it is kept so it is not lost, and the next read
  // delivers it first.
  int pending = -1;   // a byte read ahead after a CR
};

// Recursive because the FILE functions hold it while they call Read, Write, Close and Seek, which
// take it again.
std::recursive_mutex g_ioMutex;
std::map<int, Descriptor>& Descriptors() {
  // Numbers 0 to 2 sit directly on the host's standard streams in text mode, so a line the DLL
  // writes to 1 reaches stdout ending in CRLF.
  static std::map<int, Descriptor> d = {{0, {0, true}}, {1, {1, true}}, {2, {2, true}}};
  return d;
}

Descriptor* FindDescriptor(int fd) {
  auto it = Descriptors().find(fd);
  return it == Descriptors().end() ? nullptr : &it->second;
}

// Takes the lowest free number from 3 up; with 3 and 5 open, the next one is 4. The caller must
// hold g_ioMutex.
int NewDescriptor(int hostFd, bool text) {
  int fd = 3;
  while (Descriptors().count(fd)) ++fd;
  Descriptors()[fd] = Descriptor{hostFd, text, false, -1};
  return fd;
}

// A path on a drive other than Z:, or an empty one, fails like a missing file, with ENOENT.
bool HostPath(const std::string& windowsPath, std::string& out) {
  if (!HostPathOf(windowsPath, out)) {
    errno = ENOENT;
    return false;
  }
  return true;
}

int OpenDescriptor(const std::string& windowsPath, int oflag) {
  std::string path;
  if (!HostPath(windowsPath, path)) return -1;
  // O_CLOEXEC keeps the DLL's files out of any host process started with exec.
  int flags = O_CLOEXEC;
  // Only the low two bits select the access; the value 3 is treated as read-write as well.
  switch (oflag & 3) {
    case kORdOnly:
      flags |= O_RDONLY;
      break;
    case kOWrOnly:
      flags |= O_WRONLY;
      break;
    default:
      flags |= O_RDWR;
  }
  if (oflag & kOAppend) flags |= O_APPEND;
  if (oflag & kOCreat) flags |= O_CREAT;
  if (oflag & kOTrunc) flags |= O_TRUNC;
  if (oflag & kOExcl) flags |= O_EXCL;
  // New files get mode 0644, filtered by the process umask.
  int h = open(path.c_str(), flags, 0644);
  if (h < 0) return -1;
  std::lock_guard<std::recursive_mutex> lock(g_ioMutex);
  // Text unless the binary bit is set, so a flag with neither text nor binary opens in text mode.
  return NewDescriptor(h, !(oflag & kOBinary));
}

// In binary mode the host's read is passed through. Text mode reads one byte at a time: CR LF
// becomes LF, a CR followed by another byte is delivered as CR and that byte is held in pending,
// and a CR at end of file is delivered alone. Reading "a\r\nb\x1Ac" with n = 10 yields "a\nb" and
// returns 3. A Ctrl-Z sets eof, and every later read returns 0 until a seek.
int CDECL_ABI Read(int fd, void* buffer, unsigned n) {
  std::lock_guard<std::recursive_mutex> lock(g_ioMutex);
  Descriptor* d = FindDescriptor(fd);
  if (!d) {
    errno = EBADF;
    return -1;
  }
  if (!d->text) return static_cast<int>(::read(d->hostFd, buffer, n));
  auto* out = static_cast<char*>(buffer);
  unsigned got = 0;
  while (got < n && !d->eof) {
    char c;
    if (d->pending >= 0) {
      c = static_cast<char>(d->pending);
      d->pending = -1;
    } else {
      ssize_t r = ::read(d->hostFd, &c, 1);
      // An error after some bytes were read still returns the count so far; the error shows only
      // on the next call.
      if (r < 0) return got ? static_cast<int>(got) : -1;
      if (r == 0) break;
    }
    if (c == 0x1A) {
      d->eof = true;
      break;
    }
    if (c == '\r') {
      char next;
      ssize_t r = ::read(d->hostFd, &next, 1);
      if (r == 1 && next == '\n') {
        c = '\n';
      } else if (r == 1) {
        d->pending = static_cast<unsigned char>(next);
      }
    }
    out[got++] = c;
  }
  return static_cast<int>(got);
}

// Text mode turns each LF into CR LF. The result is the caller's count, not the bytes written:
// "a\nb" writes 4 bytes and returns 3. Partial writes loop until done and EINTR is retried. Any
// other failure returns -1, even if part of the data was already written.
int CDECL_ABI Write(int fd, const void* buffer, unsigned n) {
  std::lock_guard<std::recursive_mutex> lock(g_ioMutex);
  Descriptor* d = FindDescriptor(fd);
  if (!d) {
    errno = EBADF;
    return -1;
  }
  std::string data(static_cast<const char*>(buffer), n);
  if (d->text) {
    std::string t;
    for (char c : data) {
      if (c == '\n') t.push_back('\r');
      t.push_back(c);
    }
    data.swap(t);
  }
  size_t done = 0;
  while (done < data.size()) {
    ssize_t w = ::write(d->hostFd, data.data() + done, data.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return -1;
    done += static_cast<size_t>(w);
  }
  return static_cast<int>(n);
}

int CDECL_ABI Close(int fd) {
  std::lock_guard<std::recursive_mutex> lock(g_ioMutex);
  Descriptor* d = FindDescriptor(fd);
  if (!d) {
    errno = EBADF;
    return -1;
  }
  // Numbers 0 to 2 are never closed or removed: closing them returns 0 and they stay usable.
  int r = fd > 2 ? ::close(d->hostFd) : 0;
  if (fd > 2) Descriptors().erase(fd);
  return r;
}

int64_t Seek(int fd, int64_t offset, int origin) {
  std::lock_guard<std::recursive_mutex> lock(g_ioMutex);
  Descriptor* d = FindDescriptor(fd);
  if (!d) {
    errno = EBADF;
    return -1;
  }
  // The held byte was already taken from the host file, so the host position is one ahead of the
  // caller's. After "\rX" with X held, the host is at 2; a seek of 0 from SEEK_CUR becomes -1 and
  // reports 1.
  if (d->pending >= 0 && origin == SEEK_CUR) offset -= 1;
  d->pending = -1;
  d->eof = false;
  return lseek64(d->hostFd, offset, origin);
}

// The position is cut to 32 bits, so one at 2 GiB or beyond comes back wrong.
int32_t CDECL_ABI Lseek(int fd, int32_t offset, int origin) { return static_cast<int32_t>(Seek(fd, offset, origin)); }
int64_t CDECL_ABI Lseeki64(int fd, int64_t offset, int origin) { return Seek(fd, offset, origin); }

// The ANSI path goes through the code page into UTF-8. The variadic permission argument is never
// read, because OpenDescriptor always uses 0644.
int CDECL_ABI Open(const char* path, int oflag, ...) { return path ? OpenDescriptor(Utf8FromAnsi(path), oflag) : -1; }
int CDECL_ABI Wopen(const WCHAR* path, int oflag, ...) { return path ? OpenDescriptor(Utf8FromUtf16(path), oflag) : -1; }

// ---- FILE ----

struct MsvcrtFile {  // msvcrt's struct _iobuf
  // Only flag and file are ever set here; ptr, cnt and base stay zero, because reads and writes go
  // straight to the descriptor.
  char* ptr;
  int cnt;
  char* base;
  int flag;
  int file;
  int charbuf;
  int bufsiz;
  char* tmpfname;
};
// Eight 4-byte members on a 32-bit build. Code that indexes _iob steps through it with this
// 32-byte stride.
static_assert(sizeof(MsvcrtFile) == 32);

// Per-FILE state kept beside the record rather than inside it, so the 32-byte layout stays as
// msvcrt has it. Fread delivers ungot before reading, and Fseek discards it.
struct FileState {
  bool eof = false;
  bool error = false;
  int ungot = -1;
};

// The flag is 0x1 (read) for stdin and 0x2 (write) for stdout and stderr, on descriptors 0, 1 and
// 2.
MsvcrtFile g_iob[3] = {{nullptr, 0, nullptr, 0x1, 0, 0, 0, nullptr},
                       {nullptr, 0, nullptr, 0x2, 1, 0, 0, nullptr},
                       {nullptr, 0, nullptr, 0x2, 2, 0, 0, nullptr}};
int g_mbCurMax = 1;
// Exported as _fmode and returned by __p__fmode, so the DLL can set the mode used by fopen modes
// that have neither 'b' nor 't'.
int g_fmode = kOText;

// Every FILE pointer the host knows. StateOf fails any other pointer with EBADF.
std::map<MsvcrtFile*, FileState>& Files() {
  static std::map<MsvcrtFile*, FileState> f = {{&g_iob[0], {}}, {&g_iob[1], {}}, {&g_iob[2], {}}};
  return f;
}

FileState* StateOf(MsvcrtFile* f) {
  auto it = Files().find(f);
  if (it == Files().end()) {
    errno = EBADF;
    return nullptr;
  }
  return &it->second;
}

// The first mode character decides the access. "rb" is read-only binary with flag 0x1. "w" is
// write, create and truncate. "a+" is read-write, create and append, in text mode unless _fmode
// says binary. A mode with both 't' and 'b' opens in text mode. Every mode except plain reading
// gets flag 0x2, "r+" included.
MsvcrtFile* OpenFile(const std::string& windowsPath, const std::string& mode) {
  if (mode.empty()) {
    errno = EINVAL;
    return nullptr;
  }
  bool plus = mode.find('+') != std::string::npos;
  bool binary = mode.find('b') != std::string::npos;
  bool text = mode.find('t') != std::string::npos || (!binary && g_fmode == kOText);
  int oflag = 0;
  switch (mode[0]) {
    case 'r':
      oflag = plus ? kORdWr : kORdOnly;
      break;
    case 'w':
      oflag = (plus ? kORdWr : kOWrOnly) | kOCreat | kOTrunc;
      break;
    case 'a':
      oflag = (plus ? kORdWr : kOWrOnly) | kOCreat | kOAppend;
      break;
    default:
      errno = EINVAL;
      return nullptr;
  }
  oflag |= text ? kOText : kOBinary;
  int fd = OpenDescriptor(windowsPath, oflag);
  if (fd < 0) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(g_ioMutex);
  auto* f = new MsvcrtFile{};
  f->file = fd;
  f->flag = mode[0] == 'r' && !plus ? 0x1 : 0x2;
  Files()[f] = FileState{};
  return f;
}

MsvcrtFile* CDECL_ABI Fopen(const char* path, const char* mode) {
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  MsvcrtFile* f = OpenFile(Utf8FromAnsi(path), mode);
  Trace("fopen(%s, %s) -> %p", path, mode, static_cast<void*>(f));
  return f;
}

MsvcrtFile* CDECL_ABI Wfopen(const WCHAR* path, const WCHAR* mode) {
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  return OpenFile(Utf8FromUtf16(path), Utf8FromUtf16(mode));
}

// Descriptors 0 to 2 are not really closed, so fclose(stdout) returns 0 and the stream stays
// usable. Any other FILE is erased and freed, so later calls with that pointer fail with EBADF,
// unless a new FILE received the same address.
int CDECL_ABI Fclose(MsvcrtFile* f) {
  std::lock_guard<std::recursive_mutex> lock(g_ioMutex);
  if (!StateOf(f)) return EOF;
  int r = Close(f->file);
  if (f < g_iob || f >= g_iob + 3) {
    Files().erase(f);
    delete f;
  }
  return r == 0 ? 0 : EOF;
}

size_t CDECL_ABI Fwrite(const void* data, size_t size, size_t count, MsvcrtFile* f) {
  std::lock_guard<std::recursive_mutex> lock(g_ioMutex);
  FileState* s = StateOf(f);
  if (!s || size == 0 || count == 0) return 0;
  // Sends size * count bytes in one Write. On success Write returns that byte count, so size 4 and
  // count 3 send 12 bytes and report 3. A failure reports 0 and sets the error flag.
  int w = Write(f->file, data, static_cast<unsigned>(size * count));
  if (w < 0) {
    s->error = true;
    return 0;
  }
  return static_cast<size_t>(w) / size;
}

// Delivers any held byte first, then loops, because a text-mode Read can come up short. A return
// of 0, at end of file or after a Ctrl-Z, sets eof. The result rounds down: with size 4, count 2
// and 6 bytes left, it returns 1 and the last 2 bytes still sit in the buffer.
size_t CDECL_ABI Fread(void* data, size_t size, size_t count, MsvcrtFile* f) {
  std::lock_guard<std::recursive_mutex> lock(g_ioMutex);
  FileState* s = StateOf(f);
  if (!s || size == 0 || count == 0) return 0;
  auto* out = static_cast<char*>(data);
  size_t want = size * count, got = 0;
  if (s->ungot >= 0) {
    out[got++] = static_cast<char>(s->ungot);
    s->ungot = -1;
  }
  while (got < want) {
    int r = Read(f->file, out + got, static_cast<unsigned>(want - got));
    if (r < 0) {
      s->error = true;
      break;
    }
    if (r == 0) {
      s->eof = true;
      break;
    }
    got += static_cast<size_t>(r);
  }
  return got / size;
}

// Reports the byte as unsigned: fputc(-1) writes 0xFF and returns 255, not EOF.
int CDECL_ABI Fputc(int c, MsvcrtFile* f) {
  char ch = static_cast<char>(c);
  return Fwrite(&ch, 1, 1, f) == 1 ? static_cast<unsigned char>(ch) : EOF;
}

int CDECL_ABI Fputs(const char* s, MsvcrtFile* f) {
  size_t n = std::strlen(s);
  // An empty string writes nothing and succeeds.
  return n == 0 || Fwrite(s, 1, n, f) == n ? 0 : EOF;
}

int CDECL_ABI Fgetc(MsvcrtFile* f) {
  unsigned char c;
  return Fread(&c, 1, 1, f) == 1 ? c : EOF;
}

// Reads at most n - 1 bytes and stops after a newline, which is kept. When nothing was read the
// buffer is left untouched and the result is null; with n = 1 that always happens.
char* CDECL_ABI Fgets(char* buffer, int n, MsvcrtFile* f) {
  if (n <= 0) return nullptr;
  int i = 0;
  while (i < n - 1) {
    int c = Fgetc(f);
    if (c == EOF) break;
    buffer[i++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (i == 0) return nullptr;
  buffer[i] = 0;
  return buffer;
}

int CDECL_ABI Fflush(MsvcrtFile* f) {
  // Writes go straight to the descriptor: there is nothing to flush.
  std::lock_guard<std::recursive_mutex> lock(g_ioMutex);
  // A null stream means all streams and succeeds.
  return f == nullptr || StateOf(f) ? 0 : EOF;
}

// Formats with the host's vasprintf into a heap buffer, then writes it in a single Fwrite. The
// result is -1 when formatting fails or the write comes up short.
int CDECL_ABI Vfprintf(MsvcrtFile* f, const char* format, va_list ap) {
  char* text = nullptr;
  int n = vasprintf(&text, format, ap);
  if (n < 0) return -1;
  size_t w = Fwrite(text, 1, static_cast<size_t>(n), f);
  std::free(text);
  return w == static_cast<size_t>(n) ? n : -1;
}

int CDECL_ABI Fprintf(MsvcrtFile* f, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = Vfprintf(f, format, ap);
  va_end(ap);
  return n;
}

// Clears eof and the held byte before moving. The offset is only 32 bits wide, and any text-mode
// read-ahead is accounted for by Seek.
int CDECL_ABI Fseek(MsvcrtFile* f, int32_t offset, int origin) {
  std::lock_guard<std::recursive_mutex> lock(g_ioMutex);
  FileState* s = StateOf(f);
  if (!s) return -1;
  s->eof = false;
  s->ungot = -1;
  return Seek(f->file, offset, origin) < 0 ? -1 : 0;
}

int32_t CDECL_ABI Ftell(MsvcrtFile* f) {
  std::lock_guard<std::recursive_mutex> lock(g_ioMutex);
  if (!StateOf(f)) return -1;
  // Cut to 32 bits, like Lseek.
  return static_cast<int32_t>(Seek(f->file, 0, SEEK_CUR));
}

int CDECL_ABI Feof(MsvcrtFile* f) {
  std::lock_guard<std::recursive_mutex> lock(g_ioMutex);
  FileState* s = StateOf(f);
  return s && s->eof ? 1 : 0;
}

int CDECL_ABI Ferror(MsvcrtFile* f) {
  std::lock_guard<std::recursive_mutex> lock(g_ioMutex);
  FileState* s = StateOf(f);
  return s && s->error ? 1 : 0;
}

int CDECL_ABI Fileno(MsvcrtFile* f) {
  std::lock_guard<std::recursive_mutex> lock(g_ioMutex);
  return StateOf(f) ? f->file : -1;
}

// No buffering exists, so any known FILE accepts whatever it asks for.
int CDECL_ABI Setvbuf(MsvcrtFile* f, char*, int, size_t) { return StateOf(f) ? 0 : -1; }

// The size of the descriptor's file in 64 bits, whatever its size (-1 with
// errno on failure).
int64_t CDECL_ABI Filelengthi64(int fd) {
  std::lock_guard<std::recursive_mutex> lock(g_ioMutex);
  Descriptor* d = FindDescriptor(fd);
  if (!d) {
    errno = EBADF;
    return -1;
  }
  struct stat64 st;
  if (fstat64(d->hostFd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

// Points at the same variable as the exported _fmode, so a write through either one changes
// OpenFile's default.
int* CDECL_ABI PFmode() { return &g_fmode; }
int g_commode = 0;
int* CDECL_ABI PCommode() { return &g_commode; }

// ---- memory, strings, numbers ----

void* CDECL_ABI Malloc(size_t n) { return std::malloc(n); }
void* CDECL_ABI Calloc(size_t a, size_t b) { return std::calloc(a, b); }
void* CDECL_ABI Realloc(void* p, size_t n) { return std::realloc(p, n); }
void CDECL_ABI Free(void* p) { std::free(p); }
void* CDECL_ABI AlignedMalloc(size_t n, size_t align) {
  // Only powers of two pass: an alignment of 24 fails with EINVAL.
  if (align == 0 || (align & (align - 1)) != 0) {
    errno = EINVAL;
    return nullptr;
  }
  void* p = nullptr;
  // Raised to the pointer size, since posix_memalign requires a multiple of it. A size of 0 asks
  // for 1 byte so that a real pointer comes back. The block is freed with free, as posix_memalign
  // blocks are.
  return posix_memalign(&p, align < sizeof(void*) ? sizeof(void*) : align, n ? n : 1) == 0 ? p : nullptr;
}
void CDECL_ABI AlignedFree(void* p) { std::free(p); }

void* CDECL_ABI Memchr(const void* p, int c, size_t n) { return const_cast<void*>(std::memchr(p, c, n)); }
int CDECL_ABI Memcmp(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n); }
void* CDECL_ABI Memcpy(void* d, const void* s, size_t n) { return std::memcpy(d, s, n); }
void* CDECL_ABI Memmove(void* d, const void* s, size_t n) { return std::memmove(d, s, n); }
void* CDECL_ABI Memset(void* d, int c, size_t n) { return std::memset(d, c, n); }
char* CDECL_ABI Strchr(const char* s, int c) { return const_cast<char*>(std::strchr(s, c)); }
char* CDECL_ABI Strrchr(const char* s, int c) { return const_cast<char*>(std::strrchr(s, c)); }
char* CDECL_ABI Strstr(const char* s, const char* t) { return const_cast<char*>(std::strstr(s, t)); }
int CDECL_ABI Strcmp(const char* a, const char* b) { return std::strcmp(a, b); }
int CDECL_ABI Strncmp(const char* a, const char* b, size_t n) { return std::strncmp(a, b, n); }
size_t CDECL_ABI Strlen(const char* s) { return std::strlen(s); }
char* CDECL_ABI Strcpy(char* d, const char* s) { return std::strcpy(d, s); }
char* CDECL_ABI Strncpy(char* d, const char* s, size_t n) { return std::strncpy(d, s, n); }
char* CDECL_ABI Strcat(char* d, const char* s) { return std::strcat(d, s); }
int CDECL_ABI Stricmp(const char* a, const char* b) { return strcasecmp(a, b); }
int CDECL_ABI Strnicmp(const char* a, const char* b, size_t n) { return strncasecmp(a, b, n); }
char* CDECL_ABI Strerror(int e) { return std::strerror(e); }
int CDECL_ABI Atoi(const char* s) { return std::atoi(s); }
// strtol's result is narrowed to msvcrt's 32-bit long.
int32_t CDECL_ABI Atol(const char* s) { return static_cast<int32_t>(std::strtol(s, nullptr, 10)); }
double CDECL_ABI Atof(const char* s) { return std::atof(s); }
// msvcrt's long is 32 bits, as glibc's is on i386.
int32_t CDECL_ABI Strtol(const char* s, char** end, int base) { return std::strtol(s, end, base); }
uint32_t CDECL_ABI Strtoul(const char* s, char** end, int base) { return std::strtoul(s, end, base); }
double CDECL_ABI Strtod(const char* s, char** end) { return std::strtod(s, end); }
// ASCII only, as in the "C" locale. Any other value, EOF included, comes back unchanged.
int CDECL_ABI Tolower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
int CDECL_ABI Toupper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
void CDECL_ABI Qsort(void* base, size_t n, size_t size, int(CDECL_ABI* cmp)(const void*, const void*)) {
  std::qsort(base, n, size, cmp);
}

// Windows' wide characters are 16 bits; glibc's wcs functions would read 32.
size_t CDECL_ABI Wcslen(const WCHAR* s) {
  // Counts 16-bit units, so a surrogate pair counts as 2.
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}
int CDECL_ABI Wcscmp(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) ++a, ++b;
  // Returns -1, 0 or 1 rather than the difference between the units.
  return *a < *b ? -1 : *a > *b ? 1 : 0;
}
int CDECL_ABI Wcsncmp(const WCHAR* a, const WCHAR* b, size_t n) {
  // Stops at the first difference, at a terminator both strings share, or after n units.
  for (; n; --n, ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (!*a) break;
  }
  return 0;
}
WCHAR* CDECL_ABI Wcscpy(WCHAR* d, const WCHAR* s) {
  WCHAR* r = d;
  while ((*d++ = *s++)) {
  }
  return r;
}
WCHAR* CDECL_ABI Wcsncpy(WCHAR* d, const WCHAR* s, size_t n) {
  size_t i = 0;
  // Pads with zeros up to n. When s has n or more units, d gets no terminator.
  for (; i < n && s[i]; ++i) d[i] = s[i];
  for (; i < n; ++i) d[i] = 0;
  return d;
}
WCHAR* CDECL_ABI Wcschr(const WCHAR* s, WCHAR c) {
  for (;; ++s) {
    // Looking for 0 finds the terminator itself.
    if (*s == c) return const_cast<WCHAR*>(s);
    if (!*s) return nullptr;
  }
}
WCHAR* CDECL_ABI Wcsrchr(const WCHAR* s, WCHAR c) {
  const WCHAR* found = nullptr;
  for (;; ++s) {
    // Keeps the last match. Looking for 0 returns the terminator.
    if (*s == c) found = s;
    if (!*s) return const_cast<WCHAR*>(found);
  }
}

double CDECL_ABI Floor(double x) { return std::floor(x); }
double CDECL_ABI Ceil(double x) { return std::ceil(x); }
double CDECL_ABI Sqrt(double x) { return std::sqrt(x); }
double CDECL_ABI Sin(double x) { return std::sin(x); }
double CDECL_ABI Cos(double x) { return std::cos(x); }
double CDECL_ABI Tan(double x) { return std::tan(x); }
double CDECL_ABI Atan(double x) { return std::atan(x); }
double CDECL_ABI Atan2(double y, double x) { return std::atan2(y, x); }
double CDECL_ABI Pow(double x, double y) { return std::pow(x, y); }
double CDECL_ABI Fabs(double x) { return std::fabs(x); }
double CDECL_ABI Fmod(double x, double y) { return std::fmod(x, y); }
double CDECL_ABI Exp(double x) { return std::exp(x); }
double CDECL_ABI Log(double x) { return std::log(x); }
double CDECL_ABI Log10(double x) { return std::log10(x); }

// ---- process and runtime ----

int* CDECL_ABI Errno() { return &errno; }

[[noreturn]] void CDECL_ABI Abort() {
  std::fprintf(stderr, "dllhost: the DLL called abort()\n");
  // Flushes the host's streams first, so output written before the crash is not lost.
  std::fflush(nullptr);
  std::abort();
}

[[noreturn]] void CDECL_ABI AmsgExit(int code) {
  std::fprintf(stderr, "dllhost: the DLL's runtime stopped: _amsg_exit(%d)\n", code);
  std::fflush(nullptr);
  // _exit skips atexit handlers and static destructors; the exit status is 255.
  _exit(255);
}

[[noreturn]] void CDECL_ABI Assert(const char* message, const char* file, unsigned line) {
  std::fprintf(stderr, "dllhost: assertion failed in the DLL: %s, %s:%u\n", message, file, line);
  std::fflush(nullptr);
  std::abort();
}

// The host raises no signal into the program: a handler is kept nowhere and
// the previous one is always the default (SIG_DFL).
using SignalFn = void(CDECL_ABI*)(int);
// nullptr is SIG_DFL's value.
SignalFn CDECL_ABI Signal(int, SignalFn) { return nullptr; }

// The math error hook of the runtime: the host's math never calls it.
void CDECL_ABI SetUserMathErr(void*) {}

using InitFn = void(CDECL_ABI*)();
// Calls each non-null entry in [begin, end) in order; null entries are skipped.
void CDECL_ABI Initterm(InitFn* begin, InitFn* end) {
  for (InitFn* p = begin; p < end; ++p)
    if (*p) (*p)();
}

// msvcrt's internal locks by number.
std::recursive_mutex g_locks[64];
// n & 63 folds any number onto the 64 mutexes, so lock 65 shares mutex 1 with lock 1. The mutexes
// are recursive, so the same thread can nest them.
void CDECL_ABI Lock(int n) { g_locks[n & 63].lock(); }
void CDECL_ABI Unlock(int n) { g_locks[n & 63].unlock(); }

// Only the "C" locale exists here.
char* CDECL_ABI Setlocale(int category, const char* name) {
  static char c[] = "C";
  // A null name is a query. "" and "C" both answer "C"; any other name fails with nullptr and
  // changes nothing.
  if (!name || std::strcmp(name, "C") == 0 || name[0] == 0) return c;
  return nullptr;
}

struct MsvcrtLconv {
  char* decimalPoint;
  char* thousandsSep;
  char* grouping;
  char* intCurrSymbol;
  char* currencySymbol;
  char* monDecimalPoint;
  char* monThousandsSep;
  char* monGrouping;
  char* positiveSign;
  char* negativeSign;
  char intFracDigits, fracDigits, pCsPrecedes, pSepBySpace, nCsPrecedes, nSepBySpace, pSignPosn, nSignPosn;
};

MsvcrtLconv* CDECL_ABI Localeconv() {
  static char dot[] = ".", empty[] = "";
  // "." is the decimal point, every other string is empty, and each char member is 127, which is
  // CHAR_MAX and means "not available" in the C locale.
  static MsvcrtLconv l{dot,   empty, empty, empty, empty, empty, empty, empty, empty, empty,
                       127, 127, 127, 127, 127, 127, 127, 127};
  return &l;
}

char* CDECL_ABI Getenv(const char*) { return nullptr; }  // the game's environment is not the host's
int32_t CDECL_ABI Time32(int32_t* t) {
  // Truncated to 32 bits, as _time32 returns.
  int32_t v = static_cast<int32_t>(std::time(nullptr));
  if (t) *t = v;
  return v;
}
int64_t CDECL_ABI Time64(int64_t* t) {
  int64_t v = static_cast<int64_t>(std::time(nullptr));
  if (t) *t = v;
  return v;
}

// Makes an msvcrt.dll export entry from a name and the address of the host function.
#define CRT(name, fn) {"msvcrt.dll", name, reinterpret_cast<const void*>(&fn)}
// The data exports hand out the addresses of host objects, so the DLL reads and writes the same
// _iob, __mb_cur_max and _fmode as this file. putc and getc share Fputc and Fgetc, and time and
// _time32 share Time32.
ExportList kExports{
    {"msvcrt.dll", "_iob", g_iob},
    {"msvcrt.dll", "__mb_cur_max", &g_mbCurMax},
    {"msvcrt.dll", "_fmode", &g_fmode},
    CRT("_open", Open), CRT("_wopen", Wopen), CRT("_read", Read), CRT("_write", Write), CRT("_close", Close),
    CRT("_lseek", Lseek), CRT("_lseeki64", Lseeki64),
    CRT("fopen", Fopen), CRT("_wfopen", Wfopen), CRT("fclose", Fclose), CRT("fwrite", Fwrite), CRT("fread", Fread),
    CRT("fputc", Fputc), CRT("putc", Fputc), CRT("fputs", Fputs), CRT("fgetc", Fgetc), CRT("getc", Fgetc),
    CRT("fgets", Fgets), CRT("fflush", Fflush), CRT("vfprintf", Vfprintf), CRT("fprintf", Fprintf),
    CRT("fseek", Fseek), CRT("ftell", Ftell), CRT("feof", Feof), CRT("ferror", Ferror), CRT("_fileno", Fileno),
    CRT("setvbuf", Setvbuf), CRT("_filelengthi64", Filelengthi64), CRT("__p__fmode", PFmode),
    CRT("__p__commode", PCommode), CRT("signal", Signal),
    CRT("malloc", Malloc), CRT("calloc", Calloc), CRT("realloc", Realloc), CRT("free", Free),
    CRT("_aligned_malloc", AlignedMalloc), CRT("_aligned_free", AlignedFree),
    CRT("memchr", Memchr), CRT("memcmp", Memcmp), CRT("memcpy", Memcpy), CRT("memmove", Memmove),
    CRT("memset", Memset), CRT("strchr", Strchr), CRT("strrchr", Strrchr), CRT("strstr", Strstr),
    CRT("strcmp", Strcmp), CRT("strncmp", Strncmp), CRT("strlen", Strlen), CRT("strcpy", Strcpy),
    CRT("strncpy", Strncpy), CRT("strcat", Strcat), CRT("_stricmp", Stricmp), CRT("_strnicmp", Strnicmp),
    CRT("strerror", Strerror), CRT("atoi", Atoi), CRT("atol", Atol), CRT("atof", Atof), CRT("strtol", Strtol),
    CRT("strtoul", Strtoul), CRT("strtod", Strtod), CRT("tolower", Tolower), CRT("toupper", Toupper),
    CRT("qsort", Qsort),
    CRT("wcslen", Wcslen), CRT("wcscmp", Wcscmp), CRT("wcsncmp", Wcsncmp), CRT("wcscpy", Wcscpy),
    CRT("wcsncpy", Wcsncpy), CRT("wcschr", Wcschr), CRT("wcsrchr", Wcsrchr),
    CRT("floor", Floor), CRT("ceil", Ceil), CRT("sqrt", Sqrt), CRT("sin", Sin), CRT("cos", Cos), CRT("tan", Tan),
    CRT("atan", Atan), CRT("atan2", Atan2), CRT("pow", Pow), CRT("fabs", Fabs), CRT("fmod", Fmod), CRT("exp", Exp),
    CRT("log", Log), CRT("log10", Log10),
    CRT("_assert", Assert), CRT("__setusermatherr", SetUserMathErr),
    CRT("_errno", Errno), CRT("abort", Abort), CRT("_amsg_exit", AmsgExit), CRT("_initterm", Initterm),
    CRT("_lock", Lock), CRT("_unlock", Unlock), CRT("setlocale", Setlocale), CRT("localeconv", Localeconv),
    CRT("getenv", Getenv), CRT("time", Time32), CRT("_time32", Time32), CRT("_time64", Time64),
};
#undef CRT

}  // namespace
}  // namespace dllhost
