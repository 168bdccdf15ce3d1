#pragma once
// What a configuration load means for the bounce.
namespace bounce {

// Changed switches take effect at once: the plant catalog is rebuilt on its
// next use and the building groups are scanned again.
void OnConfigReloaded();

}  // namespace bounce
