/*
 * Fills buffers with bytes from getrandom, unless a host control makes every fill fail or hand out
 * a counting sequence instead.
 */
#include <sys/random.h>

#include <atomic>
#include <cerrno>

#include "platform/host/random_host.h"
#include "platform/random.h"

namespace platform {
namespace {
std::atomic<bool> g_failRandom{false};
std::atomic<bool> g_counting{false};
std::atomic<uint8_t> g_next{0};
}  // namespace

bool FillSystemRandom(uint8_t* out, size_t length) {
  if (g_failRandom.load()) return false;
  if (g_counting.load()) {
    for (size_t i = 0; i < length; ++i) out[i] = g_next.fetch_add(1);
    return true;
  }
  size_t done = 0;
  // getrandom may return fewer bytes than asked, so the loop resumes at out + done; EINTR retries,
  // and any other error fails the whole fill.
  while (done < length) {
    ssize_t n = ::getrandom(out + done, length - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

namespace host {
void FailSystemRandom(bool on) { g_failRandom.store(on); }
void CountSystemRandom(bool on, uint8_t first) {
  // The start is stored before counting turns on, so a fill that sees counting on begins at first.
  g_next.store(first);
  g_counting.store(on);
}
}  // namespace host

}  // namespace platform
