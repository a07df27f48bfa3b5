# Shared build settings and the helpers every folder uses.

add_library(quorvex_warnings INTERFACE)
target_compile_options(quorvex_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
if(QUORVEX_WERROR)
  target_compile_options(quorvex_warnings INTERFACE -Werror)
endif()

if(QUORVEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
# The fuzzing build (scripts/fuzz.sh) adds coverage feedback to every library
# so the fuzz targets in fuzz/ can steer by it.
if(QUORVEX_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(QUORVEX_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # The tools that run at build time and every test read the suppressions of
  # what lies inside the uninstrumented libraries (scripts/tsan.supp).
  set(QUORVEX_TSAN_OPTIONS "suppressions=${PROJECT_SOURCE_DIR}/scripts/tsan.supp:second_deadlock_stack=1")
  set(QUORVEX_TOOL_RUN ${CMAKE_COMMAND} -E env "TSAN_OPTIONS=${QUORVEX_TSAN_OPTIONS}")
else()
  set(QUORVEX_TOOL_RUN)
endif()

# quorvex_library(<name> [DEPS <targets>...])
# A static library from <dir>/src/**.cpp with public headers in <dir>/include.
function(quorvex_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(NOT sources)
    # A folder that holds headers only so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE quorvex_warnings ${ARG_PRIVATE_DEPS})
endfunction()

# quorvex_test(<name> LABEL <unit|ui|e2e> [LIBS <targets>...] [ENV <k=v>...])
# One GoogleTest program from every .cpp of the calling folder; each test case
# becomes a CTest test carrying the label.
function(quorvex_test name)
  cmake_parse_arguments(ARG "" "LABEL" "LIBS;ENV;SOURCES" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  # Window tests end their shared Qt application before exit (tests/support/ui_test_main.cpp).
  if(ARG_LABEL STREQUAL "ui")
    set(main quorvex_ui_test_main)
  else()
    set(main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest ${main} GTest::gmock quorvex_warnings)
  # Pictures a test renders go under the build folder unless told otherwise (tests/support/ui_render.h).
  target_compile_definitions(${name} PRIVATE QUORVEX_TEST_RENDER_DIR="${PROJECT_BINARY_DIR}/screenshots")
  # A folder's own TSAN_OPTIONS (in ENV) come later and win.
  set(env "QUORVEX_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(QUORVEX_TSAN)
    list(APPEND env "TSAN_OPTIONS=${QUORVEX_TSAN_OPTIONS}")
  endif()
  if(ARG_LABEL STREQUAL "ui")
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  # A folder's own values (a screen of another size, say) come last and win.
  list(APPEND env ${ARG_ENV})
  # Each discovered test gets only the first ENVIRONMENT entry through the discovery
  # script's list handling, so the tests start under env(1) with all of them instead.
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR env ${env})
  set(properties LABELS ${ARG_LABEL})
  if(ARG_LABEL STREQUAL "e2e")
    # The whole program with its browser and service: alone on the machine, a
    # page load is not starved by a hundred other tests.
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${properties}
    DISCOVERY_TIMEOUT 60)
endfunction()

# quorvex_bench(<name> [LIBS <targets>...])
# One Google Benchmark program from every .cpp of the calling folder; CTest runs
# it once briefly (label bench) so a broken benchmark shows up.
function(quorvex_bench name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main quorvex_warnings)
  add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0.001)
  set_tests_properties(${name} PROPERTIES LABELS bench ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Adds every direct subfolder of <dir> that has a CMakeLists.txt, so each area
# owns its own test and benchmark folders.
function(quorvex_add_subfolders dir)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(file ${lists})
    get_filename_component(sub ${file} DIRECTORY)
    add_subdirectory(${dir}/${sub})
  endforeach()
endfunction()
