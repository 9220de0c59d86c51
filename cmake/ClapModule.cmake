# A CLAP module around a JUCE plug-in's shared-code target. JUCE 7 has no CLAP wrapper; ours
# (plugin/clap/) is compiled into each module the way JUCE compiles its own format wrappers into
# theirs, with the shared code's JUCE settings, so JUCE itself is compiled only once.
#
#   nuvel_add_clap_module(<target> <shared-code target> <output folder> SOURCES <definition source>)
#
# The definition source defines tovrin::clap::getPluginDefinition for that plug-in.
set(NUVEL_CLAP_WRAPPER_DIR "${CMAKE_CURRENT_LIST_DIR}/../plugin/clap")

function(nuvel_add_clap_module target shared_code_target output_dir)
    cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})

    set(wrapper_sources
        "${NUVEL_CLAP_WRAPPER_DIR}/ClapModule.cpp"
        "${NUVEL_CLAP_WRAPPER_DIR}/ClapPluginInstance.cpp"
        "${NUVEL_CLAP_WRAPPER_DIR}/EmbeddedEditor.cpp"
        "${NUVEL_CLAP_WRAPPER_DIR}/HostEventLoop.cpp"
        "${NUVEL_CLAP_WRAPPER_DIR}/StateStreams.cpp")

    add_library(${target} MODULE ${wrapper_sources} ${ARG_SOURCES})
    target_include_directories(${target} PRIVATE
        "${NUVEL_CLAP_WRAPPER_DIR}/../.."
        $<TARGET_PROPERTY:${shared_code_target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:${shared_code_target},COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE
        ${shared_code_target}
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)
    # Only clap_entry is exported; the module's JUCE stays its own.
    target_link_options(${target} PRIVATE "-Wl,--no-undefined")
    get_target_property(product ${shared_code_target} JUCE_PRODUCT_NAME)
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        SUFFIX ".clap"
        OUTPUT_NAME "${product}"
        LIBRARY_OUTPUT_DIRECTORY "${output_dir}"
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
    nuvel_apply_sanitizers(${target})
endfunction()
