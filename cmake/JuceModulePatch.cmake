# A source file of a JUCE module, compiled into the shared code with our corrections to it.
#
# A module is compiled from one unit file (<module>/<module>.cpp) that includes the module's
# other sources. At configure time the file to correct is copied into the build tree and the
# patch (cmake/<file name without extension>.patch, with notes on each correction at its head) is applied to the
# copy; a copy of the unit that includes the corrected file in the original's place takes the
# unit's place in the module's sources. The installed framework is left alone, and JUCE is still
# compiled once, in the shared code.
#
# The patch fits exactly one version of the file: when the framework's file changes (a newer
# JUCE), configuring stops with an error, so that the corrections are looked at again rather
# than lost or misapplied.
#
#   nuvel_patch_juce_module_source(<module> <file inside the module> <SHA-256 of that file>)
#   e.g. nuvel_patch_juce_module_source(juce_audio_devices native/juce_linux_ALSA.cpp c460...)
include_guard(GLOBAL)

# Copies the framework's file into work_dir with the patch applied, after checking that the
# file is the one the patch was written for. The framework's files have Windows line ends; the
# copies and the patches have Unix ones. The patch is applied in a staging folder; the copy is
# only rewritten when its text changes, so configuring again rebuilds nothing.
function(nuvel_copy_juce_file_patched original expected_hash patch_file work_dir)
    file(SHA256 "${original}" actual_hash)
    if(NOT actual_hash STREQUAL expected_hash)
        message(FATAL_ERROR
            "${original} is not the file ${patch_file} was written for (SHA-256 ${actual_hash}, "
            "expected ${expected_hash}). Check whether the framework still needs each correction, "
            "then renew the patch and the checksum.")
    endif()

    find_program(NUVEL_PATCH_PROGRAM patch REQUIRED)

    get_filename_component(file_name "${original}" NAME)
    set(staging_dir "${work_dir}/staging")
    set(patched "${work_dir}/${file_name}")
    file(READ "${original}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    file(REMOVE_RECURSE "${staging_dir}")
    file(MAKE_DIRECTORY "${staging_dir}")
    file(WRITE "${staging_dir}/${file_name}" "${text}")

    execute_process(
        COMMAND "${NUVEL_PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch
                -p1 -i "${patch_file}"
        WORKING_DIRECTORY "${staging_dir}"
        RESULT_VARIABLE patch_result
        OUTPUT_VARIABLE patch_output
        ERROR_VARIABLE patch_output)
    if(NOT patch_result EQUAL 0)
        file(REMOVE "${patched}")
        message(FATAL_ERROR "${patch_file} does not apply to ${original}:\n${patch_output}")
    endif()

    configure_file("${staging_dir}/${file_name}" "${patched}" COPYONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}" "${patch_file}")
endfunction()

# Puts replacement in the place of original_unit among the sources the framework's interface
# target juce::<target> hands to every target that takes it.
function(nuvel_replace_juce_unit target original_unit replacement)
    set(real_target ${target})
    get_target_property(aliased juce::${target} ALIASED_TARGET)
    if(aliased)
        set(real_target ${aliased})
    endif()

    get_target_property(sources ${real_target} INTERFACE_SOURCES)
    list(FIND sources "${original_unit}" unit_index)
    if(unit_index EQUAL -1)
        message(FATAL_ERROR
            "The framework's ${target} is no longer built from ${original_unit} "
            "(its sources: ${sources}); cmake/JuceModulePatch.cmake needs revisiting.")
    endif()

    list(REMOVE_AT sources ${unit_index})
    list(INSERT sources ${unit_index} "${replacement}")
    set_property(TARGET ${real_target} PROPERTY INTERFACE_SOURCES "${sources}")
endfunction()

function(nuvel_patch_juce_module_source module relative_file expected_hash)
    get_filename_component(file_name "${relative_file}" NAME)
    get_filename_component(file_stem "${relative_file}" NAME_WE)
    set(patch_file "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${file_stem}.patch")

    get_target_property(module_path juce::${module} INTERFACE_JUCE_MODULE_PATH)
    set(module_dir "${module_path}/${module}")
    set(original_unit "${module_dir}/${module}.cpp")
    set(original "${module_dir}/${relative_file}")

    set(work_dir "${CMAKE_BINARY_DIR}/juce_patched/${module}")
    set(patched "${work_dir}/${file_name}")
    set(patched_unit "${work_dir}/${module}.cpp")
    nuvel_copy_juce_file_patched("${original}" "${expected_hash}" "${patch_file}" "${work_dir}")

    # The unit includes the corrected copy where it included the original. Every other file it
    # includes it names by its path in the module's folder, as the original finds them next to
    # itself, so the copy compiles the same in any target that takes the module (the plug-in
    # host tests compile the framework once more), with no include path of its own.
    file(READ "${original_unit}" unit_text)
    string(REPLACE "\r\n" "\n" unit_text "${unit_text}")
    set(original_include "#include \"${relative_file}\"")
    string(FIND "${unit_text}" "${original_include}" first_include)
    string(FIND "${unit_text}" "${original_include}" last_include REVERSE)
    if(first_include EQUAL -1 OR NOT first_include EQUAL last_include)
        message(FATAL_ERROR "${original_unit} does not include ${relative_file} exactly once; "
                            "cmake/JuceModulePatch.cmake needs revisiting.")
    endif()
    string(REGEX REPLACE "#include \"([^\"]+)\"" "#include \"${module_dir}/\\1\"" unit_text "${unit_text}")
    string(REPLACE "#include \"${module_dir}/${relative_file}\"" "#include \"${patched}\" // patched: cmake/${file_stem}.patch"
           unit_text "${unit_text}")
    file(WRITE "${work_dir}/staging/${module}.cpp" "${unit_text}")
    configure_file("${work_dir}/staging/${module}.cpp" "${patched_unit}" COPYONLY)

    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original_unit}")
    nuvel_replace_juce_unit(${module} "${original_unit}" "${patched_unit}")
endfunction()
