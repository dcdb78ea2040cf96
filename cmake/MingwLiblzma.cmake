# liblzma for the MinGW build, compiled from Debian's xz-utils source package.
#
# The source is fetched once with `apt-get source` (deb-src entries are
# enabled by scripts/setup.sh) into the build tree's _deps folder and built
# as a static library with xz's own CMake project. Both steps are skipped
# when their results are already there. Defines the target project_liblzma.
include(ExternalProject)

set(XZ_DEPS_DIR ${CMAKE_BINARY_DIR}/_deps/xz-utils)
set(XZ_SOURCE_STAMP ${XZ_DEPS_DIR}/source-dir.txt)

if(NOT EXISTS ${XZ_SOURCE_STAMP})
  file(REMOVE_RECURSE ${XZ_DEPS_DIR}/src)
  file(MAKE_DIRECTORY ${XZ_DEPS_DIR}/src)
  message(STATUS "Fetching Debian's xz-utils source package")
  execute_process(COMMAND apt-get source --only-source xz-utils
    WORKING_DIRECTORY ${XZ_DEPS_DIR}/src
    RESULT_VARIABLE xz_fetch_result
    OUTPUT_QUIET ERROR_VARIABLE xz_fetch_errors)
  file(GLOB xz_source_dirs LIST_DIRECTORIES true ${XZ_DEPS_DIR}/src/xz-utils-*)
  list(FILTER xz_source_dirs EXCLUDE REGEX "\\.(tar|dsc)")
  if(NOT xz_fetch_result EQUAL 0 OR NOT xz_source_dirs)
    message(FATAL_ERROR "apt-get source xz-utils failed (run scripts/setup.sh first):\n${xz_fetch_errors}")
  endif()
  list(GET xz_source_dirs 0 xz_source_dir)
  file(WRITE ${XZ_SOURCE_STAMP} ${xz_source_dir})
endif()
file(READ ${XZ_SOURCE_STAMP} XZ_SOURCE_DIR)

set(XZ_BINARY_DIR ${XZ_DEPS_DIR}/build)
set(XZ_LIBRARY ${XZ_BINARY_DIR}/liblzma.a)
ExternalProject_Add(xz_liblzma
  SOURCE_DIR ${XZ_SOURCE_DIR}
  BINARY_DIR ${XZ_BINARY_DIR}
  PREFIX ${XZ_DEPS_DIR}
  CMAKE_ARGS
    -G ${CMAKE_GENERATOR}
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=OFF
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target liblzma
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${XZ_LIBRARY}
  EXCLUDE_FROM_ALL ON)

add_library(project_liblzma STATIC IMPORTED GLOBAL)
set_target_properties(project_liblzma PROPERTIES
  IMPORTED_LOCATION ${XZ_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${XZ_SOURCE_DIR}/src/liblzma/api
  INTERFACE_COMPILE_DEFINITIONS LZMA_API_STATIC)
add_dependencies(project_liblzma xz_liblzma)
