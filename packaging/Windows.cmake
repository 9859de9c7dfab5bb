# The Windows build: one program for the GUI subsystem (a double-click opens
# no console), linked statically (libraries and runtimes: see the toolchain
# file) so that it needs no DLL beyond Windows' own, stripped, with its icon,
# version and manifest as resources; and a portable zip of it with its files
# and every licence.

# The picture and sound sit beside the program.
target_compile_definitions(app PRIVATE EVENT_LOOP_ASSETS_FROM_PROGRAM=".")
set_target_properties(event-loop PROPERTIES WIN32_EXECUTABLE ON)
# Stripped, and without the link's time in its header (nor, then, a
# checksum that follows it): the same program wherever it is built.
target_link_options(event-loop PRIVATE -s -Wl,--no-insert-timestamp)

# The resources. The icon is packed from the launcher's PNGs.
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(windowsDir "${PROJECT_SOURCE_DIR}/packaging/windows")
set(EVENT_LOOP_ICON "${PROJECT_BINARY_DIR}/event-loop.ico")
set(EVENT_LOOP_MANIFEST "${PROJECT_BINARY_DIR}/event-loop.manifest")
set(iconImages "")
foreach(size IN ITEMS 16 24 32 48 64 128 256)
    list(APPEND iconImages "${PROJECT_SOURCE_DIR}/packaging/icons/event-loop-${size}.png")
endforeach()
add_custom_command(
    OUTPUT "${EVENT_LOOP_ICON}"
    COMMAND Python3::Interpreter "${windowsDir}/make-icon.py" "${EVENT_LOOP_ICON}" ${iconImages}
    DEPENDS "${windowsDir}/make-icon.py" ${iconImages}
    COMMENT "Packing the icon"
    VERBATIM)
configure_file("${windowsDir}/event-loop.manifest.in" "${EVENT_LOOP_MANIFEST}" @ONLY)
configure_file("${windowsDir}/event-loop.rc.in" "${PROJECT_BINARY_DIR}/event-loop.rc" @ONLY)
target_sources(event-loop PRIVATE "${PROJECT_BINARY_DIR}/event-loop.rc")
set_source_files_properties("${PROJECT_BINARY_DIR}/event-loop.rc" PROPERTIES
    OBJECT_DEPENDS "${EVENT_LOOP_ICON};${EVENT_LOOP_MANIFEST}")

# The zip. Its text files have Windows' line endings, for Notepad; it is
# written the same wherever it is made (make-zip.py says how).
set(zipName "event-loop-${PROJECT_VERSION}-windows-x64")
set(zipFolder "${PROJECT_BINARY_DIR}/${zipName}")
set(EVENT_LOOP_LICENCES "" CACHE PATH
    "The licences of the libraries linked in, for the zip (the windows preset names them)")
if(NOT IS_DIRECTORY "${EVENT_LOOP_LICENCES}")
    message(FATAL_ERROR "EVENT_LOOP_LICENCES (\"${EVENT_LOOP_LICENCES}\") names no folder: "
        "bash scripts/windows.sh builds the libraries and their licences")
endif()
# The libraries linked into the program (SDL_image is built for the tests only).
set(zipLicences "")
foreach(library IN ITEMS SDL2 SDL2_mixer libjpeg-turbo mingw-w64-and-winpthreads gcc-runtime)
    list(APPEND zipLicences "${EVENT_LOOP_LICENCES}/${library}.txt")
endforeach()
add_custom_target(package-zip
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${zipFolder}" "${zipFolder}.zip"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${zipFolder}/licences"
    COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:event-loop>"
        "${PROJECT_SOURCE_DIR}/assets/fenwix.jpg" "${PROJECT_SOURCE_DIR}/assets/high.wav"
        "${zipFolder}"
    COMMAND ${CMAKE_COMMAND} -DINTO=${zipFolder}
        "-DFILES=${PROJECT_SOURCE_DIR}/LICENSE.txt;${windowsDir}/README.txt"
        -P "${windowsDir}/crlf.cmake"
    COMMAND ${CMAKE_COMMAND} -DINTO=${zipFolder}/licences
        "-DFILES=${zipLicences}"
        -P "${windowsDir}/crlf.cmake"
    COMMAND Python3::Interpreter "${windowsDir}/make-zip.py" "${zipFolder}.zip" "${zipFolder}"
        "${PROJECT_SOURCE_DIR}"
    WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
    DEPENDS event-loop "${windowsDir}/make-zip.py"
    COMMENT "Writing ${zipName}.zip"
    VERBATIM)
