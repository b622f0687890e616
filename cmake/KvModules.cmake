# Modules and tests.
#
#   kv_module(NAME SOURCES a.cpp b.cpp DEPS other_module ...)
#     compiles the sources once (object library kvm_NAME); the objects go into
#     the one static library `korvane` that the program links, and into a
#     per-module archive kvs_NAME (with its DEPS) that unit tests may link so a
#     test builds only what it needs.
#
#   kv_test(NAME SOURCES t.cpp MODULES m1 m2 | ALL  [ENV K=V ...] [XVFB] [NO_MAIN]
#           [TIMEOUT s | WATCHED] [COST c] [LABELS l ...] [PROGRAM] [XVFB_FROM n])
#     a GoogleTest executable and one CTest entry. ALL links `korvane`.
#     TIMEOUT bounds the test's time (300 s when not given, three times as
#     long in the sanitizer build). WATCHED: the test's runs of the program
#     are bounded by their progress (tests/scenario_play.h), however long a
#     slow machine takes, and its CTest time limit is only the last resort
#     KV_HANG_GUARD; COST then tells how long it takes among the others
#     (see kv_order_tests).
#     The built program's path is in the KV_PROGRAM_PATH macro; PROGRAM makes
#     the test build the program first (for tests that run it). XVFB runs it
#     under an X server of its own, one X test at a time; XVFB_FROM n looks
#     for the server's display number from n instead, away from the others',
#     and runs beside them.

