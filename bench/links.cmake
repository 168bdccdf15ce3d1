# Extra link libraries of benchmarks that compare against an outside library.
target_link_libraries(bench_hmac PRIVATE ssl crypto)
target_link_libraries(bench_osc_parse PRIVATE oscpack lo)
