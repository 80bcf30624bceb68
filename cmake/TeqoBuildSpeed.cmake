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
#
# The batches are written here rather than by CMake's own unity builds, whose batch files include
# each source by its absolute path: every object would then miss the compiler cache in a checkout
# at another path. Ours include them relative to the batch file, as the compiler cache sees the
# rest of the command line. A source builds alone where it asks to (SKIP_UNITY_BUILD_INCLUSION) or
# has options or definitions of its own. The batches are written once the target's folder has set
# all its sources' properties.
set(TEQO_UNITY_BATCH_SIZE 8)
function(teqo_unity_build target)
    # A deferred call reads its arguments' variables when it runs: the name goes in as text.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL teqo_write_unity_batches [[${target}]])")
    # GCC treats every source of a batch after the first as a header, and so warns of each class
    # that uses a type of the same source's anonymous namespace.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

function(teqo_write_unity_batches target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(sourceFolder ${target} SOURCE_DIR)
    get_target_property(binaryFolder ${target} BINARY_DIR)
    set(batchFolder "${binaryFolder}/${target}_batches")
    set(batchSources)
    set(batchNumber 0)
    set(batchText "")
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.cpp$" OR source MATCHES "^\\$<")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${sourceFolder}" OUTPUT_VARIABLE sourcePath)
        set(ownsSettings FALSE)
        foreach(property SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY GENERATED COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
            get_source_file_property(value "${sourcePath}" TARGET_DIRECTORY ${target} ${property})
            if(value)
                set(ownsSettings TRUE)
            endif()
        endforeach()
        if(ownsSettings)
            continue()
        endif()
        file(RELATIVE_PATH includePath "${batchFolder}" "${sourcePath}")
        string(APPEND batchText "#include \"${includePath}\"\n")
        list(APPEND batchSources "${sourcePath}")
        list(LENGTH batchSources inBatch)
        math(EXPR inBatchModulo "${inBatch} % ${TEQO_UNITY_BATCH_SIZE}")
        if(inBatchModulo EQUAL 0)
            teqo_close_unity_batch()
        endif()
    endforeach()
    teqo_close_unity_batch()
    set_source_files_properties(${batchSources} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
endfunction()

# Writes the batch collected so far (only when its text changed, so a new configuration rebuilds
# nothing) and adds it to the target.
macro(teqo_close_unity_batch)
    if(NOT batchText STREQUAL "")
        set(batchFile "${batchFolder}/batch${batchNumber}.cpp")
        file(CONFIGURE OUTPUT "${batchFile}" CONTENT "${batchText}" @ONLY)
        target_sources(${target} PRIVATE "${batchFile}")
        math(EXPR batchNumber "${batchNumber} + 1")
        set(batchText "")
    endif()
endmacro()
