# Parsing the standard library is most of the compile time of a small file.
set(BREVASCO_COMMON_HEADERS
    <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <deque> <functional> <map> <memory> <mutex>
    <optional> <set> <span> <string> <thread> <unordered_map> <unordered_set> <vector>)

# brevasco_layer(<name> [ON <layer below>] [FOLDERS <folder>...] [EXCLUDE <regex>])
# Makes the static library brevasco_<name> from every source in the folders, by default the current one.
function(brevasco_layer name)
    cmake_parse_arguments(LAYER "" "ON;EXCLUDE" "FOLDERS" ${ARGN})
    if(NOT LAYER_FOLDERS)
        set(LAYER_FOLDERS "${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
    list(TRANSFORM LAYER_FOLDERS APPEND "/*.cpp")
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${LAYER_FOLDERS})
    if(LAYER_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${LAYER_EXCLUDE}")
    endif()
    if(NOT sources)
        set(sources "${CMAKE_CURRENT_BINARY_DIR}/Empty.cpp")
        file(CONFIGURE OUTPUT "${sources}" CONTENT "")
    endif()
    add_library(brevasco_${name} STATIC ${sources})
    target_include_directories(brevasco_${name} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/include")
    target_precompile_headers(brevasco_${name} PRIVATE ${BREVASCO_COMMON_HEADERS})
    if(LAYER_ON)
        target_link_libraries(brevasco_${name} PUBLIC brevasco_${LAYER_ON})
    endif()
endfunction()
