# The content archive: everything under content/ zipped (deflate, with folder entries) into
# NuvelContent.zip, which becomes BinaryData::NuvelContent_zip.
#
# The binary-data step needs its inputs to exist while configuring, so the archive is made once
# at configure time and then kept current by a build step.

set(NUVEL_CONTENT_DIR "${CMAKE_CURRENT_SOURCE_DIR}/content")
set(NUVEL_CONTENT_ZIP "${CMAKE_CURRENT_BINARY_DIR}/NuvelContent.zip")

file(GLOB_RECURSE NUVEL_CONTENT_FILES CONFIGURE_DEPENDS "${NUVEL_CONTENT_DIR}/*")
list(FILTER NUVEL_CONTENT_FILES EXCLUDE REGEX "/\\.")

# Top-level items only: the archiver walks the folders itself and stores their entries too.
file(GLOB NUVEL_CONTENT_TOP_LEVEL RELATIVE "${NUVEL_CONTENT_DIR}" "${NUVEL_CONTENT_DIR}/*")
list(FILTER NUVEL_CONTENT_TOP_LEVEL EXCLUDE REGEX "^\\.")
list(SORT NUVEL_CONTENT_TOP_LEVEL)

set(NUVEL_CONTENT_ZIP_COMMAND
    "${CMAKE_COMMAND}" -E tar cf "${NUVEL_CONTENT_ZIP}" --format=zip --mtime=2026-01-01
    ${NUVEL_CONTENT_TOP_LEVEL})

if(NOT EXISTS "${NUVEL_CONTENT_ZIP}")
    execute_process(COMMAND ${NUVEL_CONTENT_ZIP_COMMAND}
        WORKING_DIRECTORY "${NUVEL_CONTENT_DIR}"
        RESULT_VARIABLE nuvel_zip_result)

    if(NOT nuvel_zip_result EQUAL 0)
        message(FATAL_ERROR "Could not build the content archive (${nuvel_zip_result})")
    endif()
endif()

add_custom_command(OUTPUT "${NUVEL_CONTENT_ZIP}"
    COMMAND "${CMAKE_COMMAND}" -E remove -f "${NUVEL_CONTENT_ZIP}"
    COMMAND ${NUVEL_CONTENT_ZIP_COMMAND}
    WORKING_DIRECTORY "${NUVEL_CONTENT_DIR}"
    DEPENDS ${NUVEL_CONTENT_FILES}
    COMMENT "Zipping the content archive"
    VERBATIM)

set(NUVEL_GENERATED_BINARY_FILES "${NUVEL_CONTENT_ZIP}" CACHE INTERNAL "")
