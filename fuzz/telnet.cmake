# The telnet decoder under libFuzzer (clang), seeds in corpus/telnet. The decoder
# is compiled into the target so that it carries the instrumentation; it needs
# nothing else of the door but libtelnet.
add_executable(telnet_fuzz ${CMAKE_SOURCE_DIR}/fuzz/telnet_fuzz.cpp
                           ${CMAKE_SOURCE_DIR}/serial/telnet_codec.cpp)
target_include_directories(telnet_fuzz PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(telnet_fuzz PRIVATE -fsanitize=fuzzer,address,undefined
                       -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
target_link_options(telnet_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(telnet_fuzz PRIVATE PkgConfig::TELNET)
