# Sanitizer builds (ORVANE_SANITIZE) and the fuzz build (ORVANE_FUZZ). Each lives in a build
# folder of its own; the suppressions for the libraries we link are in tests/sanitizers/.
if(ORVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORVANE_FUZZ needs clang: -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
  endif()
  if(ORVANE_SANITIZE)
    message(FATAL_ERROR "ORVANE_FUZZ brings its own sanitizers (address,undefined)")
  endif()
  set(ORVANE_BUILD_TESTS OFF)
  # Every library is instrumented for coverage; only the fuzz targets link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer
                      # clang cannot use g++'s std::expected yet; the shim stands in for it.
                      "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${PROJECT_SOURCE_DIR}/fuzz/std_expected_shim.h>")
  add_link_options(-fsanitize=address,undefined)
elseif(ORVANE_SANITIZE)
  if(NOT ORVANE_SANITIZE MATCHES "^(address|undefined|address,undefined|undefined,address|thread)$")
    message(FATAL_ERROR "ORVANE_SANITIZE must be address,undefined or thread")
  endif()
  add_compile_options(-fsanitize=${ORVANE_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${ORVANE_SANITIZE})
  if(ORVANE_SANITIZE MATCHES "undefined")
    # Undefined behaviour fails the test instead of scrolling past.
    add_compile_options(-fno-sanitize-recover=undefined)
    # Our copies of the standard library's inline functions stay our own. Exported, they
    # would also serve the libraries we link (WebKit calls shared_ptr's release through its
    # PLT), and the vptr check compiled into them would then judge WebKit's objects, which
    # carry no type information, as broken.
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fvisibility-inlines-hidden>)
  endif()
endif()
