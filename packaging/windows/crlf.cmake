# Copies text files with Windows' line endings (CR LF) into the folder INTO:
# the files FILES names, and every file in the folder FROM.
#   cmake -DINTO=folder [-DFILES=a;b] [-DFROM=folder] -P crlf.cmake
if(DEFINED FROM)
    file(GLOB fromFolder LIST_DIRECTORIES false "${FROM}/*")
    if(NOT fromFolder)
        message(FATAL_ERROR "no files in ${FROM}")
    endif()
    list(APPEND FILES ${fromFolder})
endif()
foreach(path IN LISTS FILES)
    file(READ "${path}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    get_filename_component(name "${path}" NAME)
    file(WRITE "${INTO}/${name}" "${text}")
endforeach()
