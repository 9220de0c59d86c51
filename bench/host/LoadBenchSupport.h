#pragma once

namespace nuvel::bench
{
/** Lays out the given number of folders like sound packages (27 types x 5 variants of short
    WAV files) in the plug-in's sounds folder: what the plug-in lists and reads the headers of
    while it loads. Zero leaves the folder empty.
*/
void ensurePackages (int count);

} // namespace nuvel::bench