set(KV_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

# Resolves sources relative to the calling .cmake file. A file that is not
# there (yet) is left out with a warning, so one half-written area never
# stops the rest of the tree from configuring.
macro(kv_existing_sources out)
  set(${out})
  foreach(s ${ARGN})
    if(s MATCHES "^\\$<")
      # A generator expression (a support library's objects): kept as it is.
      list(APPEND ${out} ${s})
      continue()
    elseif(IS_ABSOLUTE ${s})
      set(p ${s})
    else()
      set(p ${CMAKE_CURRENT_LIST_DIR}/${s})
    endif()
    if(EXISTS ${p})
      list(APPEND ${out} ${p})
    else()
      message(WARNING "missing source ${p}: left out")
    endif()
  endforeach()
endmacro()

function(kv_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  kv_existing_sources(srcs ${M_SOURCES})
  if(NOT srcs)
    message(WARNING "module ${name} has no sources yet: left out")
    return()
  endif()
  add_library(kvm_${name} OBJECT ${srcs})
  target_link_libraries(kvm_${name} PUBLIC kv_common)
  add_library(kvs_${name} STATIC $<TARGET_OBJECTS:kvm_${name}>)
  target_link_libraries(kvs_${name} PUBLIC kv_common)
  foreach(d IN LISTS M_DEPS)
    target_link_libraries(kvs_${name} PUBLIC kvs_${d})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY KV_MODULE_LIST ${name})
  set_property(GLOBAL PROPERTY KV_MODULE_DEPS_${name} ${M_DEPS})
endfunction()

function(kv_finish_modules)
  get_property(mods GLOBAL PROPERTY KV_MODULE_LIST)
  set(objs)
  foreach(m IN LISTS mods)
    list(APPEND objs $<TARGET_OBJECTS:kvm_${m}>)
  endforeach()
  add_library(korvane STATIC ${objs})
  target_link_libraries(korvane PUBLIC kv_common)
  # With KV_CHECK_MODULE_DEPS, one small program per module links the
  # module's whole archive with its DEPS alone: a module that calls into a
  # module its DEPS do not name fails to link.
  if(KV_CHECK_MODULE_DEPS)
    add_custom_target(module_deps_check)
    foreach(m IN LISTS mods)
      get_property(deps GLOBAL PROPERTY KV_MODULE_DEPS_${m})
      add_executable(kvdeps_${m} EXCLUDE_FROM_ALL ${KV_ROOT}/cmake/module_link_check.cpp $<TARGET_OBJECTS:kvm_${m}>)
      target_link_libraries(kvdeps_${m} PRIVATE kv_common)
      foreach(d IN LISTS deps)
        target_link_libraries(kvdeps_${m} PRIVATE kvs_${d})
      endforeach()
      add_dependencies(module_deps_check kvdeps_${m})
    endforeach()
  endif()
endfunction()

set(KV_TEST_ENV
  "SDL_VIDEO_DRIVER=offscreen"
  "SDL_AUDIO_DRIVER=dummy"
  "VK_DRIVER_FILES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"
  "VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"
  "KV_SOURCE_DIR=${KV_ROOT}")

# Links a test or benchmark with the listed modules' archives, or with the
# whole library for ALL.
function(kv_link_modules target)
  if("${ARGN}" STREQUAL "ALL")
    target_link_libraries(${target} PRIVATE korvane)
  else()
    foreach(m IN LISTS ARGN)
      target_link_libraries(${target} PRIVATE kvs_${m})
    endforeach()
  endif()
endfunction()

# The tests' precompiled header: GoogleTest and the standard headers that
# most test files include, compiled once (the target kv_test_pch) and reused
# by every test program and every object library of test sources compiled
# alike (kv_share_test_sources): GoogleTest's headers alone took about two
# seconds of every test file's compile. The donor has the options every test
# has (kv_common's and the tests' optimisation) and no definitions of its
# own, so that a program's own definitions (KV_PROGRAM_PATH, say) only add to
# it.
set(KV_TEST_PCH_HEADERS <gtest/gtest.h> <algorithm> <functional> <map> <set> <string> <vector>
  <math.h> <stdint.h> <stdio.h> <stdlib.h> <string.h> <unistd.h>)
if(KV_TESTS)
  add_library(kv_test_pch OBJECT ${KV_ROOT}/cmake/test_pch.cpp)
  target_link_libraries(kv_test_pch PRIVATE GTest::gtest kv_common)
  target_compile_options(kv_test_pch PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-Og>)
  target_precompile_headers(kv_test_pch PRIVATE ${KV_TEST_PCH_HEADERS})
endif()

# The time limit of a test whose runs are bounded by their progress: a last
# resort against a test that hangs outside them, above anything the whole
# test command may take on a busy small machine.
set(KV_HANG_GUARD 2700)

function(kv_test name)
  cmake_parse_arguments(T "XVFB;NO_MAIN;PROGRAM;WATCHED" "TIMEOUT;COST;XVFB_FROM" "SOURCES;MODULES;ENV;LABELS" ${ARGN})
  kv_existing_sources(srcs ${T_SOURCES})
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  set_property(GLOBAL APPEND PROPERTY KV_TEST_TARGETS ${name})
  kv_link_modules(${name} ${T_MODULES})
  target_link_libraries(${name} PRIVATE kv_testutil)
  if(T_NO_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock kv_common)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock kv_common)
  endif()
  target_include_directories(${name} PRIVATE ${KV_ROOT}/tests)
  target_compile_definitions(${name} PRIVATE
    KV_PROGRAM_PATH="$<TARGET_FILE:korvane-pc>" KV_SOURCE_DIR="${KV_ROOT}")
  # A test's own code (its checks, fixtures and data writers) is compiled for
  # a quick build rather than for speed: at -O2 the test files took four
  # fifths of the optimised build's compile time, and -Og halves that. The
  # modules the test links keep the build's own optimisation.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-Og>)
  target_precompile_headers(${name} REUSE_FROM kv_test_pch)
  if(T_PROGRAM)
    add_dependencies(${name} korvane-pc)
  endif()
  if(T_XVFB OR T_XVFB_FROM)
    set(server)
    if(T_XVFB_FROM)
      set(server -n ${T_XVFB_FROM})
    endif()
    add_test(NAME ${name} COMMAND xvfb-run -a ${server} -s "-screen 0 1280x1024x24 -noreset" $<TARGET_FILE:${name}>)
    set(env ${KV_TEST_ENV})
    list(FILTER env EXCLUDE REGEX "^SDL_VIDEO_DRIVER=")
    list(APPEND env "SDL_VIDEO_DRIVER=x11")
    # xvfb-run -a picks a free display number racily: one X test at a time
    # among those that look from the same number.
    # -noreset: the server would otherwise reset whenever a test closes its
    # last connection and refuse the next one while it does.
    if(NOT T_XVFB_FROM)
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK xvfb)
    endif()
  else()
    add_test(NAME ${name} COMMAND ${name})
    set(env ${KV_TEST_ENV})
  endif()
  list(APPEND env ${T_ENV})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  if(T_TIMEOUT)
    set(timeout ${T_TIMEOUT})
  else()
    set(timeout 300)
  endif()
  # Sanitized debug builds run several times slower; a busy machine more so.
  if(KV_SANITIZE)
    math(EXPR timeout "${timeout} * 3")
  endif()
  if(T_WATCHED)
    set(timeout ${KV_HANG_GUARD})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout})
  if(T_COST)
    set(cost ${T_COST})
    if(KV_SANITIZE)
      math(EXPR cost "${cost} * 3")
    endif()
    set_tests_properties(${name} PROPERTIES COST ${cost})
  endif()
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# kv_share_test_sources(): called once every test is declared. A source that
# several tests and benchmarks list (a harness, a fixture's writer, a test
# file built in several variants) is compiled once, into an object library
# whose objects each of them links, instead of once for each. Only programs
# that compile it alike share it: the same definitions, options, include
# folders and libraries, apart from the modules' archives, which all bring
# the same. A program that compiles it differently (a definition of its own,
# say) keeps its own copy.
function(kv_share_test_sources)
  get_property(targets GLOBAL PROPERTY KV_TEST_TARGETS)
  set(keys)
  foreach(t IN LISTS targets)
    set(how)
    foreach(p COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES INCLUDE_DIRECTORIES LINK_LIBRARIES)
      get_target_property(v ${t} ${p})
      if(p STREQUAL "LINK_LIBRARIES")
        # Only what the libraries bring to the compile counts: a plain
        # system library (X11, stb) brings nothing, and GoogleTest's main
        # the same as GoogleTest.
        set(compiled)
        foreach(l IN LISTS v)
          if(l MATCHES "^(kvs_.*|kvo_.*|korvane)$" OR NOT TARGET ${l})
            continue()
          elseif(l STREQUAL "GTest::gtest_main")
            set(l GTest::gtest)
          endif()
          list(APPEND compiled ${l})
        endforeach()
        list(REMOVE_DUPLICATES compiled)
        set(v ${compiled})
      endif()
      string(APPEND how "${p}=${v};")
    endforeach()
    get_target_property(srcs ${t} SOURCES)
    foreach(s IN LISTS srcs)
      if(s MATCHES "^\\$<" OR NOT IS_ABSOLUTE "${s}")
        continue()
      endif()
      string(MD5 key "${s}|${how}")
      get_property(users GLOBAL PROPERTY KV_SHARED_${key})
      if(NOT users)
        list(APPEND keys ${key})
        set_property(GLOBAL PROPERTY KV_SHARED_SOURCE_${key} ${s})
      endif()
      set_property(GLOBAL APPEND PROPERTY KV_SHARED_${key} ${t})
    endforeach()
  endforeach()
  foreach(key IN LISTS keys)
    get_property(users GLOBAL PROPERTY KV_SHARED_${key})
    list(LENGTH users n)
    if(n LESS 2)
      continue()
    endif()
    get_property(s GLOBAL PROPERTY KV_SHARED_SOURCE_${key})
    list(GET users 0 first)
    get_filename_component(stem ${s} NAME_WE)
    string(SUBSTRING ${key} 0 8 tag)
    set(lib kv_shared_${stem}_${tag})
    add_library(${lib} OBJECT ${s})
    foreach(p COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES INCLUDE_DIRECTORIES)
      get_target_property(v ${first} ${p})
      if(v)
        set_property(TARGET ${lib} PROPERTY ${p} "${v}")
      endif()
    endforeach()
    get_target_property(libs ${first} LINK_LIBRARIES)
    list(FILTER libs EXCLUDE REGEX "^(kvs_.*|kvo_.*|korvane)$")
    target_link_libraries(${lib} PRIVATE ${libs})
    get_target_property(pch ${first} PRECOMPILE_HEADERS_REUSE_FROM)
    if(pch)
      target_precompile_headers(${lib} REUSE_FROM ${pch})
    endif()
    foreach(t IN LISTS users)
      get_target_property(srcs ${t} SOURCES)
      list(FIND srcs ${s} at)
      list(REMOVE_AT srcs ${at})
      list(INSERT srcs ${at} "$<TARGET_OBJECTS:${lib}>")
      set_property(TARGET ${t} PROPERTY SOURCES "${srcs}")
    endforeach()
  endforeach()
  # A program left with several sources of its own compiles them as one
  # unit: every unit of test code pays about a second for the precompiled
  # header alone (GCC instantiates again, in each unit, the templates that
  # the header's inline code uses). The X screenshot helper stays apart:
  # X11's `Window` clashes with the tests' own.
  set_source_files_properties(${CMAKE_SOURCE_DIR}/tests/x_screenshot.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  foreach(t IN LISTS targets)
    get_target_property(srcs ${t} SOURCES)
    list(FILTER srcs INCLUDE REGEX "\\.cpp$")
    list(FILTER srcs EXCLUDE REGEX "^\\$<")
    list(LENGTH srcs n)
    if(n GREATER 1)
      set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    endif()
  endforeach()
endfunction()

# kv_order_tests(): called once every test is declared. A fresh build has no
# measured test times, and CTest would start the tests in the order they were
# declared, so that a long one declared late (a scenario in windows, a few
# minutes on the clock) ran on alone at the end. Until CTest has measured
# them, each test's time limit stands for its cost (unless it has a COST of
# its own, as a test bounded by its progress has): the long ones start first.
function(kv_order_tests)
  get_property(tests DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY TESTS)
  foreach(t IN LISTS tests)
    get_test_property(${t} COST cost)
    get_test_property(${t} TIMEOUT timeout)
    if(NOT cost AND timeout)
      set_tests_properties(${t} PROPERTIES COST ${timeout})
    endif()
  endforeach()
endfunction()

# kv_label_paced_tests(): called once every test is declared. A test that
# runs on the wall clock, in a window under Xvfb or as programs linked over
# loopback, gets the label `paced`: it needs its share of the processor when
# its turn comes, or its program falls behind the console's pace and its
# script's steps run past their limits. tools/test.sh runs these ahead of
# the tests that only compute.
function(kv_label_paced_tests)
  get_property(tests DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY TESTS)
  foreach(t IN LISTS tests)
    get_test_property(${t} ENVIRONMENT env)
    get_test_property(${t} RESOURCE_LOCK locks)
    if("SDL_VIDEO_DRIVER=x11" IN_LIST env OR "loopback_ports" IN_LIST locks)
      set_property(TEST ${t} APPEND PROPERTY LABELS paced)
    endif()
  endforeach()
endfunction()

# kv_benchmark(NAME SOURCES b.cpp MODULES ...): a Google Benchmark program, not a test.
function(kv_benchmark name)
  if(NOT KV_BENCHMARKS)
    return()
  endif()
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;MODULES" ${ARGN})
  kv_existing_sources(srcs ${B_SOURCES})
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  set_property(GLOBAL APPEND PROPERTY KV_TEST_TARGETS ${name})
  kv_link_modules(${name} ${B_MODULES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark_main kv_common)
  target_include_directories(${name} PRIVATE ${KV_ROOT}/tests)
endfunction()

# kv_wrap(TARGET symbol ...): every call from another object file to one of
# the symbols goes to __wrap_<symbol>, which the test defines (a recorder,
# say) and which reaches the real routine as __real_<symbol>. The routines
# must have C names.
function(kv_wrap target)
  if(NOT TARGET ${target})
    return()
  endif()
  foreach(s IN LISTS ARGN)
    target_link_options(${target} PRIVATE "LINKER:--wrap=${s}")
  endforeach()
  # The GNU linker's --wrap, which leaves a call inside the object that
  # defines the symbol alone; lld wraps those too (the sound layer's test
  # counted a stop of the music twice).
  if(KV_LD_LLD)
    target_link_options(${target} PRIVATE -fuse-ld=bfd)
  endif()
endfunction()

# kv_game_test(NAME SOURCES t.cpp [WRAP symbol ...] [kv_test options]): a test
# of the game on the real runtime, run headless on the audio clock, with the
# game harness (tests/game_harness.h: releases, random seed, disc, start
# sequence, frames), the generated game data (tests/game_data.h) and the
# ordering-table reader (tests/ot_reader.h); WRAP as kv_wrap.
# The generated game data and the disc it goes on (tests/game_data.h, with
# the generated test course's files, tests/test_course.h), for every test or
# tool that writes such a disc.
# The game harness with the generated game data it puts in the drive and the
# test course's install into the game; also built into programs that run the
# game for tests (tests/link_battle.cmake).
# Both are compiled once, as object libraries, and their objects go into
# every executable that lists the variable among its sources: linked as
# objects, not from an archive, so every test links exactly as if it had
# compiled them itself (--wrap options bind their calls the same way).
if(KV_TESTS)
  add_library(kv_game_data OBJECT ${KV_ROOT}/tests/game_data.cpp ${KV_ROOT}/tests/screen_data.cpp
    ${KV_ROOT}/tests/race_data.cpp ${KV_ROOT}/tests/test_course.cpp ${KV_ROOT}/tests/render3d_bytes.cpp
    ${KV_ROOT}/tests/model_set_build.cpp ${KV_ROOT}/tests/game_course_art.cpp
    ${KV_ROOT}/tests/disc_fixture.cpp ${KV_ROOT}/tests/vab_builder.cpp ${KV_ROOT}/tests/spu_blocks.cpp
    ${KV_ROOT}/tests/game_fonts.cpp ${KV_ROOT}/tests/game_pictures.cpp
    ${KV_ROOT}/tests/game_menu_art.cpp)
  target_link_libraries(kv_game_data PUBLIC kv_common)
  target_include_directories(kv_game_data PRIVATE ${KV_ROOT}/tests)
  add_library(kv_game_harness OBJECT ${KV_ROOT}/tests/game_harness.cpp ${KV_ROOT}/tests/ot_reader.cpp
    ${KV_ROOT}/tests/test_course_install.cpp)
  target_link_libraries(kv_game_harness PUBLIC kv_common)
  target_include_directories(kv_game_harness PRIVATE ${KV_ROOT}/tests)
  set_target_properties(kv_game_data kv_game_harness PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
endif()
set(KV_GAME_DATA_SOURCES $<TARGET_OBJECTS:kv_game_data>)
set(KV_GAME_HARNESS_SOURCES $<TARGET_OBJECTS:kv_game_harness> ${KV_GAME_DATA_SOURCES})

function(kv_game_test name)
  cmake_parse_arguments(G "" "TIMEOUT" "SOURCES;WRAP;ENV" ${ARGN})
  set(timeout)
  if(G_TIMEOUT)
    set(timeout TIMEOUT ${G_TIMEOUT})
  endif()
  kv_test(${name} SOURCES ${G_SOURCES} ${KV_GAME_HARNESS_SOURCES}
          MODULES ALL ENV "NUBO_HEADLESS=1" "NUBO_AUDIO_CLOCK=video" ${G_ENV} ${timeout} ${G_UNPARSED_ARGUMENTS})
  kv_wrap(${name} ${G_WRAP})
endfunction()

# kv_picture_test(NAME SOURCES t.cpp [WRAP symbol ...] [kv_test options]): a
# game test (kv_game_test) that also draws frames into pictures and compares
# them with references (tests/frame_picture.h over tests/render_harness.h).
function(kv_picture_test name)
  cmake_parse_arguments(P "" "" "SOURCES;WRAP" ${ARGN})
  set(wrap)
  if(P_WRAP)
    set(wrap WRAP ${P_WRAP})
  endif()
  kv_game_test(${name} SOURCES ${P_SOURCES} ${KV_ROOT}/tests/frame_picture.cpp ${KV_ROOT}/tests/render_harness.cpp
               ${wrap} ${P_UNPARSED_ARGUMENTS})
  if(TARGET ${name})
    target_link_libraries(${name} PRIVATE stb)
  endif()
endfunction()

# kv_mode_test(NAME SOURCES t.cpp MODULES mode_x ... [WRAP symbol ...] [ENV ...]
# [kv_test options]): a test of mode modules on the mode harness
# (tests/mode_harness.h): the listed modules with the modes' common part and
# the runtime, the harness's fakes in place of the game-core, 3D and menu
# modules, and the ordering-table reader; headless on the audio clock.
# The mode modules (and the modes' common part) link as archives of their own
# objects without their DEPS, which name the game modules the harness fakes.
function(kv_mode_test name)
  cmake_parse_arguments(M "" "" "SOURCES;MODULES;WRAP;ENV" ${ARGN})
  set(modules)
  set(alone)
  foreach(m IN LISTS M_MODULES ITEMS mode_common)
    if(m MATCHES "^mode_")
      if(NOT TARGET kvo_${m})
        add_library(kvo_${m} STATIC EXCLUDE_FROM_ALL $<TARGET_OBJECTS:kvm_${m}>)
        target_link_libraries(kvo_${m} PUBLIC kv_common)
      endif()
      list(APPEND alone kvo_${m})
    else()
      list(APPEND modules ${m})
    endif()
  endforeach()
  kv_test(${name} SOURCES ${M_SOURCES} ${KV_ROOT}/tests/mode_harness.cpp ${KV_ROOT}/tests/ot_reader.cpp
          MODULES ${modules} game_menu_cursor game_saves game_maths disc_check game_data libpress libgpu libgte
          kernel base
          ENV "NUBO_HEADLESS=1" "NUBO_AUDIO_CLOCK=video" ${M_ENV} ${M_UNPARSED_ARGUMENTS})
  if(TARGET ${name})
    target_link_libraries(${name} PRIVATE ${alone})
  endif()
  kv_wrap(${name} ${M_WRAP})
endfunction()
