# The add-in's tests: every .cpp of a folder makes one test program linked with the
# add-in and the shared fixtures.
function(lx4_addin_tests name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    lx4_test(${name} SOURCES ${srcs} LIBS LX4 lx4_testsupport)
  endif()
endfunction()
