# Shared build settings and helpers for every deliverable.

# Instruction set: the full build may use SSE4.1, the legacy build only SSE2.
set(VELMIX_ARCH_FLAGS "")
# cmpxchg16b (lock-free 16-byte pixel updates) is assumed by both builds.
list(APPEND VELMIX_ARCH_FLAGS -mcx16)
if(VELMIX_LEGACY_CPU)
  list(APPEND VELMIX_ARCH_FLAGS -msse2 -mno-sse3 -mno-ssse3 -mno-sse4.1 -mno-sse4.2 -mno-avx)
  add_compile_definitions(VELMIX_LEGACY_CPU=1)
else()
  list(APPEND VELMIX_ARCH_FLAGS -msse4.1)
endif()
add_compile_options(${VELMIX_ARCH_FLAGS} -Wall -Wextra -Wno-unused-parameter -fno-strict-aliasing)
# The project's own code builds free of warnings: with GCC they are errors (the third-party headers
# are system headers, whose warnings the compiler leaves out). Clang warns of other things and
# stays at warnings; so do the sanitizer builds unless asked, whose instrumented optimiser reports
# more false positives (VELMIX_TSAN, an option further down, is already set here when given).
if(VELMIX_SANITIZE OR VELMIX_TSAN)
  set(VELMIX_WERROR_DEFAULT OFF)
else()
  set(VELMIX_WERROR_DEFAULT ON)
endif()
option(VELMIX_WERROR "Treat compiler warnings as errors (GCC)" ${VELMIX_WERROR_DEFAULT})
if(VELMIX_WERROR AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Werror)
endif()
# GCC 12 reports overlapping copies inside libstdc++'s std::string for `"text" + string` (GCC bug
# 105329), in the library's code and not in ours.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
# __FILE__ relative to the source root ("base/geometry/AffineTm.h"), as internal-error messages quote it.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
# A build folder inside the sources gets relative source paths ("../base/...") from Ninja.
file(RELATIVE_PATH VELMIX_SOURCE_FROM_BUILD ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR})
string(REGEX REPLACE "/$" "" VELMIX_SOURCE_FROM_BUILD "${VELMIX_SOURCE_FROM_BUILD}")
if(VELMIX_SOURCE_FROM_BUILD AND NOT IS_ABSOLUTE "${VELMIX_SOURCE_FROM_BUILD}")
  add_compile_options(-fmacro-prefix-map=${VELMIX_SOURCE_FROM_BUILD}/=)
endif()

if(VELMIX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

option(VELMIX_TSAN "Build with ThreadSanitizer" OFF)
if(VELMIX_TSAN)
  if(VELMIX_SANITIZE)
    message(FATAL_ERROR "VELMIX_TSAN and VELMIX_SANITIZE cannot be combined: use separate build folders")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=thread)
endif()

set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_INSTALL_RPATH "$ORIGIN/../lib")
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

# velmix_collect_sources(<out-var> <dir>...): every .cpp under the folders except tests,
# benchmarks and fuzz targets; new files are picked up at the next build.
function(velmix_collect_sources out)
  set(result "")
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(FILTER found EXCLUDE REGEX "(_test|_nettest|_bench|_fuzz)\\.cpp$")
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# velmix_collect_tests(<out-var> <dir>...): every *_test.cpp under the folders.
function(velmix_collect_tests out)
  set(result "")
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# velmix_sanitizer_defaults(<target>): in the sanitizer builds, links the runtime defaults every
# test program (and every program a test runs) needs (allocation failure reported as null, leak suppressions of system libraries).
function(velmix_sanitizer_defaults target)
  if(VELMIX_SANITIZE OR VELMIX_TSAN)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/SanitizerDefaults.cpp)
  endif()
endfunction()

