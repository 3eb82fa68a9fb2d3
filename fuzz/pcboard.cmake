# The PCBoard record fuzzers (libFuzzer, clang). They compile the few sources
# they need themselves, so that all of them carry the fuzzer's instrumentation.
foreach(record IN ITEMS pcboard_sys users_record users_sys)
  string(TOUPPER ${record} upper)
  add_executable(${record}_fuzz
    ${CMAKE_SOURCE_DIR}/fuzz/pcboard_fuzz.cpp
    ${CMAKE_SOURCE_DIR}/dropfiles/pcboard_records.cpp
    ${CMAKE_SOURCE_DIR}/dropfiles/caller_record.cpp
    ${CMAKE_SOURCE_DIR}/door/door_state.cpp
    ${CMAKE_SOURCE_DIR}/platform/errors.cpp)
  target_include_directories(${record}_fuzz PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${record}_fuzz PRIVATE FUZZ_${upper}=1)
  target_compile_options(${record}_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${record}_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
endforeach()
