# Sanitized builds: the programs, their libraries and the tests all carry the
# same instrumentation, so a child process run by a test reports like the test.
option(SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(BUILD_FUZZERS "Build the libFuzzer targets in fuzz/ (needs clang)" OFF)

if(SANITIZE OR BUILD_FUZZERS)
  set(SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_compile_options(${SANITIZER_FLAGS})
  add_link_options(${SANITIZER_FLAGS})
endif()

if(BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "BUILD_FUZZERS needs clang++ (libFuzzer)")
  endif()
  # Coverage feedback for the libraries; only the fuzz targets link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