# velmix_add_test_binary(<name> SOURCES ... LIBS ... [LABELS ...] [EXCLUDE <gtest filter>]
# [PRIVATE_NETWORK]): one GoogleTest binary, each test case its own CTest entry; cases matching
# EXCLUDE get no entry of their own (they run through an entry the caller adds, e.g. under a
# virtual display). With PRIVATE_NETWORK every run of the program happens in a network namespace of
# its own (base/platform/net/PrivateNetworkTesting.h).
function(velmix_add_test_binary name)
  cmake_parse_arguments(ARG "PRIVATE_NETWORK" "EXCLUDE" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT VELMIX_TESTS OR VELMIX_LIBS_ONLY OR NOT ARG_SOURCES)
    return()
  endif()
  if(ARG_PRIVATE_NETWORK)
    add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/PrivateNetworkMain.cpp)
    set(gtest_main_library "")
  else()
    add_executable(${name} ${ARG_SOURCES})
    set(gtest_main_library GTest::gtest_main)
  endif()
  velmix_sanitizer_defaults(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest ${gtest_main_library} Threads::Threads)
  target_compile_definitions(${name} PRIVATE VELMIX_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/testdata")
  # An empty LABELS value would take the next word as its value: add it only when given.
  set(properties ENVIRONMENT "VELMIX_DEVELOPMENT=0")
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  set(filter "")
  if(ARG_EXCLUDE)
    set(filter TEST_FILTER "-${ARG_EXCLUDE}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${filter}
    PROPERTIES ${properties})
  if(ARG_PRIVATE_NETWORK)
    _velmix_whole_program(${name} private)
  else()
    _velmix_whole_program(${name} plain)
  endif()
endfunction()

# velmix_add_nodisplay_test_binary(<name> SOURCES ... LIBS ...): one GoogleTest binary run as a
# single CTest entry with no display in the environment (the change must reach every case).
function(velmix_add_nodisplay_test_binary name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT VELMIX_TESTS OR VELMIX_LIBS_ONLY OR NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  velmix_sanitizer_defaults(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "VELMIX_DEVELOPMENT=0"
    ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:")
  _velmix_whole_program(${name} nodisplay)
endfunction()

# Whole-program runs: besides its CTest entries, scripts/test-whole.sh runs every test program
# with all its cases in one process, in order and shuffled, so that a case that passes only alone
# (state left behind by another case) fails. The list, <build>/test-programs.txt, is written at
# the end of the configuration: one line per run, tab-separated: name, program, how it runs
# (plain; private: in a network namespace of its own; nodisplay; xvfb: under a virtual display),
# the GoogleTest filter, the cases always left out and the cases labelled slow. A program with
# window cases is three runs, as its CTest entries are: the window cases under a virtual display
# and again without a display, the others as they are.
function(_velmix_whole_program name how)
  set_property(GLOBAL APPEND PROPERTY VELMIX_TEST_PROGRAMS ${name})
  set_property(TARGET ${name} PROPERTY VELMIX_WHOLE_HOW ${how})
  get_property(deferred GLOBAL PROPERTY VELMIX_TEST_PROGRAMS_DEFERRED)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY VELMIX_TEST_PROGRAMS_DEFERRED ON)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _velmix_write_test_programs)
  endif()
endfunction()

# velmix_whole_run_excludes(<test binary target> <gtest filter>): cases left out of the
# whole-program runs because they run alone by design (a CTest entry of their own, RUN_SERIAL).
function(velmix_whole_run_excludes binary filter)
  if(TARGET ${binary})
    set_property(TARGET ${binary} APPEND PROPERTY VELMIX_WHOLE_EXCLUDE ${filter})
  endif()
endfunction()

# velmix_whole_run_slow(<test binary target> <gtest filter>): the cases of the entry labelled
# "slow"; the whole-program runs leave them out where the CTest run leaves that entry out.
function(velmix_whole_run_slow binary filter)
  if(TARGET ${binary})
    set_property(TARGET ${binary} APPEND PROPERTY VELMIX_WHOLE_SLOW ${filter})
  endif()
endfunction()

function(_velmix_write_test_programs)
  get_property(programs GLOBAL PROPERTY VELMIX_TEST_PROGRAMS)
  set(content "")
  foreach(name IN LISTS programs)
    get_target_property(how ${name} VELMIX_WHOLE_HOW)
    get_target_property(window ${name} VELMIX_WINDOW_FILTER)
    set(excludes "")
    get_target_property(always ${name} VELMIX_WHOLE_EXCLUDE)
    if(always)
      list(APPEND excludes ${always})
    endif()
    get_target_property(slow ${name} VELMIX_WHOLE_SLOW)
    if(NOT slow)
      set(slow "")
    endif()
    string(REPLACE ";" ":" slow "${slow}")
    set(file "$<TARGET_FILE:${name}>")
    if(window)
      # As in their CTest entries: the window cases under a virtual display and without a display,
      # the others as they are.
      set(others ${excludes} ${window})
      string(REPLACE ";" ":" others "${others}")
      string(REPLACE ";" ":" excludes "${excludes}")
      string(APPEND content "${name}\t${file}\t${how}\t*\t${others}\t${slow}\n")
      string(APPEND content "${name}_window\t${file}\txvfb\t${window}\t${excludes}\t${slow}\n")
      string(APPEND content "${name}_window_nodisplay\t${file}\tnodisplay\t${window}\t${excludes}\t${slow}\n")
    else()
      string(REPLACE ";" ":" excludes "${excludes}")
      string(APPEND content "${name}\t${file}\t${how}\t*\t${excludes}\t${slow}\n")
    endif()
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test-programs.txt CONTENT "${content}")
endfunction()

