#pragma once
// What verification found about the running executable.
struct MenuBinding;
struct ExecutableProfile;

// The menu binding of the running build, null when it did not verify.
extern const MenuBinding* ActiveMenuBinding;
// The profile that matched, null before verification or after a refusal.
extern const ExecutableProfile* ActiveProfile;
