# The telnet decoder under libFuzzer (clang): build with -DDVQUEST_FUZZ=ON and run
# build/fuzz/telnet_fuzz. The decoder is compiled in directly, instrumented.
add_executable(telnet_fuzz ${CMAKE_SOURCE_DIR}/fuzz/telnet_fuzz.cpp
                           ${CMAKE_SOURCE_DIR}/serial/telnet_codec.cpp)
target_include_directories(telnet_fuzz PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(telnet_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(telnet_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(telnet_fuzz PRIVATE PkgConfig::TELNET)
