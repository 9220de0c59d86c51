#pragma once

#include <climits>
#include <cstddef>

//==============================================================================
/** How deep the walks of the sound and preset folders go: one rule for every list, so that the
    Sounds window and the main window's sound list always hold the same files.

    There is no limit on the number of folder levels (the walks keep their own stacks). A file
    is listed while its full path is shorter than the longest path the system opens: a file below
    that could be neither played nor read.
*/
class FolderWalkRule final
{
public:
    /** In bytes, with the terminating zero. */
    static constexpr size_t maximumPathLength = PATH_MAX;

    /** True for a path of this many bytes (the terminating zero not counted) that a walk takes. */
    [[nodiscard]] static constexpr bool takesPathOfLength (size_t bytes) noexcept { return bytes < maximumPathLength; }

    FolderWalkRule() = delete;
};
