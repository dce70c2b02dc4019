# One folder, one module: each subsystem folder declares its library with this function.
#
#   sonavire_add_module(NAME directory
#       SOURCES serverlist.cpp serverlist.h ...
#       DEPENDS sonavire_net Qt6::Network)
#
# makes the static library sonavire_<NAME>. A module whose NAME ends in "_ui" holds windows
# and may link Qt Widgets; any other module is non-visual: it may not link Widgets, and its
# build fails when one of its files includes a widget header (Widgets is not on its include
# path). Include paths are relative to src/ ("net/WSocket.h", "browser/ui/finddialog.h").

function(sonavire_add_module)
    cmake_parse_arguments(M "" "NAME" "SOURCES;DEPENDS;DEFINES" ${ARGN})
    set(target sonavire_${M_NAME})
    add_library(${target} STATIC ${M_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    if(NOT M_NAME MATCHES "_ui$")
        foreach(dep ${M_DEPENDS})
            if(dep MATCHES "Widgets" OR dep MATCHES "_ui$")
                message(FATAL_ERROR "${target} is non-visual and may not depend on ${dep}")
            endif()
        endforeach()
        # Windows live in ui/ folders: a non-visual file that includes one does not build.
        foreach(src ${M_SOURCES})
            file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${src} uses REGEX "^#include \"[a-z]+/ui/")
            if(uses)
                message(FATAL_ERROR "${src} in non-visual ${target} includes a window: ${uses}")
            endif()
        endforeach()
    endif()
    target_link_libraries(${target} PUBLIC ${M_DEPENDS})
    if(M_DEFINES)
        target_compile_definitions(${target} PRIVATE ${M_DEFINES})
    endif()
endfunction()
