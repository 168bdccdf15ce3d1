// The region VirtualQuery reports over the host's page table: a run of
// pages in the same state, from the queried page to the first page that
// differs, after every kind of change to the table (the ends of runs are
// remembered between changes, so each change must show at once).
#include <sys/mman.h>

#include <cstdint>

#include "address_space.h"
#include "harness.h"
#include "win32.h"

using namespace dllhost;
using namespace win;

DLLHOST_TEST(RegionSizeFollowsEveryChangeOfThePageTable) {
  constexpr uint32_t kPages = 64;
  void* m = mmap(nullptr, kPages * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  REQUIRE(m != MAP_FAILED);
  const auto base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m));
  DeclareRegion(base, kPages * kPage, kMemCommit, kPageReadWrite, base, kPageReadWrite, kMemPrivate);
  auto pagesFrom = [&](uint32_t page) {
    MemoryBasicInformation info{};
    REQUIRE(QueryRegion(base + page * kPage + 12, info));
    CHECK_EQ(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.baseAddress)), base + page * kPage);
    return static_cast<uint32_t>(info.regionSize / kPage);
  };
  CHECK_EQ(pagesFrom(0), kPages);
  CHECK_EQ(pagesFrom(10), kPages - 10);
  // A protection change in the middle splits the run.
  uint32_t old = 0, error = 0;
  REQUIRE(ChangeProtection(base + 40 * kPage, 1, kPageReadOnly, old, error));
  CHECK_EQ(pagesFrom(0), 40u);
  CHECK_EQ(pagesFrom(10), 30u);
  CHECK_EQ(pagesFrom(40), 1u);
  CHECK_EQ(pagesFrom(41), kPages - 41);
  // Changed back, the run is whole again.
  REQUIRE(ChangeProtection(base + 40 * kPage, 1, kPageReadWrite, old, error));
  CHECK_EQ(pagesFrom(10), kPages - 10);
  // A declaration over part of it, then that part forgotten: the declared
  // run ends where the forgotten pages begin.
  DeclareRegion(base + 20 * kPage, 4 * kPage, kMemCommit, kPageReadOnly, base, kPageReadWrite, kMemPrivate);
  CHECK_EQ(pagesFrom(0), 20u);
  CHECK_EQ(pagesFrom(20), 4u);
  ForgetRegion(base + 20 * kPage, 4 * kPage);
  CHECK_EQ(pagesFrom(0), 20u);
  CHECK_EQ(pagesFrom(24), kPages - 24);
}
