# Our sources, by folder, bottom layer first (the README gives the order; scripts/check-layers
# keeps it). New files are picked up at the next build.
set(TEQO_SOURCE_FOLDERS
    utilities workspace service account cloud theme ara platform web processor commands editor standalone)

set(TEQO_SOURCES)
foreach(folder IN LISTS TEQO_SOURCE_FOLDERS)
    file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h")
    list(APPEND TEQO_SOURCES ${folder_sources})
endforeach()

# The updater is a program of its own, built beside the standalone program; so is the program
# that writes the analysis model folder at build time.
list(FILTER TEQO_SOURCES EXCLUDE REGEX "/platform/updater/")
list(FILTER TEQO_SOURCES EXCLUDE REGEX "/standalone/analysis/generator/")