find_package(Threads REQUIRED)

# velmix_add_host_plugin(<name> EXPORTS <version script> SOURCES ...): a host plug-in
# <name>_Release (lib<name>_Release.so) whose objects (<name>Objects) the plug-in's tests link
# too. The version script names every dynamic symbol (the C entry points): hidden visibility alone
# leaves the instantiations of standard templates visible. The plug-in framework is compiled in,
# so the two plug-ins never link each other.
function(velmix_add_host_plugin name)
  cmake_parse_arguments(ARG "" "EXPORTS" "SOURCES" ${ARGN})
  add_library(${name}Objects OBJECT ${ARG_SOURCES})
  target_include_directories(${name}Objects PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name}Objects PUBLIC VelmixHostFramework VelmixHost Velmix_Release VelmixLib_Release)
  set_target_properties(${name}Objects PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # The host opens the plug-in with dlopen; its few bytes of thread-local data go into the static
  # block, as the core's do: one load per access, no block allocated per thread (the leak checker of
  # the sanitizer build also misreads such blocks of opened modules, and crashes on them).
  # cmake/check-static-tls.sh checks it.
  target_compile_options(${name}Objects PRIVATE -ftls-model=initial-exec)
  add_library(${name}_Release SHARED $<TARGET_OBJECTS:${name}Objects>)
  target_link_libraries(${name}_Release PRIVATE VelmixHostFramework VelmixHost Velmix_Release VelmixLib_Release)
  target_link_options(${name}_Release PRIVATE -Wl,--no-undefined -Wl,--version-script=${ARG_EXPORTS})
  set_property(TARGET ${name}_Release APPEND PROPERTY LINK_DEPENDS ${ARG_EXPORTS})
endfunction()

# velmix_add_xvfb_test(<name> <test binary target> <gtest filter>): the matching window cases of
# a test binary, run twice, as users run the programs: with a display and without one. <name> runs
# them under a virtual display (xvfb-run, installed by scripts/install-deps.sh); a skipped case or
# an empty selection fails it, so that a display that could not be opened never passes for a run.
# <name> with "_xvfb" replaced by "_nodisplay" (or with "_nodisplay" added) runs them with no
# display in the environment: there a case passes by its headless path (the program renders
# silently, the dialog answers as without a user) or skips, but only with the reason stated; a
# reasonless skip or an empty selection fails it. A binary that runs in a network namespace of its
# own runs the cases under the virtual display outside it (VELMIX_PRIVATE_NETWORK=off): the
# virtual display may be reachable only through the machine's own network.
function(velmix_add_xvfb_test name binary filter)
  find_program(VELMIX_XVFB_RUN xvfb-run REQUIRED)
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/cmake/xvfb-run.sh $<TARGET_FILE:${binary}> --gtest_filter=${filter})
  set_property(TARGET ${binary} APPEND PROPERTY VELMIX_WINDOW_FILTER ${filter})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "VELMIX_DEVELOPMENT=0;VELMIX_PRIVATE_NETWORK=off;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan-window-suppressions.txt;TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan-window-suppressions.txt"
    FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]|\\[==========\\] 0 tests")
  string(REGEX REPLACE "_xvfb$" "" headless ${name})
  add_test(NAME ${headless}_nodisplay COMMAND $<TARGET_FILE:${binary}> --gtest_filter=${filter})
  set_tests_properties(${headless}_nodisplay PROPERTIES
    ENVIRONMENT "VELMIX_DEVELOPMENT=0"
    ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:"
    FAIL_REGULAR_EXPRESSION "Skipped\n\n|\\[==========\\] 0 tests")
