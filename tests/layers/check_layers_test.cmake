# The layer check against small source trees, one case each: the includes
# it must take and the ones it must refuse, with what it says about them.
#   cmake -DSRC_DIR=<src> -DWORK_DIR=<scratch folder> -P check_layers_test.cmake
cmake_minimum_required(VERSION 3.25)

# case name; file under src/; its text; PASS or the text the refusal must hold;
# optionally a line added to the layer table.
set(cases
  "down two layers|monitor/a.cpp|#include \"protocol/session.h\"|PASS|"
  "own folder, a root header, a system header|clock/a.h|#include \"clock/b.h\"\n#include \"corvanta_version.h\"\n#include <vector>|PASS|"
  "routing over supervision|station/a.cpp|#include \"supervision/supervisor.h\"|PASS|"
  "windows over history|ui/a.cpp|#include \"history/history_search.h\"|PASS|"
  "sibling|remote/a.cpp|#include \"monitor/poll.h\"|remote/a.cpp: \"monitor/poll.h\": remote may include only remote, link, protocol|"
  "up|link/a.h|#include \"station/dispatch.h\"|link/a.h: \"station/dispatch.h\"|"
  "supervision under routing|supervision/a.cpp|#include \"station/change_outbox.h\"|supervision/a.cpp: \"station/change_outbox.h\"|"
  "core over platform|config/a.cpp|#include \"platform/settings.h\"|config/a.cpp: \"platform/settings.h\"|"
  "spaced directive|history/a.cpp|  #  include \"app/main.h\"|history/a.cpp: \"app/main.h\"|"
  "out of the folder|ui/a.cpp|#include \"../monitor/poll.h\"|without ..|"
  "folder unknown to the table|extras/a.cpp|#include \"protocol/frames.h\"|extras/: a folder that is no layer|"
  "table naming a layer above|protocol/a.cpp||link names station, which is not below it|set(CORVANTA_LAYER_link_USES protocol station)")

set(failures "")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 file)
  list(GET parts 2 text)
  list(GET parts 3 expected)
  list(GET parts 4 table_line)
  math(EXPR index "${index} + 1")
  set(tree ${WORK_DIR}/case${index})
  file(REMOVE_RECURSE ${tree})
  file(MAKE_DIRECTORY ${tree})
  file(COPY ${SRC_DIR}/layers.cmake ${SRC_DIR}/check_layers.cmake DESTINATION ${tree})
  if(table_line)
    file(APPEND ${tree}/layers.cmake "${table_line}\n")
  endif()
  string(REPLACE "\\n" "\n" text "${text}")
  file(WRITE ${tree}/${file} "${text}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSRC_DIR=${tree} -P ${tree}/check_layers.cmake
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # CMake wraps long messages; compare the words alone.
  string(REGEX REPLACE "[ \t\n]+" " " said "${out}${err}")
  if(expected STREQUAL "PASS")
    if(NOT result EQUAL 0)
      string(APPEND failures "${name}: refused, should pass:\n${out}${err}\n")
    endif()
  elseif(result EQUAL 0)
    string(APPEND failures "${name}: passed, should be refused\n")
  else()
    string(FIND "${said}" "${expected}" at)
    if(at EQUAL -1)
      string(APPEND failures "${name}: refused without \"${expected}\":\n${out}${err}\n")
    endif()
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
