#include "audio/SoundPackageGenerator.h"

#include "audio/ProceduralSoundGenerator.h"
#include "audio/SoundFileWriter.h"
#include "audio/SoundFolders.h"
#include "engine/system/ProductPaths.h"
#include "engine/system/AsciiText.h"

#include <cstdio>
#include <cstring>

namespace tovrin::audio
{
namespace
{
    constexpr double packageSampleRate = 44100.0;
    constexpr int packageBitsPerSample = 16;
    constexpr int highestNumberedPackage = 99999;
    constexpr int packageLockTimeoutMs = 30000;

    /** The first candidate folder that can be created and written to, or an empty File. */
    juce::File findWritableFolder (const juce::File& preferred)
    {
        for (const auto& candidate : { preferred, getDocumentsSoundsDirectory() })
        {
            if (candidate != juce::File() && createFolderChain (candidate) && candidate.isDirectory()
                && ProductPaths::canWriteInto (candidate))
                return candidate;
        }

        return {};
    }

    constexpr const char* partialSuffix = ".partial";

    // A run that was killed leaves its unfinished folder behind; one that has not changed for
    // this long belongs to no running package (a run adds a folder every few seconds).
    constexpr juce::int64 stalePartialMs = 10 * 60 * 1000;

    /** Where a package is written until it is complete: a hidden sibling of its final folder,
        which the sound scan skips and the naming counts as taken.
    */
    juce::File getPartialFolder (const juce::File& packageFolder)
    {
        return packageFolder.getSiblingFile ("." + packageFolder.getFileName() + partialSuffix);
    }

    juce::String chooseFreePackageName (const juce::File& folder)
    {
        for (int n = 1; n <= highestNumberedPackage; ++n)
        {
            auto name = "Package_" + juce::String (n);

            // Only a folder takes a name (a stray file does not); so does a package still being
            // written by another run.
            if (! folder.getChildFile (name).isDirectory() && ! getPartialFolder (folder.getChildFile (name)).isDirectory())
                return name;
        }

        return "Package_" + juce::String (juce::Time::currentTimeMillis());
    }

    void removeStalePartialPackages (const juce::File& soundsFolder)
    {
        const auto now = juce::Time::currentTimeMillis();

        for (const auto& child : soundsFolder.findChildFiles (juce::File::findDirectories, false, ".Package_*", juce::File::FollowSymlinks::no))
            if (isUnfinishedPackageFolder (child) && now - child.getLastModificationTime().toMilliseconds() > stalePartialMs)
                child.deleteRecursively (false);
    }

    /** The package-wide lock: file locks are held per process, so threads of one process (two
        plug-in instances in one host) also need a lock of their own.
    */
    class PackageFolderLock
    {
    public:
        explicit PackageFolderLock (const juce::File& soundsFolder)
            : processLock (getProcessLock())
            , folderLock ("NuvelSoundPackage_" + juce::String::toHexString (soundsFolder.getFullPathName().hashCode64()))
        {
            locked = folderLock.enter (packageLockTimeoutMs);
        }

        ~PackageFolderLock()
        {
            if (locked)
                folderLock.exit();
        }

    private:
        static juce::CriticalSection& getProcessLock()
        {
            // Never destroyed: a package's thread may hold it while a host ends the process.
            static auto* const lock = new juce::CriticalSection();
            return *lock;
        }

        const juce::ScopedLock processLock;
        juce::InterProcessLock folderLock;
        bool locked = false;
    };

    /** Chooses the package name and creates its unfinished folder as one step, so that another
        run (in this process or another one sharing the folder) cannot pick the same name
        meanwhile. Returns the final package folder; its unfinished folder exists afterwards
        unless that failed.
    */
    juce::File claimPackageFolder (const juce::File& soundsFolder)
    {
        const PackageFolderLock lock (soundsFolder);
        removeStalePartialPackages (soundsFolder);

        auto packageFolder = soundsFolder.getChildFile (chooseFreePackageName (soundsFolder));

        // A plain file holding the final name is found when the package is moved into place; a
        // run that cannot write at all fails at its first sound's folder.
        if (! packageFolder.exists())
            getPartialFolder (packageFolder).createDirectory();

        return packageFolder;
    }

    /** Moves a complete package into place in one step (a rename within the sounds folder). */
    bool movePackageIntoPlace (const juce::File& partial, const juce::File& packageFolder)
    {
        const PackageFolderLock lock (packageFolder.getParentDirectory());

        if (packageFolder.exists())
            return false;

        return std::rename (partial.getFullPathName().toRawUTF8(), packageFolder.getFullPathName().toRawUTF8()) == 0;
    }

    juce::String findTypeFolderName (int typeId)
    {
        for (const auto& row : packageSoundTypeTable())
            if (row.typeId == typeId)
                return row.displayName;

        return {};
    }

