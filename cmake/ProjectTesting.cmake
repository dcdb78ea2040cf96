# GoogleTest and the helper that declares one test program.
#
# Natively GoogleTest comes from Debian's libgtest-dev. For MinGW it is built
# from the sources Debian's googletest package installs under /usr/src.
include(GoogleTest)

if(CMAKE_CROSSCOMPILING)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)
  add_library(project_gtest INTERFACE)
  target_link_libraries(project_gtest INTERFACE gtest gtest_main)
else()
  find_package(GTest REQUIRED)
  add_library(project_gtest INTERFACE)
  target_link_libraries(project_gtest INTERFACE GTest::gtest GTest::gtest_main)
endif()

# add_project_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [PROPERTIES prop value ...])
#
# Natively every test case becomes one CTest test. Under Wine one process per
# test program, because starting a Wine process costs far more than a test.
# Test programs run with a fresh scratch folder as their current folder.
#
# Each property takes one value. The words arrive flattened and are read in
# pairs, so a list value ("demo;awkward_demos") would shift the rest: under
# Wine set_tests_properties refuses it, natively the tests would lose their
# ENVIRONMENT and all be skipped. Such a call stops the configuration.
function(add_project_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  set(key TRUE)
  foreach(word IN LISTS T_PROPERTIES)
    if(key AND NOT word MATCHES "^[A-Z][A-Z_]*$" OR NOT key AND word MATCHES "^[A-Z][A-Z_]*$")
      message(FATAL_ERROR "add_project_test(${name}): PROPERTIES must be pairs of a property and one value: ${T_PROPERTIES}")
    endif()
    if(key)
      set(key FALSE)
    else()
      set(key TRUE)
    endif()
  endforeach()
  if(NOT key)
    message(FATAL_ERROR "add_project_test(${name}): PROPERTIES must be pairs of a property and one value: ${T_PROPERTIES}")
  endif()

  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} project_gtest)
  project_warnings(${name})
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
    if(T_PROPERTIES)
      set_tests_properties(${name} PROPERTIES ${T_PROPERTIES})
    endif()
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "WINEDEBUG=-all")
  elseif(T_PROPERTIES)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${T_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
