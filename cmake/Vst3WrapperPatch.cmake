# The framework's VST3 wrapper, compiled into our VST3 module, with our corrections to it.
#
# JUCE 7.0.5's wrapper (juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp) has faults that
# hosts run into; the corrections are kept in juce_VST3_Wrapper.patch next to this file (see the
# comments in it). At configure time the framework's file is copied into the build tree, the
# patch is applied to the copy, and the copy takes the original's place in the VST3 module's
# sources. The installed framework is left alone, and JUCE itself is still compiled once, in the
# shared code.
#
# The patch fits exactly one version of the file: when the framework's file changes (a newer
# JUCE), configuring stops with an error, so that the corrections are looked at again rather
# than lost or misapplied.
#
#   nuvel_use_patched_vst3_wrapper()
include("${CMAKE_CURRENT_LIST_DIR}/JuceModulePatch.cmake")

set(NUVEL_VST3_WRAPPER_PATCH "${CMAKE_CURRENT_LIST_DIR}/juce_VST3_Wrapper.patch")
# SHA-256 of Debian's juce-modules-source 7.0.5+ds-1 juce_VST3_Wrapper.cpp.
set(NUVEL_VST3_WRAPPER_SHA256 "394b2e7f715833b8400e08b500cc1ccaf41dc1e780ab72c00e100a2c18fb4fc9")

function(nuvel_use_patched_vst3_wrapper)
    get_target_property(module_path juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(client_dir "${module_path}/juce_audio_plugin_client")
    set(original "${client_dir}/VST3/juce_VST3_Wrapper.cpp")
    set(patched "${CMAKE_BINARY_DIR}/juce_vst3_wrapper/juce_VST3_Wrapper.cpp")
    nuvel_copy_juce_file_patched("${original}" "${NUVEL_VST3_WRAPPER_SHA256}" "${NUVEL_VST3_WRAPPER_PATCH}"
                                 "${CMAKE_BINARY_DIR}/juce_vst3_wrapper")

    # The copy's own includes ("../utility/...") resolve against the framework's folder. The
    # wrapper target lists every format's unit; each compiles to nothing but its own format.
    set_source_files_properties("${patched}" PROPERTIES INCLUDE_DIRECTORIES "${client_dir}/VST3")
    nuvel_replace_juce_unit(juce_audio_plugin_client_VST3 "${client_dir}/juce_audio_plugin_client_VST3.cpp" "${patched}")
endfunction()
