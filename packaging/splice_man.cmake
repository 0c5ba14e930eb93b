# Puts the generated list of settings keys in the configured manual page in
# place of its marker line: cmake -DPAGE=in -DKEYS=keys.man -DOUT=out -P splice_man.cmake
file(READ ${PAGE} page)
file(READ ${KEYS} keys)
string(REPLACE "@CORVANTA_SETTINGS_TABLE@\n" "${keys}" page "${page}")
file(WRITE ${OUT} "${page}")
