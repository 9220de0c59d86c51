/*
 * Hands install() over to ContentArchive::installIntoDataFolder, whose header is sought at three
 * include paths in turn; when none exists, the flag is 0 and install() does nothing.
 */
#include "editor/EmbeddedContentInstaller.h"

#if __has_include("engine/transform/ContentArchive.h")
#include "engine/transform/ContentArchive.h"
#define NUVEL_HAS_CONTENT_ARCHIVE 1
#elif __has_include("engine/system/ContentArchive.h")
#include "engine/system/ContentArchive.h"
#define NUVEL_HAS_CONTENT_ARCHIVE 1
#elif __has_include("engine/content/ContentArchive.h")
#include "engine/content/ContentArchive.h"
#define NUVEL_HAS_CONTENT_ARCHIVE 1
#else
#define NUVEL_HAS_CONTENT_ARCHIVE 0
#endif

void EmbeddedContentInstaller::install()
{
#if NUVEL_HAS_CONTENT_ARCHIVE
    ContentArchive::installIntoDataFolder();
#endif
}
