# The layers of src/, one folder each, lowest first. A folder may include its
# own headers and those of the layers it names here, and of the layers those
# name in turn; nothing else under src/. A layer names only layers listed
# before it, so no include can go up or sideways. src/CMakeLists.txt links
# each core library to the layers it names; check_layers.cmake holds every
# source to this table before anything is compiled.
#
#   protocol                     frames, SessionState, Station and its interfaces, the two modes
#   link                         port setup, pacer, transmitter, settle wait
#   monitor | remote | clock     polling and logs | the Remote Keyboard | the clock dialog
#   supervision | history | document
#   site                         the site bus; needs the supervision's rows
#   config | station             the settings table (checks the site's names) | the routing
#   notify                       the notifier: its rules, rows, queue and settings over the
#                                config layer, and its delivery channels (libcurl, a child
#                                process); Qt-free, built by notify/CMakeLists.txt
#   platform                     Qt and the OS behind the core's interfaces, the engine's thread
#   ui                           the windows
#   app                          main()
#   notify-app                   the notifier's main(): the site client, the sending thread
set(CORVANTA_LAYERS
  protocol link monitor remote clock supervision history document site config station notify
  platform ui app notify-app)
# The Qt-free ones, which make up corvanta_core.
set(CORVANTA_CORE_LAYERS
  protocol link monitor remote clock supervision history document site config station)

set(CORVANTA_LAYER_protocol_USES "")
set(CORVANTA_LAYER_link_USES protocol)
set(CORVANTA_LAYER_monitor_USES link)
set(CORVANTA_LAYER_remote_USES link)
set(CORVANTA_LAYER_clock_USES link)
set(CORVANTA_LAYER_supervision_USES monitor)
set(CORVANTA_LAYER_history_USES monitor)
set(CORVANTA_LAYER_document_USES "")
set(CORVANTA_LAYER_site_USES supervision)
set(CORVANTA_LAYER_config_USES site)
set(CORVANTA_LAYER_station_USES monitor remote clock supervision)
set(CORVANTA_LAYER_notify_USES config)
set(CORVANTA_LAYER_platform_USES station site config)
set(CORVANTA_LAYER_ui_USES platform history document)
set(CORVANTA_LAYER_app_USES ui)
set(CORVANTA_LAYER_notify-app_USES platform notify)

# Every layer <layer> may include: itself, what it names, and so on down.
function(corvanta_layer_reach layer out)
  set(reach ${layer})
  set(todo ${CORVANTA_LAYER_${layer}_USES})
  while(todo)
    list(POP_FRONT todo next)
    if(NOT next IN_LIST reach)
      list(APPEND reach ${next})
      list(APPEND todo ${CORVANTA_LAYER_${next}_USES})
    endif()
  endwhile()
  set(${out} ${reach} PARENT_SCOPE)
endfunction()
