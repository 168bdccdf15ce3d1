# The taxi bridge is the far end of a session: it runs on the tests' bridge.
set_target_properties(${n} PROPERTIES OUTPUT_NAME quorlatine-taxi-bridge)
target_link_libraries(${n} PRIVATE ql_test_support)
