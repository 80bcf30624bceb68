# What keeps a build cheap: the compiler cache with the settings it needs, unity builds, a fast
# linker, and line tables where full debug information buys nothing.

# The compiler cache. Paths are made relative to the checkout, so two checkouts (a developer's and
# CI's clean clone) share cached objects; the framework's build-time stamp and the fresh file times
# of a new clone need the sloppiness. Set here, not in the user's environment, so every way of
# building hits.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(TEQO_CCACHE_LAUNCHER "${CMAKE_COMMAND}" -E env
        "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
        "CCACHE_NOHASHDIR=1"
        "CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime"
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

# Unity builds: a target's sources compile in batches of eight, one translation unit a batch, so
# the framework's headers are read once a batch rather than once a source. A precompiled header
# costs more than it saves here: on a virtual machine the page faults of mapping it into every
# compiler process cost more than parsing the headers, and they do not scale across cores. In a
# batch the anonymous namespaces of its sources are one, so file-level names stay unique across a
# target's sources.
set(TEQO_UNITY_BATCH_SIZE 8)
function(teqo_unity_build target)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TEQO_UNITY_BATCH_SIZE})
    # GCC treats every source of a batch after the first as a header, and so warns of each class
    # that uses a type of the same source's anonymous namespace.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()
