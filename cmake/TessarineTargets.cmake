# Helpers shared by the per-layer CMakeLists files.

set(TESSARINE_WARNINGS -Wall -Wextra -Wpedantic)

# Collects the C++ sources of a folder (recursively), so a new file needs no CMake edit.
# EXCLUDE_DIRS names sub-folders that belong to another target.
function(tessarine_collect_sources out_var dir)
    cmake_parse_arguments(ARG "" "" "EXCLUDE_DIRS" ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
    foreach(excluded IN LISTS ARG_EXCLUDE_DIRS)
        list(FILTER found EXCLUDE REGEX "^${dir}/${excluded}/")
    endforeach()
    set(${out_var} ${found} PARENT_SCOPE)
endfunction()

# Adds one GoogleTest executable built from every test source of a folder.
function(tessarine_add_test_suite name dir)
    cmake_parse_arguments(ARG "" "LABEL" "LIBRARIES" ${ARGN})
    file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
    if(NOT test_sources)
        return()
    endif()
    add_executable(${name} ${test_sources})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_compile_options(${name} PRIVATE ${TESSARINE_WARNINGS})
    target_include_directories(${name} PRIVATE "${dir}" "${PROJECT_SOURCE_DIR}/Tests")
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gmock GTest::gtest_main)
    set(label unit)
    if(ARG_LABEL)
        set(label ${ARG_LABEL})
    endif()
    # Leaks inside system libraries are not ours to fix; the file lists them.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${label}
        ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/Tests/LeakSanitizer.supp:print_suppressions=0")
endfunction()
