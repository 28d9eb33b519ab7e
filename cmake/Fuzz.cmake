# Fuzz targets: one entry point `LLVMFuzzerTestOneInput` per target.
# - Regular builds link a small driver that replays the target's checked-in corpus, registered
#   with ctest as fuzz_corpus.<name> (fast; part of `make test`).
# - With PARLINT_FUZZ=ON (clang) the same sources link libFuzzer instead; `make fuzz` runs them.
option(PARLINT_FUZZ "Build fuzz targets with libFuzzer (needs clang)" OFF)
if(PARLINT_FUZZ)
  # Coverage feedback from the code under test, not only from the entry points.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
set(PARLINT_FUZZ_CORPUS_MAIN "${CMAKE_SOURCE_DIR}/tools/fuzz/corpus_main.cpp")

function(parlint_add_fuzz_target name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  set(target "fuzz_${name}")
  if(PARLINT_FUZZ)
    add_executable(${target} ${ARG_SOURCES})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${target} ${ARG_SOURCES} ${PARLINT_FUZZ_CORPUS_MAIN})
    add_test(NAME fuzz_corpus.${name} COMMAND ${target} ${ARG_CORPUS})
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  # `make fuzz` finds each target's corpus through this file.
  file(APPEND "${CMAKE_BINARY_DIR}/fuzz-targets.txt" "${target} ${ARG_CORPUS}\n")
endfunction()
