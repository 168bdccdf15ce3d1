# Extra link libraries of benchmarks that compare against an outside library.
target_link_libraries(bench_hmac PRIVATE ssl crypto)

if(TARGET bench_osc_parse)
  target_link_libraries(bench_osc_parse PRIVATE oscpack lo)
  # The sanitizer runtime replaces malloc, memchr and memcmp for the whole
  # program, which would bend the ratio against the libraries compared here.
  # This benchmark and its own copy of the parser are built and linked
  # without it; its objects stand in for the plug-in library's, which is
  # then never pulled in.
  add_library(ql_osc_parse_plain OBJECT ${CMAKE_SOURCE_DIR}/beat/osc_parser.cpp)
  target_include_directories(ql_osc_parse_plain PRIVATE ${CMAKE_SOURCE_DIR})
  set_property(TARGET ql_osc_parse_plain PROPERTY COMPILE_OPTIONS "")
  set_property(TARGET bench_osc_parse PROPERTY COMPILE_OPTIONS "")
  set_property(TARGET bench_osc_parse PROPERTY LINK_OPTIONS "")
  target_sources(bench_osc_parse PRIVATE $<TARGET_OBJECTS:ql_osc_parse_plain>)
endif()