endfunction()

# velmix_add_fuzz_targets(SOURCES ... LIBS ...): one libFuzzer program per *_fuzz.cpp, named after
# it (ImageTga_fuzz.cpp: ImageTga_fuzz) and built by the target velmix_fuzz_targets (VELMIX_FUZZ,
# clang only; see scripts/fuzz.sh). Each one needs its seeds (velmix_fuzz_seeds), and every
# *_fuzz.cpp of the tree must be one: the configuration fails otherwise, so that no fuzz target is
# left unbuilt or unrun.
function(velmix_add_fuzz_targets)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET velmix_fuzz_targets)
    add_custom_target(velmix_fuzz_targets)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _velmix_write_fuzz_manifest)
  endif()
  foreach(src IN LISTS ARG_SOURCES)
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    add_dependencies(velmix_fuzz_targets ${name})
    get_filename_component(source ${src} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY VELMIX_FUZZ_TARGETS ${name})
    set_property(GLOBAL APPEND PROPERTY VELMIX_FUZZ_SOURCES ${source})
  endforeach()
endfunction()

# velmix_fuzz_seeds(<target> <folder>... [OPTIONS <flag>...]): the seed folders of a fuzz target,
# relative to the source root (testdata/images/tga), which the fuzzer reads but never writes, and
# the libFuzzer flags it runs with (-max_len=4096). A folder of seeds written for the target alone
# goes into testdata/fuzz/<name without _fuzz>/.
function(velmix_fuzz_seeds target)
  cmake_parse_arguments(ARG "" "" "OPTIONS" ${ARGN})
  if(NOT TARGET ${target})
    message(FATAL_ERROR "velmix_fuzz_seeds: no fuzz target ${target}")
  endif()
  if(NOT ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "velmix_fuzz_seeds: ${target} needs at least one seed folder")
  endif()
  foreach(folder IN LISTS ARG_UNPARSED_ARGUMENTS)
    if(IS_ABSOLUTE "${folder}" OR NOT IS_DIRECTORY "${PROJECT_SOURCE_DIR}/${folder}")
      message(FATAL_ERROR "velmix_fuzz_seeds: ${target}: ${folder} is no folder under the source root")
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY VELMIX_FUZZ_SEEDS ${ARG_UNPARSED_ARGUMENTS})
  set_property(TARGET ${target} PROPERTY VELMIX_FUZZ_OPTIONS ${ARG_OPTIONS})
endfunction()

# At the end of the configuration: <build>/fuzz-targets.txt, one line per fuzz target (name,
# program, seed folders, flags; tab-separated, lists ';'-separated), which scripts/fuzz.sh runs.
function(_velmix_write_fuzz_manifest)
  get_property(targets GLOBAL PROPERTY VELMIX_FUZZ_TARGETS)
  get_property(sources GLOBAL PROPERTY VELMIX_FUZZ_SOURCES)
  file(GLOB_RECURSE all_sources ${PROJECT_SOURCE_DIR}/*_fuzz.cpp)
  foreach(source IN LISTS all_sources)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    if(NOT relative MATCHES "^(build[^/]*|out)/" AND NOT source IN_LIST sources)
      message(FATAL_ERROR "${relative} is no fuzz target: add it with velmix_add_fuzz_targets")
    endif()
  endforeach()
  set(content "")
  foreach(name IN LISTS targets)
    get_target_property(seeds ${name} VELMIX_FUZZ_SEEDS)
    if(NOT seeds)
      message(FATAL_ERROR "The fuzz target ${name} has no seeds: declare them with velmix_fuzz_seeds")
    endif()
    get_target_property(options ${name} VELMIX_FUZZ_OPTIONS)
    if(NOT options)
      set(options "")
    endif()
    string(APPEND content "${name}\t$<TARGET_FILE:${name}>\t${seeds}\t${options}\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets.txt CONTENT "${content}")
endfunction()
