# Installs the build into a fresh prefix and starts the installed game there:
# it must find its data without --data-root, and the desktop files must be
# where desktops look for them.
#   cmake -DBUILD=<build dir> -DPREFIX=<empty dir> -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}" RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc})")
endif()
foreach(f
    bin/countersteer
    share/countersteer/data/cars.json
    share/applications/io.github.countersteer.Countersteer.desktop
    share/icons/hicolor/scalable/apps/countersteer.svg
    share/metainfo/io.github.countersteer.Countersteer.metainfo.xml)
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "the install lacks ${f}")
  endif()
endforeach()
find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
  execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net
                  "${PREFIX}/share/metainfo/io.github.countersteer.Countersteer.metainfo.xml"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the AppStream metadata is not valid:\n${out}")
  endif()
endif()
# The installed game on its own: a headless run into the garage.
execute_process(COMMAND "${PREFIX}/bin/countersteer" --headless --seconds 2.5 --data-dir "${PREFIX}/save"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "Scene: Garage_scene")
  message(FATAL_ERROR "the installed game did not reach the garage (exit ${rc}):\n${out}")
endif()
if(NOT out MATCHES "Game data from ${PREFIX}/share/countersteer/data")
  message(FATAL_ERROR "the installed game did not read its installed data:\n${out}")
endif()
