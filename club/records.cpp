#include "club/records.h"

namespace club {

ActorPath::ActorPath(const ActorPath& other) : std::vector<Vec3>() {
  reserve(other.size());
  insert(end(), other.begin(), other.end());
}

ActorPath& ActorPath::operator=(const ActorPath& other) {
  if (this != &other) {
    // A fresh exact copy, not the vector's own assignment, which would keep
    // this path's larger capacity.
    ActorPath copy(other);
    swap(copy);
  }
  return *this;
}

ActorPath& ActorPath::operator=(ActorPath&& other) noexcept {
  // The vector's own move from itself would drop the points.
  if (this != &other) {
    std::vector<Vec3> taken(std::move(static_cast<std::vector<Vec3>&>(other)));
    swap(taken);
  }
  return *this;
}

void AssignActorRecord(ActorRecord& target, ActorRecord&& source) { target = std::move(source); }

}  // namespace club
