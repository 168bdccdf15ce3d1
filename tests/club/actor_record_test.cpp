// The actor record: its construction defaults, and a path that a copy
// duplicates exactly and a move hands over.
#include <gtest/gtest.h>

#include <utility>

#include "club/records.h"

namespace {

using club::ActorPath;
using club::ActorRecord;
using club::Vec3;

// Three distinct points, so a copy or move that dropped, reordered or shared any of them shows up
// when compared against a fresh call of this function.
ActorPath ThreePoints() { return ActorPath{{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, {7.0f, 8.0f, 9.0f}}; }

// The size check is an ASSERT, so a length mismatch ends the helper before the loop can index past
// the shorter path. Each coordinate is then compared exactly, since a copy or move must not change
// the stored floats.
void ExpectSamePoints(const ActorPath& got, const ActorPath& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].x, want[i].x);
    EXPECT_EQ(got[i].y, want[i].y);
    EXPECT_EQ(got[i].z, want[i].z);
  }
}

// Pins the default of every field, including the nested step and variation members. Changing any
// initialiser of the record breaks this test. Handle, currentAnim and groupId start at -1, and
// health starts at 100.
TEST(ActorRecord, ConstructionDefaults) {
  const ActorRecord r;
  EXPECT_EQ(r.model, 0);
  EXPECT_EQ(r.danceAnim, 0);
  EXPECT_EQ(r.handle, -1);
  EXPECT_EQ(r.ped, nullptr);
  EXPECT_EQ(r.killedAt, 0u);
  EXPECT_EQ(r.removed, 0);
  EXPECT_EQ(r.health, 100.0f);
  EXPECT_EQ(r.present, 1);
  EXPECT_EQ(r.currentAnim, -1);
  EXPECT_EQ(r.groupId, -1);
  EXPECT_EQ(r.state, club::kActorAtSpot);
  EXPECT_EQ(r.specialModel, nullptr);
  EXPECT_TRUE(r.path.empty());
  EXPECT_EQ(r.pathIndex, 0);
  EXPECT_EQ(r.step.start, 0u);
  EXPECT_EQ(r.step.moveMs, 0u);
  EXPECT_EQ(r.step.pauseMs, 0u);
  EXPECT_EQ(r.step.kind, club::ChoreographyKind::Still);
  EXPECT_EQ(r.step.anim, 3);
  EXPECT_EQ(r.step.speed, 1.0f);
  EXPECT_EQ(r.step.phase, 0.0f);
  EXPECT_EQ(r.step.turnRate, 1.5f);
  EXPECT_EQ(r.variation.anim, 3);
  EXPECT_EQ(r.variation.durationMs, 3000u);
  EXPECT_EQ(r.variation.speed, 1.0f);
  EXPECT_EQ(r.variation.phase, 0.0f);
}

TEST(ActorRecord, CopyDuplicatesThePathExactly) {
  ActorRecord source;
  source.model = 55;
  source.handle = 0x305;
  source.path = ThreePoints();
  source.pathIndex = 2;

  const ActorRecord constructed(source);
  ExpectSamePoints(constructed.path, source.path);
  // A different data pointer shows the copy owns a buffer of its own rather than sharing the
  // source's.
  EXPECT_NE(constructed.path.data(), source.path.data());
  // A capacity of exactly 3 shows the copy reserves room for the three points and no more.
  EXPECT_EQ(constructed.path.capacity(), 3u);
  EXPECT_EQ(constructed.model, 55);
  EXPECT_EQ(constructed.handle, 0x305);
  EXPECT_EQ(constructed.pathIndex, 2);

  // Assigning onto a record with a longer path gives up its spare room too.
  ActorRecord assigned;
  assigned.path.assign(40, Vec3{});
  // The target held 40 points, yet afterwards its capacity is 3. So assignment does not keep the
  // larger buffer it already had.
  assigned = source;
  ExpectSamePoints(assigned.path, source.path);
  EXPECT_NE(assigned.path.data(), source.path.data());
  EXPECT_EQ(assigned.path.capacity(), 3u);

  // The copies are independent of the source.
  source.path[0].x = 99.0f;
  EXPECT_EQ(assigned.path[0].x, 1.0f);

  ActorRecord& alias = assigned;
  // Assigning a record to itself through a reference must leave its three points in place.
  assigned = alias;
  EXPECT_EQ(assigned.path.size(), 3u);
}

TEST(ActorRecord, AssignActorRecordHandsThePathOver) {
  ActorRecord source;
  source.model = 9;
  source.killedAt = 1234;
  source.removed = 1;
  source.path = ThreePoints();
  // The buffer's address is kept so the check below can prove the move hands the allocation over
  // rather than copying the points.
  const Vec3* storage = source.path.data();

  ActorRecord target;
  target.path.assign(5, Vec3{});
  // The target's own five-point path is dropped; the pointer check that follows shows the storage
  // now belongs to the target.
  club::AssignActorRecord(target, std::move(source));
  EXPECT_EQ(target.path.data(), storage);
  ExpectSamePoints(target.path, ThreePoints());
  EXPECT_EQ(target.model, 9);
  EXPECT_EQ(target.killedAt, 1234u);
  EXPECT_EQ(target.removed, 1);
  // The moved-from record keeps no points and, going by its zero capacity, no storage either.
  EXPECT_TRUE(source.path.empty());
  EXPECT_EQ(source.path.capacity(), 0u);

  // The city resets an entry by assigning a fresh record.
  club::AssignActorRecord(target, ActorRecord{});
  EXPECT_EQ(target.model, 0);
  EXPECT_EQ(target.handle, -1);
  EXPECT_EQ(target.killedAt, 0u);
  EXPECT_EQ(target.removed, 0);
  EXPECT_TRUE(target.path.empty());
}

TEST(ActorRecord, AssigningARecordToItselfKeepsItsPath) {
  ActorRecord record;
  record.model = 42;
  record.path = ThreePoints();
  const Vec3* storage = record.path.data();
  // Moving a record onto itself must keep both its buffer and its other fields.
  club::AssignActorRecord(record, std::move(record));
  EXPECT_EQ(record.path.data(), storage);
  ExpectSamePoints(record.path, ThreePoints());
  EXPECT_EQ(record.model, 42);
}

}  // namespace
