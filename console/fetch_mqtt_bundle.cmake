# cmake -DSOURCE=console -DWORK=dir -DOUT=dir -DSTAMP=file -P fetch_mqtt_bundle.cmake
# npm ci from the lock file (no scripts run), then the bundle is copied as it is.
# A console without its MQTT client cannot connect: when npm is missing, or the
# registry answers and the fetch still fails, the build fails. Only a registry
# that cannot be reached at all (a machine offline) leaves the console without
# its client, and console/UNAVAILABLE says so.
file(MAKE_DIRECTORY ${WORK} ${OUT})
file(REMOVE ${OUT}/UNAVAILABLE)
configure_file(${SOURCE}/package.json ${WORK}/package.json COPYONLY)
configure_file(${SOURCE}/package-lock.json ${WORK}/package-lock.json COPYONLY)
find_program(NPM npm)
if(NOT NPM)
  message(FATAL_ERROR "The site console needs npm to fetch its MQTT client (Debian: apt-get install npm; scripts/setup.sh)")
endif()
execute_process(COMMAND ${NPM} ci --omit=dev --ignore-scripts --no-audit --no-fund --loglevel=error
  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err TIMEOUT 300)
if(rc EQUAL 0 AND EXISTS ${WORK}/node_modules/mqtt/dist/mqtt.min.js)
  configure_file(${WORK}/node_modules/mqtt/dist/mqtt.min.js ${OUT}/mqtt.min.js COPYONLY)
  configure_file(${WORK}/node_modules/mqtt/LICENSE.md ${OUT}/mqtt-LICENSE.md COPYONLY)
  file(TOUCH ${STAMP})
  return()
endif()
string(STRIP "${err}" err)
file(REMOVE ${OUT}/mqtt.min.js)
# Was it the network? npm ping asks the configured registry and nothing else.
execute_process(COMMAND ${NPM} ping --loglevel=error WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE ping OUTPUT_QUIET ERROR_VARIABLE ping_err TIMEOUT 60)
if(ping EQUAL 0)
  message(FATAL_ERROR "npm ci could not fetch the site console's MQTT client although the registry answers:\n${err}")
endif()
execute_process(COMMAND ${NPM} config get registry OUTPUT_VARIABLE registry OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
string(STRIP "${ping_err}" ping_err)
if(NOT ping_err)
  set(ping_err "${err}")
endif()
string(REGEX REPLACE "\n.*" "" first "${ping_err}")
set(why "the npm registry ${registry} cannot be reached (${first}), so npm ci could not fetch the mqtt package")
message(WARNING "The site console has no MQTT client: ${why}. Build again where the registry can be reached; "
  "the package check refuses this build.")
file(WRITE ${OUT}/UNAVAILABLE "${why}\n")
file(TOUCH ${STAMP})
