# The web build: a static site (EVENT_LOOP_SITE_DIR), made of the page (its
# HTML, style and script) and its icon, the program
# (event-loop.js and event-loop.wasm) and its picture and sound packed into
# assets.data, which assets.js puts in the program's working directory
# before it starts. They are made under their plain names in
# EVENT_LOOP_SITE_FILES_DIR, then published with their versions in their
# names (version-site.py says why). The packing is a step of its own, so
# the same program can be handed other files (the tests do).
set(EVENT_LOOP_SITE_DIR "${PROJECT_BINARY_DIR}/site" CACHE PATH "Where the web build puts its site")
set(EVENT_LOOP_SITE_FILES_DIR "${PROJECT_BINARY_DIR}/site-files")
set(EVENT_LOOP_FILE_PACKAGER /usr/share/emscripten/tools/file_packager.py)

# The picture and sound are in the program's working directory, /.
target_compile_definitions(app PRIVATE EVENT_LOOP_ASSETS_FROM_PROGRAM=".")
set_target_properties(event-loop PROPERTIES
    SUFFIX ".js"
    RUNTIME_OUTPUT_DIRECTORY "${EVENT_LOOP_SITE_FILES_DIR}")
# SDL2's audio and main loop call these JavaScript helpers, which a build of
# SDL2 other than emscripten's own must ask for. A response file keeps the
# `$` in their names away from the shell and Ninja.
file(WRITE "${PROJECT_BINARY_DIR}/web-link.rsp"
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=[\"$autoResumeAudioContext\",\"$dynCall\"]\n")
set(EVENT_LOOP_WEB_LINK_OPTIONS
    "@${PROJECT_BINARY_DIR}/web-link.rsp"
    -sENVIRONMENT=web
    # Room for the largest picture the checks let through.
    -sALLOW_MEMORY_GROWTH=1
    # The file system, for assets.js to fill.
    -sFORCE_FILESYSTEM=1)
target_link_options(event-loop PRIVATE ${EVENT_LOOP_WEB_LINK_OPTIONS})

# Packed the same wherever it is built (pack-assets.py says how).
add_custom_command(
    OUTPUT "${EVENT_LOOP_SITE_FILES_DIR}/assets.data" "${EVENT_LOOP_SITE_FILES_DIR}/assets.js"
    COMMAND python3 "${PROJECT_SOURCE_DIR}/packaging/web/pack-assets.py"
        "${EVENT_LOOP_FILE_PACKAGER}" "${EVENT_LOOP_SITE_FILES_DIR}"
        "${PROJECT_SOURCE_DIR}/assets/fenwix.jpg" "${PROJECT_SOURCE_DIR}/assets/high.wav"
    DEPENDS assets/fenwix.jpg assets/high.wav packaging/web/pack-assets.py
    COMMENT "Packing the picture and the sound"
    VERBATIM)
foreach(file IN ITEMS index.html page.css page.js)
    configure_file(packaging/web/${file} "${EVENT_LOOP_SITE_FILES_DIR}/${file}" COPYONLY)
endforeach()
configure_file(packaging/icons/event-loop-32.png "${EVENT_LOOP_SITE_FILES_DIR}/favicon.png" COPYONLY)
add_custom_command(
    OUTPUT "${PROJECT_BINARY_DIR}/site.stamp"
    COMMAND python3 "${PROJECT_SOURCE_DIR}/packaging/web/version-site.py"
        "${EVENT_LOOP_SITE_FILES_DIR}" "${EVENT_LOOP_SITE_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${PROJECT_BINARY_DIR}/site.stamp"
    DEPENDS "${EVENT_LOOP_SITE_FILES_DIR}/assets.data" "${EVENT_LOOP_SITE_FILES_DIR}/assets.js"
        "$<TARGET_FILE:event-loop>" packaging/web/version-site.py
        packaging/web/index.html packaging/web/page.css packaging/web/page.js
        packaging/icons/event-loop-32.png
    COMMENT "Publishing the site, each file's version in its name"
    VERBATIM)
add_custom_target(site ALL DEPENDS "${PROJECT_BINARY_DIR}/site.stamp")
