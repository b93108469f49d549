# Helpers every component uses to declare its tests, benchmarks and fuzz targets.
#
# Test labels: "peer" marks tests that start outside programs (ffmpeg, ffprobe, rtmpdump, nginx),
# "bench" marks benchmark runs; run or skip them as a group with ctest -L / -LE.

# lv_add_gtest(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [LOCKS <resources...>]
#              [REALTIME <patterns...>] [LONG <patterns...>])
# LOCKS names resources (such as a fixed port) that no two tests may use at once.
# LONG marks the tests (patterns as for REALTIME) that take half a minute or more: ctest starts
# them first (LV_LONG_TEST_COST).
# REALTIME gives the tests whose names match one of the patterns (regular expressions over
# "Suite.Test") the label "realtime": their verdict needs the real time to pass as it does in use
# (pacing, timers, whole sessions), so scripts/test.sh runs them after the others, few at a time.
# The label "sanitize" (parsers of outside input) also puts the program into the target
# "sanitize_targets", which the sanitizer pass of scripts/test.sh builds.
function(lv_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;LOCKS;REALTIME;LONG" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  # Labels and locks go on once ctest has discovered the tests: gtest_discover_tests's own
  # PROPERTIES would flatten a list of two labels into a label and a stray property name.
  set(properties "")
  if(T_LABELS)
    string(APPEND properties " LABELS [==[${T_LABELS}]==]")
  endif()
  if(T_LOCKS)
    string(APPEND properties " RESOURCE_LOCK [==[${T_LOCKS}]==]")
  endif()
  set(realtime "")
  if(T_REALTIME)
    list(JOIN T_REALTIME "|" pattern)
    set(labels ${T_LABELS} realtime)
    set(realtime "  foreach(test IN LISTS ${name}_TESTS)\n    if(test MATCHES [==[^(${pattern})$]==])\n      set_tests_properties(\${test} PROPERTIES LABELS [==[${labels}]==])\n    endif()\n  endforeach()\n")
  endif()
  if(T_LONG)
    list(JOIN T_LONG "|" pattern)
    string(APPEND realtime "  foreach(test IN LISTS ${name}_TESTS)\n    if(test MATCHES [==[^(${pattern})$]==])\n      set_tests_properties(\${test} PROPERTIES COST ${LV_LONG_TEST_COST})\n    endif()\n  endforeach()\n")
  endif()
  if(properties OR realtime)
    set(file "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
    set(all "")
    if(properties)
      set(all "  set_tests_properties(\${${name}_TESTS} PROPERTIES${properties})\n")
    endif()
    file(WRITE "${file}" "if(${name}_TESTS)\n${all}${realtime}endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
  endif()
  if("sanitize" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY LV_SANITIZE_TARGETS ${name})
  endif()
endfunction()

# A checkout's first ctest run knows no test's length and starts the tests in their order, so a
# long one listed late ends the parallel pass alone. The long ones (benchmark runs, LONG tests and
# others of half a minute or more) get this cost, and ctest starts them first; later runs go by
# the times they measured.
set(LV_LONG_TEST_COST 1000)

# lv_add_bench(<name> SOURCES <files...> LIBS <targets...> [TEST_ARGS <arguments...>])
# Builds a Google Benchmark program and registers one short run of it under the label "bench",
# with TEST_ARGS added to its command line.
function(lv_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS;TEST_ARGS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark_main Threads::Threads)
  add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0.01 ${B_TEST_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS bench COST ${LV_LONG_TEST_COST})
endfunction()

# lv_add_fuzzer(<name> SOURCES <files...> LIBS <targets...> [CORPUS <dir>])
# The sources define LLVMFuzzerTestOneInput. With LV_FUZZ (clang) this is a libFuzzer binary;
# otherwise it links a small driver that replays the corpus and a few thousand seeded random
# inputs, so every build still runs the target as a test.
function(lv_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set(corpus "")
  if(F_CORPUS)
    set(corpus ${F_CORPUS})
  endif()
  if(LV_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    # A fixed-time run; new inputs go to a scratch folder so the committed corpus stays as it is.
    set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
    file(MAKE_DIRECTORY ${scratch})
    add_test(NAME ${name} COMMAND ${name} -max_total_time=${LV_FUZZ_SECONDS} -timeout=10 ${scratch} ${corpus})
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/FuzzReplay.cpp)
    add_test(NAME ${name} COMMAND ${name} ${corpus})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "fuzz;sanitize")
  set_property(GLOBAL APPEND PROPERTY LV_SANITIZE_TARGETS ${name})
endfunction()

# lv_ship_config(<program> <files...>)
# Copies the files of the folder's Config/ beside the built program (its Config/), again whenever
# one changes: the server programs read them from there.
function(lv_ship_config program)
  set(copies "")
  foreach(name ${ARGN})
    set(copy ${CMAKE_CURRENT_BINARY_DIR}/Config/${name})
    add_custom_command(OUTPUT ${copy}
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/Config/${name} ${copy}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Config/${name})
    list(APPEND copies ${copy})
  endforeach()
  add_custom_target(${program}Config ALL DEPENDS ${copies})
  add_dependencies(${program} ${program}Config)
endfunction()
