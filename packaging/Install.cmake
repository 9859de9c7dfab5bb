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
target_compile_definitions(app PRIVATE
    EVENT_LOOP_ASSETS_FROM_PROGRAM="${EVENT_LOOP_ASSETS_FROM_PROGRAM}")

# The launcher, written at install time for the prefix installed to.
configure_file(packaging/install-launcher.cmake.in
    "${PROJECT_BINARY_DIR}/packaging/install-launcher.cmake" @ONLY)
install(SCRIPT "${PROJECT_BINARY_DIR}/packaging/install-launcher.cmake")
