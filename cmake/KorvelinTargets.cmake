# Helpers shared by every CMakeLists of the project.

# Warnings as errors for the project's own code (third-party code is never compiled with these).
function(korvelin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror)
  # GCC 12's flow analysis under sanitizer instrumentation reports uninitialised reads inside
  # std::variant and <regex> that the plain builds prove absent; the sanitizers themselves check
  # the real reads at run time.
  if(KORVELIN_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
endfunction()

# korvelin_library(NAME SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
# A static library of the stand-in host; its include root is the repository, so headers are
# included as "standin/part/file.h".
function(korvelin_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_DEPS})
  korvelin_warnings(${name})
endfunction()

# korvelin_test(NAME [MODULE] SOURCES ... [DEPS ...] [LABELS ...])
# One GoogleTest executable; each test case is registered with CTest on its own, so a crash
# fails that case, not the suite. MODULE: the test loads the built module from the plug-ins folder.
function(korvelin_test name)
  cmake_parse_arguments(ARG "MODULE" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE
    KORVELIN_PLUGIN_DIR="${KORVELIN_PLUGIN_DIR}/.."
    KORVELIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  korvelin_warnings(${name})
  if(ARG_MODULE)
    add_dependencies(${name} korvelin_plugin_folder)
  endif()
  # Labels are set on the discovered cases by a small script CTest reads after the list of cases
  # (a list of labels does not survive gtest_discover_tests' PROPERTIES).
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_TESTS)
  if(ARG_LABELS)
    set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${label_script}
      "foreach(t IN LISTS ${name}_TESTS)\n  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${ARG_LABELS}\")\nendforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
  endif()
endfunction()

# korvelin_bench(NAME [MODULE] SOURCES ... [DEPS ...])
function(korvelin_bench name)
  cmake_parse_arguments(ARG "MODULE" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE KORVELIN_PLUGIN_DIR="${KORVELIN_PLUGIN_DIR}/..")
  korvelin_warnings(${name})
  if(ARG_MODULE)
    add_dependencies(${name} korvelin_plugin_folder)
  endif()
endfunction()
