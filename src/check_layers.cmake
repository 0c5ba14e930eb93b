# Fails when a source under src/ includes a header of a layer above its own or
# beside it, or when src/ holds a folder the layer table does not know.
#   cmake [-DSRC_DIR=<src>] [-DSTAMP=<file>] -P check_layers.cmake
# All layers share src/ as their include root, so the compiler would take any
# such include; this is what keeps them pointing one way. The build runs it
# before the core's libraries (the target corvanta_layers), so a wrong include
# stops the build at once, whatever the target.
cmake_minimum_required(VERSION 3.25)
if(NOT SRC_DIR)
  set(SRC_DIR ${CMAKE_CURRENT_LIST_DIR})
endif()
include(${SRC_DIR}/layers.cmake)

set(faults "")

# The table itself: a layer names only layers before it.
set(seen "")
foreach(layer IN LISTS CORVANTA_LAYERS)
  foreach(used IN LISTS CORVANTA_LAYER_${layer}_USES)
    if(NOT used IN_LIST seen)
      string(APPEND faults "layers.cmake: ${layer} names ${used}, which is not below it\n")
    endif()
  endforeach()
  list(APPEND seen ${layer})
endforeach()

file(GLOB entries LIST_DIRECTORIES true RELATIVE ${SRC_DIR} ${SRC_DIR}/*)
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY ${SRC_DIR}/${entry} AND NOT entry IN_LIST CORVANTA_LAYERS)
    string(APPEND faults "${entry}/: a folder that is no layer; give it its place in layers.cmake\n")
  endif()
endforeach()

foreach(layer IN LISTS CORVANTA_LAYERS)
  corvanta_layer_reach(${layer} reach)
  list(JOIN reach ", " reach_text)
  file(GLOB_RECURSE sources RELATIVE ${SRC_DIR} ${SRC_DIR}/${layer}/*.h ${SRC_DIR}/${layer}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${SRC_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      if(header MATCHES "\\.\\.")
        string(APPEND faults "${source}: \"${header}\": name headers from src/, without ..\n")
        continue()
      endif()
      string(REGEX MATCH "^[^/]+/" folder "${header}")
      string(REGEX REPLACE "/$" "" folder "${folder}")
      if(folder IN_LIST CORVANTA_LAYERS AND NOT folder IN_LIST reach)
        string(APPEND faults "${source}: \"${header}\": ${layer} may include only ${reach_text}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes against the layers (src/layers.cmake):\n${faults}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
