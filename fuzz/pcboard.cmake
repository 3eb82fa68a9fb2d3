# The PCBoard record fuzzers (libFuzzer, clang), one per record. The record code
# is compiled into each target so that it carries the fuzzer's instrumentation;
# the rest comes from the door's libraries.
foreach(record IN ITEMS pcboard_sys users_record users_sys)
  string(TOUPPER ${record} upper)
  add_executable(${record}_fuzz
    ${CMAKE_SOURCE_DIR}/fuzz/pcboard_fuzz.cpp
    ${CMAKE_SOURCE_DIR}/dropfiles/pcboard_records.cpp
    ${CMAKE_SOURCE_DIR}/dropfiles/drop_rules.cpp)
  target_compile_definitions(${record}_fuzz PRIVATE FUZZ_${upper}=1)
  target_compile_options(${record}_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${record}_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${record}_fuzz PRIVATE dvquest_core)
endforeach()
