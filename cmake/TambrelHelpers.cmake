# One static library per source folder: every .cpp in the folder belongs to it, so adding a file
# needs no edit here. A folder with no sources yet gives an interface library of its headers.
function(tambrel_library name dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# A test whose outcome may depend on who runs it carries the label "users": tools/test, run as
# root, runs those again as an ordinary user (tools/ordinary-user). A program or script of tests
# has it when one of its files names a call that TAMBREL_USER_CALLS lists: owners, modes (which
# root ignores), acting as another user or asking who runs, mounts and name spaces, device nodes,
# and the helpers of tests/testsupport that make such calls (OrdinaryUser, RunOnSmallDisk). The
# files are read at configure, which tools/test runs every time.
set(TAMBREL_USER_CALLS
    "chown|chmod|permissions\\(|OrdinaryUser|get(e)?uid|set(e|re|res)?[ug]id|setgroups|setpriv|runuser|unshare|CLONE_NEW|mount\\(|RunOnSmallDisk|mknod")
function(tambrel_user_label out)
  set(_label "")
  foreach(_file ${ARGN})
    file(STRINGS ${_file} _calls REGEX "${TAMBREL_USER_CALLS}")
    if(_calls)
      set(_label users)
      break()
    endif()
  endforeach()
  set(${out} "${_label}" PARENT_SCOPE)
endfunction()

# A Python script of tests, run by the system's interpreter with the given arguments, labelled by
# its own text as above.
function(tambrel_python_test name script)
  add_test(NAME ${name} COMMAND ${Python3_EXECUTABLE} ${script} ${ARGN})
  tambrel_user_label(_label ${script})
  set_tests_properties(${name} PROPERTIES LABELS "${_label}")
endfunction()

# One GoogleTest executable per test folder, each test case its own ctest entry. A suite declared
# while TAMBREL_SANITIZED_SUITE is ON is one the sanitizer build compiles (target
# sanitized_suites, which must exist) and runs (its tests carry the label "sanitized"). The labels
# of its tests, "users" among them where it is due, are kept in the target's property
# TAMBREL_LABELS for other runs of the program. A declared folder without tests is an error: a
# suite would otherwise go missing without a word.
include(GoogleTest)
option(TAMBREL_UNITY_TESTS "Compile each test suite as one unit" ON)
function(tambrel_tests name dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT _srcs)
    message(FATAL_ERROR "${name}: no tests in ${dir}")
  endif()
  add_executable(${name} ${_srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARGN} tam_testsupport GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE TAMBREL_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  # Each suite compiles as one unit: parsing GoogleTest's and Qt's headers once per suite instead
  # of once per file halves the tests' build. A file's unnamed namespace therefore shares the
  # suite's: helpers that two files need go to a header of the folder or of testsupport.
  if(TAMBREL_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # A fixture in a file's unnamed namespace reads, in the unit, as one declared in a header.
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  tambrel_user_label(_labels ${_srcs})
  if(TAMBREL_SANITIZED_SUITE)
    list(APPEND _labels sanitized)
    add_dependencies(sanitized_suites ${name})
  endif()
  set_target_properties(${name} PROPERTIES TAMBREL_LABELS "${_labels}")
  # The discovery passes a property's value on as one word: a list would be split into further
  # properties (the suite losing "sanitized" behind "users"), so its labels go as one, "users+sanitized",
  # which a label filter (a regular expression found in a label) takes for either.
  string(JOIN "+" _joined ${_labels})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${_joined}"
    DISCOVERY_TIMEOUT 60)
endfunction()
