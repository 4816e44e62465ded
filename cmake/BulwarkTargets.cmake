# Our libraries are OBJECT libraries: their component registrations run from static
# initialisers, which a static archive would let the linker drop. An executable links the
# closure of the bulwark libraries it names (bulwark_link does that).

# bulwark_library(NAME DEPS ... [PRIVATE_DEPS ...]): one library per source folder, globbed.
function(bulwark_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    message(WARNING "${name}: no sources yet in ${CMAKE_CURRENT_SOURCE_DIR}")
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    return()
  endif()
  add_library(${name} OBJECT ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set(own "")
  foreach(d ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
    if(d MATCHES "^bw_")
      list(APPEND own ${d})
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY BW_DEPS_${name} "${own}")
endfunction()

function(_bulwark_closure out)
  set(todo ${ARGN})
  set(seen "")
  while(todo)
    list(POP_FRONT todo item)
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_property(more GLOBAL PROPERTY BW_DEPS_${item})
    list(APPEND todo ${more})
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# bulwark_link(TARGET libs...): links the libraries and every bulwark library they need.
function(bulwark_link target)
  set(own "")
  set(other "")
  foreach(d ${ARGN})
    if(d MATCHES "^bw_")
      list(APPEND own ${d})
    else()
      list(APPEND other ${d})
    endif()
  endforeach()
  _bulwark_closure(all ${own})
  target_link_libraries(${target} PRIVATE ${all} ${other})
endfunction()

# bulwark_test(NAME [LABEL label] SOURCES ... DEPS ...): a GoogleTest binary registered with CTest.
function(bulwark_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # A fuzz harness replays the corpus folder beside it. Its folder comes from here, not from
  # __FILE__, which a compiler cache with a base directory turns into a relative path.
  foreach(src ${ARG_SOURCES})
    if(src MATCHES "_fuzz\\.cpp$")
      set_property(SOURCE ${src} APPEND PROPERTY COMPILE_DEFINITIONS
        "BULWARK_HARNESS_DIR=\"${CMAKE_CURRENT_SOURCE_DIR}\"")
    endif()
  endforeach()
  bulwark_link(${name} ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  # gtest_discover_tests passes one ENVIRONMENT entry through; the rest of the test
  # environment (audio driver, data folder, sanitizer options) is set by scripts/test.sh.
  include(GoogleTest)
  gtest_discover_tests(${name} PROPERTIES LABELS ${ARG_LABEL}
    ENVIRONMENT "SDL_VIDEODRIVER=dummy"
    DISCOVERY_TIMEOUT 60)
endfunction()

# bulwark_bench(NAME SOURCES ... DEPS ...): a Google Benchmark binary.
function(bulwark_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  bulwark_link(${name} ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/bench)
endfunction()

# bulwark_fuzzer(NAME SOURCES ... DEPS ...): a libFuzzer target (BULWARK_FUZZ builds only, clang).
# The harness source defines LLVMFuzzerTestOneInput under BULWARK_FUZZ_MAIN; the same source
# is compiled into the test that replays the corpus.
function(bulwark_fuzzer name)
  if(NOT BULWARK_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_definitions(${name} PRIVATE BULWARK_FUZZ_MAIN)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  bulwark_link(${name} ${ARG_DEPS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
endfunction()
