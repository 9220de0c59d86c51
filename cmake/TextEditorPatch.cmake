# The framework's text editor, compiled into our shared code, with our corrections to it.
#
# JUCE 7.0.5's TextEditor (juce_gui_basics/widgets/juce_TextEditor.cpp) takes minutes over
# things a user does in the instructions box: long words, a large selection, a double-click in
# a long word. The corrections are kept in juce_TextEditor.patch next to this file (see the
# comments in it). The editor is compiled as part of the juce_gui_basics module's unit
# (juce_gui_basics.cpp includes "widgets/juce_TextEditor.cpp"), so at configure time both are
# copied into the build tree: the editor's copy is patched, and the unit's copy includes it in
# place of the original and everything else from the module's folder. The unit's copy takes the original's place among the module's sources.
# The installed framework is left alone, and JUCE itself is still compiled once, in the shared
# code.
#
# The patch fits exactly one version of the file: when the framework's file changes (a newer
# JUCE), configuring stops with an error, so that the corrections are looked at again rather
# than lost or misapplied.
#
#   nuvel_use_patched_text_editor()
set(NUVEL_TEXT_EDITOR_PATCH "${CMAKE_CURRENT_LIST_DIR}/juce_TextEditor.patch")
# SHA-256 of Debian's juce-modules-source 7.0.5+ds-1 juce_TextEditor.cpp.
set(NUVEL_TEXT_EDITOR_SHA256 "e5918a4885fbebe8feb7eb18184c4dad5e214490e60751878d9b51ae0c909afb")

function(nuvel_use_patched_text_editor)
    set(module_target juce_gui_basics)
    get_target_property(aliased juce::${module_target} ALIASED_TARGET)
    if(aliased)
        set(module_target ${aliased})
    endif()

    get_target_property(module_path juce::juce_gui_basics INTERFACE_JUCE_MODULE_PATH)
    set(module_dir "${module_path}/juce_gui_basics")
    set(original_unit "${module_dir}/juce_gui_basics.cpp")
    set(original "${module_dir}/widgets/juce_TextEditor.cpp")
    set(editor_include "#include \"widgets/juce_TextEditor.cpp\"")

    get_target_property(module_sources ${module_target} INTERFACE_SOURCES)
    list(FIND module_sources "${original_unit}" unit_index)
    if(unit_index EQUAL -1)
        message(FATAL_ERROR
            "The framework's juce_gui_basics module is no longer built from ${original_unit} "
            "(its sources: ${module_sources}); cmake/TextEditorPatch.cmake needs revisiting.")
    endif()

    file(SHA256 "${original}" actual_hash)
    if(NOT actual_hash STREQUAL NUVEL_TEXT_EDITOR_SHA256)
        message(FATAL_ERROR
            "${original} is not the file cmake/juce_TextEditor.patch was written for "
            "(SHA-256 ${actual_hash}, expected ${NUVEL_TEXT_EDITOR_SHA256}). Check whether the "
            "framework still needs each correction, then renew the patch and the checksum.")
    endif()

    file(READ "${original_unit}" unit_text)
    string(REPLACE "\r\n" "\n" unit_text "${unit_text}")
    string(FIND "${unit_text}" "${editor_include}" first_include)
    string(FIND "${unit_text}" "${editor_include}" last_include REVERSE)
    if(first_include EQUAL -1 OR NOT first_include EQUAL last_include)
        message(FATAL_ERROR
            "${original_unit} does not include the text editor once as ${editor_include}; "
            "cmake/TextEditorPatch.cmake needs revisiting.")
    endif()
    # The copy of the unit names every file it includes by its path in the module's folder, as
    # the original finds them next to itself, and the patched editor by its own path. So it
    # compiles the same in any target that takes the module, with no include path of its own.
    set(copy_dir "${CMAKE_BINARY_DIR}/juce_text_editor")
    set(patched "${copy_dir}/juce_TextEditor.cpp")
    set(patched_unit "${copy_dir}/juce_gui_basics.cpp")
    string(REGEX REPLACE "#include \"([^\"]+)\"" "#include \"${module_dir}/\\1\"" unit_text "${unit_text}")
    string(REPLACE "#include \"${module_dir}/widgets/juce_TextEditor.cpp\""
           "#include \"${patched}\" // patched: cmake/juce_TextEditor.patch" unit_text "${unit_text}")

    find_program(NUVEL_PATCH_PROGRAM patch REQUIRED)

    # The framework's file has Windows line ends; the copy and the patch have Unix ones. The
    # patch is applied in a staging folder; the compiled copies are only rewritten when their
    # text changes, so configuring again rebuilds nothing.
    set(staging_dir "${copy_dir}/staging")
    file(READ "${original}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    file(REMOVE_RECURSE "${staging_dir}")
    file(MAKE_DIRECTORY "${staging_dir}")
    file(WRITE "${staging_dir}/juce_TextEditor.cpp" "${text}")
    file(WRITE "${staging_dir}/juce_gui_basics.cpp" "${unit_text}")

    execute_process(
        COMMAND "${NUVEL_PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch
                -p1 -i "${NUVEL_TEXT_EDITOR_PATCH}"
        WORKING_DIRECTORY "${staging_dir}"
        RESULT_VARIABLE patch_result
        OUTPUT_VARIABLE patch_output
        ERROR_VARIABLE patch_output)
    if(NOT patch_result EQUAL 0)
        file(REMOVE "${patched}" "${patched_unit}")
        message(FATAL_ERROR "cmake/juce_TextEditor.patch does not apply to ${original}:\n${patch_output}")
    endif()

    configure_file("${staging_dir}/juce_TextEditor.cpp" "${patched}" COPYONLY)
    configure_file("${staging_dir}/juce_gui_basics.cpp" "${patched_unit}" COPYONLY)

    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 "${original}" "${original_unit}" "${NUVEL_TEXT_EDITOR_PATCH}")

    list(REMOVE_AT module_sources ${unit_index})
    list(INSERT module_sources ${unit_index} "${patched_unit}")
    set_property(TARGET ${module_target} PROPERTY INTERFACE_SOURCES "${module_sources}")
endfunction()