    juce::String findVariantFolderName (int variantId)
    {
        for (const auto& row : packageVariantTable())
            if (row.variantId == variantId)
                return row.displayName;

        return {};
    }

    juce::File getSoundFolder (const juce::File& packageFolder, const SoundRenderSpec& spec)
    {
        auto folder = packageFolder;

        for (const auto& level : { findTypeFolderName (spec.soundType), findVariantFolderName (spec.variant) })
            if (level.isNotEmpty())
                folder = folder.getChildFile (level);

        return folder;
    }

} // namespace

//==============================================================================
int getPackageSoundSeed (int packageSeed, const juce::String& fileName) noexcept
{
    auto hash = (juce::uint32) 0;

    for (auto p = fileName.getCharPointer(); ! p.isEmpty();)
        hash = 101u * hash + (juce::uint32) p.getAndAdvance();

    return (int) ((juce::uint32) packageSeed + hash);
}

bool generateSoundPackageWith (const juce::File& soundsFolder,
                               juce::String& message,
                               int seed,
                               int variety,
                               int format,
                               const PackageSoundRenderer& render)
{
    auto folder = findWritableFolder (soundsFolder);

    if (folder == juce::File() || ! folder.isDirectory())
    {
        message = "Unable to find a writable sounds folder.";
        return false;
    }

    const auto packageFolder = claimPackageFolder (folder);
    const auto partial = getPartialFolder (packageFolder);
    auto packageSeed = seed != 0 ? seed : (int) (juce::uint32) juce::Time::currentTimeMillis();
    const auto& definitions = ProceduralSoundGenerator::getSoundDefinitions();

    // A package is complete or not there at all: whatever stops the run (a failure, or the
    // renderer refusing because the program is closing) takes the unfinished folder away.
    const auto abandon = [&partial] (juce::String& reason, const juce::String& text) {
        reason = text;
        partial.deleteRecursively (false);
        return false;
    };

    if (packageFolder.exists() && ! definitions.isEmpty())
        return abandon (message, "Unable to create " + getSoundFolder (packageFolder, definitions.getReference (0).spec).getFullPathName());

    for (const auto& definition : definitions)
    {
        auto spec = definition.spec;
        auto target = getSoundFolder (partial, spec);

        if (! createFolderChain (target))
            return abandon (message, "Unable to create " + target.getFullPathName());

        spec.variety = variety;
        spec.seed = getPackageSoundSeed (packageSeed, definition.fileName);

        juce::AudioBuffer<float> buffer;

        if (! render (spec, buffer))
            return abandon (message, "Unable to render " + definition.fileName);

        auto file = target.getChildFile (definition.fileName);

        if (format == SoundFileWriter::oggVorbisFormat)
            file = file.withFileExtension ("ogg");

        juce::String error;

        if (! ProceduralSoundGenerator::writeSoundFile (buffer, packageSampleRate, file, error, packageBitsPerSample,
                                                        spec.rootNote, format))
            return abandon (message, error);
    }

    if (! movePackageIntoPlace (partial, packageFolder))
        return abandon (message, "Unable to create " + packageFolder.getFullPathName());

    message = "Generated " + juce::String (definitions.size()) + " sounds in package \"" + packageFolder.getFileName() + "\"";
    return true;
}

//==============================================================================
bool isPackageFolderName (const juce::String& name)
{
    if (! AsciiText::startsWithIgnoreCase (name, "Package_"))
        return false;

    const auto number = name.fromFirstOccurrenceOf ("_", false, false);
    return number.isNotEmpty() && number.containsOnly ("0123456789");
}

bool isUnfinishedPackageFolder (const juce::File& folder)
{
    return isUnfinishedPackageFolderName (folder.getFileName());
}

bool isUnfinishedPackageFolderName (const juce::String& name)
{
    return name.startsWith (".") && name.endsWith (partialSuffix)
           && isPackageFolderName (name.substring (1, name.length() - (int) std::strlen (partialSuffix)));
}

bool isIncompletePackage (const juce::File& packageFolder)
{
    if (! packageFolder.isDirectory() || ! isPackageFolderName (packageFolder.getFileName()))
        return false;

    int sounds = 0;

    for (const auto& file : packageFolder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        if (AsciiText::hasFileExtension (file, "wav;ogg"))
            ++sounds;

    return sounds < ProceduralSoundGenerator::getSoundDefinitions().size();
}

bool generateSoundPackage (const juce::File& soundsFolder, juce::String& message, int seed, int variety, int format)
{
    const ProceduralSoundGenerator generator (packageSampleRate);

    return generateSoundPackageWith (soundsFolder, message, seed, variety, format,
                                     [&generator] (const SoundRenderSpec& spec, juce::AudioBuffer<float>& buffer) { return generator.tryRenderSound (spec, buffer); });
}

} // namespace tovrin::audio
