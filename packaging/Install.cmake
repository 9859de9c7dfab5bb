include(GNUInstallDirs)

install(TARGETS event-loop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES assets/fenwix.jpg assets/high.wav DESTINATION ${CMAKE_INSTALL_DATADIR}/event-loop)

foreach(size IN ITEMS 16 24 32 48 64 128 256)
    install(FILES packaging/icons/event-loop-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        RENAME event-loop.png)
endforeach()

# The program reads its assets from the working directory, so the launcher
# starts it in the installed assets folder. The launcher is written at
# install time, under the prefix actually installed to (cmake --install
# --prefix, as packaging does), not the one configured.
install(CODE "
    set(EVENT_LOOP_EXEC \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/event-loop\")
    set(EVENT_LOOP_ASSETS \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/event-loop\")
    # One file per destination, so installs side by side do not mix.
    string(MD5 destination \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(launcher \"${PROJECT_BINARY_DIR}/packaging/event-loop-\${destination}.desktop\")
    configure_file(\"${PROJECT_SOURCE_DIR}/packaging/event-loop.desktop.in\" \"\${launcher}\" @ONLY)
    file(INSTALL \"\${launcher}\" RENAME event-loop.desktop
        DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME event-loop)
set(CPACK_PACKAGE_VENDOR "Event Loop developers")
set(CPACK_PACKAGE_CONTACT "Event Loop maintainers <maintainers@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "A small SDL2 desktop demo: a blue window with a picture shrunk to a sprite, "
    "moved by the arrow keys across a window that wraps around at every edge, "
    "with a blip on every key press.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
