# The DLL host side builds the 32-bit host in build/dllhost as the dllhost
# test does: never both at once.
# The time-out only catches a hang. The scenarios took 4 minutes on two quiet
# cores and 9 on two busy ones, and a slower machine takes longer still.
set_tests_properties(differential PROPERTIES DEPENDS dllhost RESOURCE_LOCK dllhost_build TIMEOUT 2700)
