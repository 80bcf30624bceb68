# What keeps a build cheap: the compiler cache with the settings it needs, precompiled headers,
# a fast linker, and line tables where full debug information buys nothing.

# The compiler cache. Paths are made relative to the checkout, so two checkouts (a developer's and
# CI's clean clone) share cached objects; precompiled headers need the time and define
# sloppiness. Set here, not in the user's environment, so every way of building hits.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(TEQO_CCACHE_LAUNCHER "${CMAKE_COMMAND}" -E env
        "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
        "CCACHE_NOHASHDIR=1"
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
        "CCACHE_MAXSIZE=20G"
        "${CCACHE_PROGRAM}")
    set(CMAKE_C_COMPILER_LAUNCHER ${TEQO_CCACHE_LAUNCHER})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${TEQO_CCACHE_LAUNCHER})
endif()

# lld links the large test executables in a fraction of the time of the default linker. The
# release build keeps the default one, which runs the compiler's link-time optimisation.
find_program(TEQO_LLD ld.lld)
if(TEQO_LLD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_link_options($<$<NOT:$<CONFIG:Release>>:-fuse-ld=lld>)
endif()

# The sanitizer builds' reports need only file and line: line tables are a fraction of the full
# debug information to write, cache and link.
if(TEQO_SANITIZE_ADDRESS OR TEQO_SANITIZE_THREAD OR TEQO_FUZZ)
    add_compile_options(-g1)
endif()

# The release build is optimised at link time, its partitions on every core rather than one
# after another.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<CONFIG:Release>:-flto=auto>)
    add_link_options($<$<CONFIG:Release>:-flto=auto>)
endif()

# Precompiled headers hold only what lies outside our tree (the framework, the test framework and
# the standard library), so a change to one of our headers never rebuilds them.
set(TEQO_PRECOMPILED_STANDARD_HEADERS
    <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdlib> <cstring>
    <functional> <limits> <map> <memory> <mutex> <optional> <set> <string> <thread> <utility>
    <vector>)
set(TEQO_PRECOMPILED_NON_GUI_HEADERS
    <juce_core/juce_core.h> <juce_events/juce_events.h> <juce_data_structures/juce_data_structures.h>
    <juce_audio_basics/juce_audio_basics.h> <juce_audio_formats/juce_audio_formats.h>
    <juce_cryptography/juce_cryptography.h>)
set(TEQO_PRECOMPILED_GUI_HEADERS
    <juce_graphics/juce_graphics.h> <juce_gui_basics/juce_gui_basics.h> <juce_gui_extra/juce_gui_extra.h>
    <juce_audio_devices/juce_audio_devices.h> <juce_audio_processors/juce_audio_processors.h>
    <juce_audio_utils/juce_audio_utils.h>)

# teqo_precompile(TARGET [TESTS] [NO_GUI]): the target's C++ sources share one precompiled header;
# TESTS adds the test frameworks, NO_GUI leaves out the framework's GUI, device and plug-in modules
# (for targets that build without them).
option(TEQO_PCH "precompiled headers" ON)
option(TEQO_UNITY "unity" OFF)
set(TEQO_UNITY_SIZE 8 CACHE STRING "batch")
function(teqo_precompile target)
    if(TEQO_UNITY AND NOT "NO_UNITY" IN_LIST ARGN)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TEQO_UNITY_SIZE})
        target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
    if(NOT TEQO_PCH)
        return()
    endif()
    set(headers ${TEQO_PRECOMPILED_STANDARD_HEADERS} ${TEQO_PRECOMPILED_NON_GUI_HEADERS})
    if(NOT "NO_GUI" IN_LIST ARGN)
        list(APPEND headers ${TEQO_PRECOMPILED_GUI_HEADERS})
    endif()
    if("TESTS" IN_LIST ARGN)
        list(APPEND headers <gtest/gtest.h> <gmock/gmock.h>)
    endif()
    list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
    list(TRANSFORM headers APPEND ">")
    target_precompile_headers(${target} PRIVATE ${headers})
    # Clang stamps its precompiled headers with the time, which the compiler cache cannot see.
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endif()
endfunction()
