# Helpers shared by every folder of the tree.

# lx4_platform_library(<target> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A stand-in library: shared, so that the host and the add-in see one instance of
# every process-wide table (running objects, registry, bus, dialog driver).
# Its public headers live under include/<name>/ beside the CMakeLists.txt.
function(lx4_platform_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# lx4_test(<name> SOURCES ... LIBS ...)
# One test program; each test case becomes its own ctest entry, and the whole program
# run as one process one more (label one-process).
function(lx4_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE LX4_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             LX4_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "LX4_RESOURCES=${CMAKE_SOURCE_DIR}/resources")
  # The whole program once more as one process: state one case leaves behind for the
  # next shows only there. Long, so it is started first.
  add_test(NAME ${name}:one-process COMMAND ${name})
  set_tests_properties(${name}:one-process PROPERTIES
                       ENVIRONMENT "LX4_RESOURCES=${CMAKE_SOURCE_DIR}/resources"
                       LABELS one-process COST 10000)
endfunction()
