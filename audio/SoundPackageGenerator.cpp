#include "audio/SoundPackageGenerator.h"

#include "audio/ProceduralSoundGenerator.h"
#include "audio/SoundFileWriter.h"
#include "audio/SoundFolders.h"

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
            if (candidate == juce::File() || ! createFolderChain (candidate))
                continue;

            auto probe = candidate.getChildFile (".nuvel_write_probe");
            auto written = probe.replaceWithText ("ok", false, false, nullptr);
            probe.deleteFile();

            if (written && candidate.isDirectory())
                return candidate;
        }

        return {};
    }

    juce::String chooseFreePackageName (const juce::File& folder)
    {
        for (int n = 1; n <= highestNumberedPackage; ++n)
        {
            auto name = "Package_" + juce::String (n);

            // Only a folder takes a name: an unfinished package still counts, a stray file does not.
            if (! folder.getChildFile (name).isDirectory())
                return name;
        }

        return "Package_" + juce::String (juce::Time::currentTimeMillis());
    }

    /** Chooses the package name and creates its folder as one step, so that another run (in
    this process or another one sharing the folder) cannot pick the same name meanwhile.
*/
    juce::File claimPackageFolder (const juce::File& soundsFolder)
    {
        // File locks are held per process, so threads of one process (two plug-in instances in
        // one host) also need a lock of their own.
        static juce::CriticalSection processLock;
        const juce::ScopedLock scopedProcessLock (processLock);

        auto lockName = "NuvelSoundPackage_" + juce::String::toHexString (soundsFolder.getFullPathName().hashCode64());
        juce::InterProcessLock folderLock (lockName);
        auto locked = folderLock.enter (packageLockTimeoutMs);

        auto packageFolder = soundsFolder.getChildFile (chooseFreePackageName (soundsFolder));

        // When this fails (a plain file holds the name) the first sound's folder reports it.
        packageFolder.createDirectory();

        if (locked)
            folderLock.exit();

        return packageFolder;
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

    auto packageFolder = claimPackageFolder (folder);
    auto packageSeed = seed != 0 ? seed : (int) (juce::uint32) juce::Time::currentTimeMillis();
    const auto& definitions = ProceduralSoundGenerator::getSoundDefinitions();

    for (const auto& definition : definitions)
    {
        auto spec = definition.spec;
        auto target = getSoundFolder (packageFolder, spec);

        if (! createFolderChain (target))
        {
            message = "Unable to create " + target.getFullPathName();
            return false;
        }

        spec.variety = variety;
        spec.seed = getPackageSoundSeed (packageSeed, definition.fileName);

        juce::AudioBuffer<float> buffer;

        if (! render (spec, buffer))
        {
            message = "Unable to render " + definition.fileName;
            return false;
        }

        auto file = target.getChildFile (definition.fileName);

        if (format == SoundFileWriter::oggVorbisFormat)
            file = file.withFileExtension ("ogg");

        juce::String error;

        if (! ProceduralSoundGenerator::writeSoundFile (buffer, packageSampleRate, file, error, packageBitsPerSample,
                                                        spec.rootNote, format))
        {
            message = error;
            return false;
        }
    }

    message = "Generated " + juce::String (definitions.size()) + " sounds in package \"" + packageFolder.getFileName() + "\"";
    return true;
}

bool generateSoundPackage (const juce::File& soundsFolder, juce::String& message, int seed, int variety, int format)
{
    const ProceduralSoundGenerator generator (packageSampleRate);

    return generateSoundPackageWith (soundsFolder, message, seed, variety, format,
                                     [&generator] (const SoundRenderSpec& spec, juce::AudioBuffer<float>& buffer) { return generator.tryRenderSound (spec, buffer); });
}

} // namespace tovrin::audio
