include(GNUInstallDirs)

# The one name that needs a domain of the publisher's own: the AppStream
# component id, which also names the launcher and the metadata file.
set(EVENT_LOOP_APP_ID "org.example.eventloop" CACHE STRING
    "Reverse-DNS id of the application in software centres")

# The picture and sound go under DATADIR (Debian moves it for games); what
# desktops look for stays under DATAROOTDIR and MANDIR wherever DATADIR is.
set(EVENT_LOOP_ASSETS_DIR "${CMAKE_INSTALL_DATADIR}/event-loop")

install(TARGETS event-loop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES assets/fenwix.jpg assets/high.wav DESTINATION ${EVENT_LOOP_ASSETS_DIR})
install(FILES LICENSE.txt DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/event-loop.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

foreach(size IN ITEMS 16 24 32 48 64 128 256)
    install(FILES packaging/icons/event-loop-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
        RENAME event-loop.png)
endforeach()

configure_file(packaging/event-loop.metainfo.xml.in
    "${PROJECT_BINARY_DIR}/packaging/${EVENT_LOOP_APP_ID}.metainfo.xml" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/packaging/${EVENT_LOOP_APP_ID}.metainfo.xml"
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)

# Where the installed program finds the installed assets, from its own
# folder, so that the hint it gives holds under any prefix or DESTDIR.
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_BINDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
    OUTPUT_VARIABLE binDir)
cmake_path(ABSOLUTE_PATH EVENT_LOOP_ASSETS_DIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
    OUTPUT_VARIABLE assetsDir)
file(RELATIVE_PATH EVENT_LOOP_ASSETS_FROM_PROGRAM "${binDir}" "${assetsDir}")
target_compile_definitions(event-loop-core PRIVATE
    EVENT_LOOP_ASSETS_FROM_PROGRAM="${EVENT_LOOP_ASSETS_FROM_PROGRAM}")

# The program reads its assets from the working directory, so the launcher
# starts it in the installed assets folder. The launcher is written at
# install time, with the full paths under the prefix actually installed to
# (cmake --install --prefix, as packaging does), not the one configured:
# relative dirs are taken from that prefix, absolute ones as they are.
install(CODE "
    set(exec \"${CMAKE_INSTALL_BINDIR}/event-loop\")
    set(assets \"${EVENT_LOOP_ASSETS_DIR}\")
    foreach(path IN ITEMS exec assets)
        if(NOT IS_ABSOLUTE \"\${\${path}}\")
            set(\${path} \"\${CMAKE_INSTALL_PREFIX}/\${\${path}}\")
        endif()
        cmake_path(NORMAL_PATH \${path})
    endforeach()
    set(EVENT_LOOP_EXEC \"\${exec}\")
    set(EVENT_LOOP_ASSETS \"\${assets}\")
    # One file per destination, so installs side by side do not mix.
    string(MD5 destination \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(launcher \"${PROJECT_BINARY_DIR}/packaging/\${destination}/${EVENT_LOOP_APP_ID}.desktop\")
    configure_file(\"${PROJECT_SOURCE_DIR}/packaging/event-loop.desktop.in\" \"\${launcher}\" @ONLY)
    set(applications \"${CMAKE_INSTALL_DATAROOTDIR}/applications\")
    if(NOT IS_ABSOLUTE \"\${applications}\")
        set(applications \"\${CMAKE_INSTALL_PREFIX}/\${applications}\")
    endif()
    file(INSTALL \"\${launcher}\" DESTINATION \"\${applications}\")
")
