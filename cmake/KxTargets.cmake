# Helpers shared by the folders' CMakeLists.

# kx_add_layer(NAME <target> DIRS <subdir>... [LIBS <lib>...])
# One static library from every .cpp in the listed subfolders, tests excluded.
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

# kx_add_tests(DIR <subdir> LABEL <label> LIBS <lib>... [NAME <subfolder>] [WINDOWS])
# One test program from DIR/*_test.cpp, named <label>_<subfolder>_test; its tests are named
# "<folder>.<subfolder>.<Suite>.<Test>" and carry the label of their top-level folder. The
# subfolder is DIR unless NAME says otherwise (a folder's own CMakeLists.txt gives DIR ".").
# WINDOWS: a program of window tests (kx_add_window_tests).
function(kx_add_tests)
  if(NOT KX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "WINDOWS" "DIR;LABEL;NAME" "LIBS" ${ARGN})
  if(ARG_WINDOWS)
    list(APPEND ARG_LIBS kulinex_window_testing Qt6::Test)
  endif()
  if(NOT ARG_NAME)
    set(ARG_NAME ${ARG_DIR})
  endif()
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
  string(REPLACE "/" "_" dir_id "${ARG_LABEL}_${ARG_NAME}")
  set(target ${dir_id}_test)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} kx_testing GTest::gmock GTest::gtest_main)
  if(ARG_WINDOWS)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/app/testing/application_environment.cpp)
  endif()
  string(REPLACE "/" "." prefix "${ARG_LABEL}.${ARG_NAME}.")
  gtest_discover_tests(${target}
    TEST_PREFIX ${prefix}
    PROPERTIES LABELS ${ARG_LABEL}
    DISCOVERY_TIMEOUT 60)
endfunction()

# kx_add_window_tests(DIR <subdir> LABEL <label> LIBS <lib>... [NAME <subfolder>])
# The test program of windows (kx_add_tests) with what every one needs: the application
# object set up as the program sets up its own (app/testing/application_environment.cpp),
# the window-test harness (app/testing) and QtTest.
function(kx_add_window_tests)
  kx_add_tests(${ARGN} WINDOWS)
endfunction()

# kx_add_window_family([LIBS <lib>...])
# Called by the CMakeLists.txt of a folder of app/ that holds a family of windows opened
# from the main window: the folder's library kulinex_<folder> (over the main window's
# library and LIBS), its window tests, and its place in the program and the screenshot
# tool, which link every family (the global property KX_WINDOW_FAMILIES).
function(kx_add_window_family)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  get_filename_component(family ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(library kulinex_${family})
  kx_add_layer(NAME ${library} DIRS . LIBS kulinex_windows ${ARG_LIBS})
  set_property(GLOBAL APPEND PROPERTY KX_WINDOW_FAMILIES ${library})
  kx_add_window_tests(DIR . NAME ${family} LABEL app LIBS ${library} kulinex_schema)
  # The test program goes beside the program, where the program's data (the sample recipes,
  # the pictures) lies in the build tree.
  if(TARGET app_${family}_test)
    set_target_properties(app_${family}_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                        ${KX_PROGRAM_DATA_DIR})
  endif()
endfunction()
