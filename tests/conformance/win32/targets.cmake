# The Windows side of the platform conformance suite, built for x86-64 from
# the root CMakeLists.txt with cmake/mingw-x86_64.cmake and -DQL_CONFORMANCE=ON
# (tests/conformance/run_wine.sh does both) and run under Wine:
#   QuorlatineConformance.exe      the cases of tests/conformance/ over platform/win32
#   QuorlatineConformanceEcho.exe  the child program of the process cases
#   QuorlatineCheck64.exe          the offline checker from the deliverable's sources
# The 32-bit deliverables cannot run on these machines; this build compiles the
# same folder libraries (those the cases use) for the 64-bit Windows that Wine
# runs here.
set(QL_CONFORMANCE_DIR ${CMAKE_SOURCE_DIR}/tests/conformance)
set(QL_WIN_LINK -static -static-libgcc -static-libstdc++)

# Every case file of the suite; files ending in _host.cpp are the host's world.
file(GLOB QL_CASES CONFIGURE_DEPENDS ${QL_CONFORMANCE_DIR}/*.cpp)
list(FILTER QL_CASES EXCLUDE REGEX "_host\\.cpp$")
add_executable(QuorlatineConformance ${QL_CASES} ${QL_CONFORMANCE_DIR}/win32/runner.cpp
                                     ${QL_CONFORMANCE_DIR}/win32/world_win32.cpp)
target_compile_options(QuorlatineConformance PRIVATE ${QL_WARNINGS})
# Below 4 GB and at its preferred base, so that the 32-bit addresses the
# crash diagnostics print name this image as they would in the game.
target_link_options(QuorlatineConformance PRIVATE ${QL_WIN_LINK} -Wl,--subsystem,console
                    -Wl,--image-base,0x10000000 -Wl,--disable-dynamicbase -Wl,--disable-high-entropy-va)
# Only the libraries the cases use: run_wine.sh builds these targets alone, so
# the folders no case reaches are not compiled a third time.
target_link_libraries(QuorlatineConformance PRIVATE ql_beat ql_core ql_platform)

add_executable(QuorlatineConformanceEcho ${QL_CONFORMANCE_DIR}/win32/echo_main.cpp)
target_compile_options(QuorlatineConformanceEcho PRIVATE ${QL_WARNINGS})
target_link_libraries(QuorlatineConformanceEcho PRIVATE ql_platform)
target_link_options(QuorlatineConformanceEcho PRIVATE ${QL_WIN_LINK} -municode -Wl,--subsystem,console)

# The checker, from exactly the libraries and options of QuorlatineCheck.exe.
add_executable(QuorlatineCheck64 ${CMAKE_SOURCE_DIR}/checker/main.cpp)
target_compile_options(QuorlatineCheck64 PRIVATE ${QL_WARNINGS})
target_link_libraries(QuorlatineCheck64 PRIVATE ql_checker ql_platform)
target_link_options(QuorlatineCheck64 PRIVATE ${QL_WIN_LINK} -municode -Wl,--subsystem,console)
