#pragma once

//==============================================================================
/** The editor's start-up installation of the content archive compiled into the program.

    SEAM: the content archive itself belongs to the engine's transform work. Until its
    ContentArchive lands here, install() does nothing; with it, install() hands over to
    ContentArchive::installIntoDataFolder. Safe to call from a background thread.
*/
class EmbeddedContentInstaller final
{
public:
    static void install();

    EmbeddedContentInstaller() = delete;
};
