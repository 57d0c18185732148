# Shared compile settings and the one-library-per-folder helper.

add_library(lingdu_options INTERFACE)
target_include_directories(lingdu_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(lingdu_options INTERFACE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
if(LINGDU_WERROR)
  target_compile_options(lingdu_options INTERFACE -Werror)
  # GCC 12's flow analysis misfires on std::optional<std::string> temporaries and inlined
  # string copies depending on the sanitizer and optimisation level: warn, don't fail.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(lingdu_options INTERFACE -Wno-error=maybe-uninitialized -Wno-error=restrict)
  endif()
endif()
target_compile_definitions(lingdu_options INTERFACE
  LINGDU_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  LINGDU_RESOURCE_DIR="${PROJECT_SOURCE_DIR}/resources")
if(LINGDU_SANITIZE)
  target_compile_options(lingdu_options INTERFACE -fsanitize=${LINGDU_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(lingdu_options INTERFACE -fsanitize=${LINGDU_SANITIZE})
endif()
if(LINGDU_FUZZ)
  target_compile_options(lingdu_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
target_link_libraries(lingdu_options INTERFACE Threads::Threads)

# lingdu_library(NAME DEPS...) builds every .cpp of the calling folder into lingdu_NAME.
function(lingdu_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(sources)
    add_library(lingdu_${name} STATIC ${sources})
    target_link_libraries(lingdu_${name} PUBLIC lingdu_options ${ARGN})
  else()
    add_library(lingdu_${name} INTERFACE)
    target_link_libraries(lingdu_${name} INTERFACE lingdu_options ${ARGN})
  endif()
endfunction()

# lingdu_test(NAME LIBS... [LABELS l...]) builds tests/NAME/*.cpp into test_NAME.
function(lingdu_test name)
  cmake_parse_arguments(T "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main lingdu_testsupport)
  if("lingdu_server" IN_LIST T_LIBS AND TARGET lingdu_servicefixture)
    target_link_libraries(test_${name} PRIVATE lingdu_servicefixture)
  endif()
  add_test(NAME ${name} COMMAND test_${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT 600
    ENVIRONMENT "LINGDU_BUILD_DIR=${PROJECT_BINARY_DIR};LINGDU_RADIO=simulated")
endfunction()
