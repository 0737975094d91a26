# orvane_test(NAME name LABEL unit|shell|e2e SOURCES ... LIBS ... [TIMEOUT s] [RESOURCE_LOCK name])
# Registers a GoogleTest executable with ctest. Every case runs in a fresh process
# (gtest_discover_tests makes one ctest test per case); RESOURCE_LOCK serialises tests that
# need a fixed port.
function(orvane_test)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${T_NAME} PRIVATE
    ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORVANE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # The time-out goes to the test too, which prints its threads' stacks shortly before it.
  set(props LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} ENVIRONMENT ORVANE_TEST_TIMEOUT=${T_TIMEOUT})
  if(T_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
  set_property(GLOBAL APPEND PROPERTY ORVANE_TEST_TARGETS_${T_LABEL} ${T_NAME})
endfunction()

# orvane_library(name [DEPS ...] [PRIVATE_DEPS ...] [PLATFORM_DIR dir] [SUBDIRS dir...])
# A static library of every .cpp in the calling folder (and in PLATFORM_DIR, the one
# implementation folder of this platform, and in each of SUBDIRS, folders of the same library
# grouped by what they do). Headers are included as "base/url.h",
# "terminal/startup/bootstrap.h" etc.
# DEPS are the libraries whose headers the folder's own headers include: its users get them
# too. PRIVATE_DEPS are seen by the folder's .cpp files only; their include paths reach no
# user, so a header of theirs included elsewhere does not compile.
function(orvane_library name)
  cmake_parse_arguments(L "" "PLATFORM_DIR" "DEPS;PRIVATE_DEPS;SUBDIRS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(dir ${L_PLATFORM_DIR} ${L_SUBDIRS})
    file(GLOB dir_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND srcs ${dir_srcs})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${L_DEPS} PRIVATE ${L_PRIVATE_DEPS})
  else()
    if(L_PRIVATE_DEPS)
      message(FATAL_ERROR "${name} has no .cpp files, so nothing can use PRIVATE_DEPS")
    endif()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${L_DEPS})
  endif()
endfunction()

# orvane_drop_link_option(target option)
# Removes one flag that an imported pkg-config target hands to everything linking it.
# WebKitGTK's chain brings gmodule's -Wl,--export-dynamic, which would put every symbol of
# the program into its dynamic symbol table; nothing here looks our own symbols up by name.
function(orvane_drop_link_option target option)
  get_target_property(options ${target} INTERFACE_LINK_OPTIONS)
  if(options)
    list(REMOVE_ITEM options ${option})
    set_property(TARGET ${target} PROPERTY INTERFACE_LINK_OPTIONS "${options}")
  endif()
endfunction()
