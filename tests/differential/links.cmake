# The DLL host side builds the 32-bit host in build/dllhost as the dllhost
# test does: never both at once.
set_tests_properties(differential PROPERTIES DEPENDS dllhost RESOURCE_LOCK dllhost_build TIMEOUT 900)
