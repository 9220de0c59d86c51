# A binary-data target as juce_add_binary_data makes it (BinaryData.h and one BinaryData<n>.cpp
# per input, written by juceaide), rebuilt only when an input changed.
#
#   nuvel_add_binary_data(<target> NAMESPACE <namespace> HEADER_NAME <header> SOURCES <files...>)
#
# JUCE's own function rewrites its list of inputs at every configure, and the generator depends
# on that list: every configure of an unchanged tree regenerated the data and rebuilt everything
# that includes the header. Here the list is replaced only when it changes, and the generator
# depends on the inputs themselves too, so an edited input is picked up without a configure.
function(nuvel_add_binary_data target)
    cmake_parse_arguments(ARG "" "NAMESPACE;HEADER_NAME" "SOURCES" ${ARGN})

    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "nuvel_add_binary_data needs at least one file")
    endif()

    set(folder "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_${target}/JuceLibraryCode")
    file(MAKE_DIRECTORY "${folder}")

    set(inputs)
    set(outputs)
    set(list_text "")
    set(index 0)

    foreach(input IN LISTS ARG_SOURCES)
        get_filename_component(input "${input}" ABSOLUTE)

        if(NOT EXISTS "${input}")
            message(FATAL_ERROR "No binary-data input ${input}")
        endif()

        math(EXPR index "${index} + 1")
        list(APPEND inputs "${input}")
        list(APPEND outputs "${folder}/BinaryData${index}.cpp")
        string(APPEND list_text "${input}\n")
    endforeach()

    list(APPEND outputs "${folder}/${ARG_HEADER_NAME}")

    set(input_list "${folder}/input_file_list")
    file(WRITE "${input_list}.new" "${list_text}")
    file(COPY_FILE "${input_list}.new" "${input_list}" ONLY_IF_DIFFERENT)
    file(REMOVE "${input_list}.new")

    # juceaide leaves an output whose content is unchanged untouched, which would leave it
    # older than its inputs and the step due forever: every output is marked current after it.
    add_custom_command(OUTPUT ${outputs}
        COMMAND juce::juceaide binarydata "${ARG_NAMESPACE}" "${ARG_HEADER_NAME}" "${folder}" "${input_list}"
        COMMAND "${CMAKE_COMMAND}" -E touch_nocreate ${outputs}
        WORKING_DIRECTORY "${CMAKE_CURRENT_LIST_DIR}"
        DEPENDS "${input_list}" ${inputs}
        COMMENT "Generating ${ARG_HEADER_NAME} from ${index} files"
        VERBATIM)

    add_library(${target} STATIC ${outputs})
    target_include_directories(${target} INTERFACE "${folder}")
    target_compile_features(${target} PRIVATE cxx_std_17)
    target_compile_definitions(${target} INTERFACE JUCE_TARGET_HAS_BINARY_DATA=1)
endfunction()
