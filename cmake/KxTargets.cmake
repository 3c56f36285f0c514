# Helpers shared by the folders' CMakeLists.

# kx_add_layer(NAME <target> DIRS <subdir>... [LIBS <lib>...])
# One static library from every .cpp below the listed subfolders, tests excluded.
function(kx_add_layer)
  cmake_parse_arguments(ARG "" "NAME" "DIRS;LIBS" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(FILTER dir_sources EXCLUDE REGEX "_test\\.cpp$")
    list(APPEND sources ${dir_sources})
  endforeach()
  if(NOT sources)
    message(STATUS "${ARG_NAME}: no sources yet")
    return()
  endif()
  add_library(${ARG_NAME} STATIC ${sources})
  target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_LIBS})
endfunction()

# kx_add_tests(DIR <subdir> LABEL <label> LIBS <lib>...)
# One test program from DIR/*_test.cpp; its tests are named "<folder>.<subfolder>.<Suite>.<Test>"
# and carry the label of their top-level folder.
function(kx_add_tests)
  if(NOT KX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DIR;LABEL" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  # A folder whose libraries are not built in this configuration has no tests to make.
  foreach(lib IN LISTS ARG_LIBS)
    if(NOT TARGET ${lib})
      return()
    endif()
  endforeach()
  string(REPLACE "/" "_" dir_id "${ARG_LABEL}_${ARG_DIR}")
  set(target ${dir_id}_test)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} kx_testing GTest::gmock GTest::gtest_main)
  string(REPLACE "/" "." prefix "${ARG_LABEL}.${ARG_DIR}.")
  gtest_discover_tests(${target}
    TEST_PREFIX ${prefix}
    PROPERTIES LABELS ${ARG_LABEL}
    DISCOVERY_TIMEOUT 60)
endfunction()
