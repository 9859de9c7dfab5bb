# The Windows build: one program for the GUI subsystem (a double-click opens
# no console), linked statically (libraries and runtimes: see the toolchain
# file) so that it needs no DLL beyond Windows' own, and a portable zip of it
# with its files and every licence.

# The picture and sound sit beside the program.
target_compile_definitions(event-loop-core PRIVATE EVENT_LOOP_ASSETS_FROM_PROGRAM=".")
set_target_properties(event-loop PROPERTIES WIN32_EXECUTABLE ON)

set(zipName "event-loop-${PROJECT_VERSION}-windows-x64")
set(zipFolder "${PROJECT_BINARY_DIR}/${zipName}")
set(licences "${EVENT_LOOP_DEPS}/licences")
add_custom_target(package-zip
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${zipFolder}" "${zipFolder}.zip"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${zipFolder}/licences"
    COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:event-loop>"
        "${PROJECT_SOURCE_DIR}/assets/fenwix.jpg" "${PROJECT_SOURCE_DIR}/assets/high.wav"
        "${PROJECT_SOURCE_DIR}/LICENSE.txt" "${PROJECT_SOURCE_DIR}/packaging/windows/README.txt"
        "${zipFolder}"
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${licences}" "${zipFolder}/licences"
    COMMAND ${CMAKE_COMMAND} -E tar cf "${zipName}.zip" --format=zip "${zipName}"
    WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
    DEPENDS event-loop
    COMMENT "Writing ${zipName}.zip"
    VERBATIM)
