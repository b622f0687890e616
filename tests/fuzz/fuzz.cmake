# Coverage-guided fuzz targets (libFuzzer) for every reader of outside input,
# and the program that writes their seed corpora. Only with clang, and built
# in the sanitizer build beside its tests (KV_SANITIZE=address,undefined;
# without KV_SANITIZE, this turns both sanitizers on itself): the fuzz
# targets run under AddressSanitizer and UndefinedBehaviorSanitizer, linking
# the very module objects that the tests link. tools/fuzz.sh builds and runs
# them.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "KV_FUZZ needs clang (configure with CC=clang CXX=clang++)")
endif()
if(NOT KV_SANITIZE)
  target_compile_options(kv_common INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(kv_common INTERFACE -fsanitize=address,undefined)
elseif(NOT KV_SANITIZE MATCHES "address")
  message(FATAL_ERROR "KV_FUZZ runs its targets under AddressSanitizer: KV_SANITIZE must name address")
endif()

# The modules are compiled with the fuzzer's coverage counters and compare
# hooks (-fsanitize=fuzzer-no-link), which guide a target's inputs through
# the code it reads them with. Outside a fuzz target (the tests, the program)
# the hooks land in the sanitizer runtime's empty defaults. The tests' own
# sources are compiled without them. The sound processor and its mixer run
# for every emulated sample that a target's waits mix; no target reads
# outside input through them, so they are built without coverage, which
# keeps those targets fast.
get_property(kv_fuzz_modules GLOBAL PROPERTY KV_MODULE_LIST)
foreach(m IN LISTS kv_fuzz_modules)
  target_compile_options(kvm_${m} PRIVATE -fsanitize=fuzzer-no-link)
endforeach()
foreach(f nubo_spu.cpp nubo_spu_mix.cpp)
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/nubo/${f} APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize=fuzzer-no-link)
endforeach()

set(KV_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
add_custom_target(kv_fuzz_all)

# kv_fuzz(NAME SOURCES a.cpp ... MODULES m ...): the target fuzz_NAME, sources
# relative to tests/fuzz.
function(kv_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;MODULES" ${ARGN})
  set(srcs)
  foreach(s IN LISTS F_SOURCES)
    list(APPEND srcs ${KV_FUZZ_DIR}/${s})
  endforeach()
  add_executable(fuzz_${name} ${srcs})
  kv_link_modules(fuzz_${name} ${F_MODULES})
  target_include_directories(fuzz_${name} PRIVATE ${KV_ROOT}/tests ${KV_FUZZ_DIR})
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_${name} PRIVATE kv_common)
  add_dependencies(kv_fuzz_all fuzz_${name})
  set_property(GLOBAL APPEND PROPERTY KV_FUZZ_TARGETS ${name})
endfunction()

include(${KV_FUZZ_DIR}/targets.cmake)
# The names of every target, one a line, for tools/fuzz.sh.
get_property(kv_fuzz_targets GLOBAL PROPERTY KV_FUZZ_TARGETS)
list(JOIN kv_fuzz_targets "\n" kv_fuzz_targets)
file(WRITE ${CMAKE_BINARY_DIR}/fuzz_targets.txt "${kv_fuzz_targets}\n")

# Writes the seed corpora: fuzz_corpus_gen <folder> makes <folder>/<target>/.
add_executable(fuzz_corpus_gen ${KV_FUZZ_DIR}/corpus_gen.cpp ${KV_FUZZ_DIR}/fuzz_util.cpp
  ${KV_ROOT}/tests/disc_fixture.cpp ${KV_ROOT}/tests/mdec_encoder.cpp ${KV_ROOT}/tests/spu_blocks.cpp
  ${KV_ROOT}/tests/vab_builder.cpp ${KV_ROOT}/tests/seq_builder.cpp)
target_include_directories(fuzz_corpus_gen PRIVATE ${KV_ROOT}/tests ${KV_FUZZ_DIR})
kv_link_modules(fuzz_corpus_gen ALL)
target_link_libraries(fuzz_corpus_gen PRIVATE kv_common)
add_dependencies(kv_fuzz_all fuzz_corpus_gen)
