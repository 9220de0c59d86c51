/*
 * Tests PresetFiles, the free functions that turn names and folder texts into preset file paths,
 * build and write preset XML, read it back under strict limits, and keep the last save's choices
 * beside the library database; listLibraryFiles is used to check that saved files land where the
 * library walk finds them. A save runs browserPresetFile or toolbarPresetFile to choose the file,
 * makeBrowserPresetElement or makeToolbarPresetElement to build the element, then writePresetFile;
 * readPresetFile, loadXml, parseXml, readMetadata and presetDisplayName read files back. Every
 * test works on real files in a fresh folder from makeLibraryFolder, and some run under other
 * locales, against inputs from the hostile support header, or race a saving thread against
 * repeated listings.
 */
#include "presets/PresetFiles.h"
#include "presets/LibraryFileList.h"
#include "PresetTestSupport.h"
#include "support/EndsWithin.h"
#include "support/HostileReaderInputs.h"
#include "support/ProcessLocale.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace PresetFiles = tovrin::presets::PresetFiles;

namespace
{
// Joins with "|" into a std::string so gtest prints the whole list when a check fails.
std::string text (const juce::StringArray& values)
{
    return values.joinIntoString ("|").toStdString();
}

// A small state tree used as the preset's content, so loads can be compared with isEquivalentTo.
juce::ValueTree makeState()
{
    juce::ValueTree state ("NuvelGenerationState");
    state.setProperty ("keyRoot", "C", nullptr);
    state.setProperty ("bars", 4, nullptr);
    return state;
}
} // namespace

//==============================================================================
TEST (PresetFilesTest, ParseTagsSplitsTrimsAndDropsEmptyAndRepeatedPieces)
{
    // Pieces split at ";" and ",", are trimmed, and repeats are dropped by exact case: in "a,A, a
    // " the first and third pieces trim to the same "a", while "A" is kept.
    const std::pair<const char*, const char*> cases[] = {
        { "warm; soft, warm", "warm|soft" },
        { "", "" },
        { " , ;; ,", "" },
        { "a,A, a ", "a|A" },
        { "one tag", "one tag" },
        { ";x;y", "x|y" },
    };

    for (const auto& [input, expected] : cases)
        EXPECT_EQ (text (PresetFiles::parseTags (input)), expected) << input;
}

TEST (PresetFilesTest, TagsTakeTimeInProportionToTheirNumber)
{
    // 4 MB of different tags, half a million: a look for each repeat through the tags kept so
    // far would take a quarter of an hour.
    const auto tags = nuvel::test::hostile::distinctTags (4 * 1024 * 1024) + ", t0, t7";
    auto result = std::make_shared<juce::StringArray>();

    ASSERT_TRUE (nuvel::test::endsWithin (std::chrono::seconds (120), [tags, result] { *result = PresetFiles::parseTags (tags); }));
    // last is the number of the final generated tag, read from the text before the appended
    // repeats; the test expects tags t0 to t<last>, so the result holds last + 1 tags in
    // first-seen order.
    const auto last = tags.upToLastOccurrenceOf (", t0, t7", false, false).fromLastOccurrenceOf ("t", false, false).getIntValue();
    ASSERT_EQ (result->size(), last + 1);
    EXPECT_EQ ((*result)[0], "t0");
    EXPECT_EQ ((*result)[last], "t" + juce::String (last));
}

TEST (PresetFilesTest, SanitisePresetFileNameKeepsLowerCaseLettersDigitsAndFewMarks)
{
    // Names are lower-cased, runs of spaces and other marks become one "_", leading and trailing
    // "_" go, and "." and "-" are kept; slashes are dropped, so "../../etc/passwd" leaves no
    // folder separator, and a name with no ASCII letters or digits cleans to empty.
    const std::pair<juce::String, const char*> cases[] = {
        { "My Pad #2 (Warm)", "my_pad_2_warm" },
        { "  Lead\tOne\r\n", "lead_one" },
        { juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9\xc2\xa0" "Bass")), "caf_bass" },
        { "__a__b__", "a_b" },
        { "v1.2-beta", "v1.2-beta" },
        { juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb9\xf0\x9f\x8e\xb9")), "" },
        { "../../etc/passwd", "....etcpasswd" },
    };

    for (const auto& [input, expected] : cases)
        EXPECT_EQ (PresetFiles::sanitisePresetFileName (input).toStdString(), expected) << input;
}

TEST (PresetFilesTest, ToolbarCleaningReplacesTheNineReservedCharacters)
{
    EXPECT_EQ (PresetFiles::cleanToolbarText ("  Lead: A/B "), "Lead_ A_B");
    EXPECT_EQ (PresetFiles::cleanToolbarText ("a\\b*c?d\"e<f>g|h"), "a_b_c_d_e_f_g_h");
}

TEST (PresetFilesTest, ABrowserPresetFileIsWrittenWithItsAttributesInOrderAndCrLfLineEnds)
{
    const auto folder = nuvel::test::makeLibraryFolder();
    PresetFiles::SaveFields fields;
    fields.name = "My Pad #2 (Warm)";
    fields.author = "Me";
    fields.type = "Pad";
    fields.style = "Dark";
    fields.package = "P1";
    fields.description = "soft";
    fields.tags = PresetFiles::parseTags ("warm; soft, warm");

    juce::File file;
    // The file goes under author and package folders, with the name cleaned as
    // sanitisePresetFileName does.
    ASSERT_TRUE (PresetFiles::browserPresetFile (folder, fields.author, fields.package, fields.name, {}, file).wasOk());
    EXPECT_EQ (file, folder.getChildFile ("Me/P1/my_pad_2_warm.xml"));

    // The number is stored as the savedTimeMs attribute.
    const auto element = PresetFiles::makeBrowserPresetElement (fields, 1700000000123, makeState());
    ASSERT_TRUE (PresetFiles::writePresetFile (*element, file));

    // Attributes are written in this order with CRLF line ends; the tags came through parseTags,
    // so the repeated "warm" appears once and they are joined with commas.
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<TOVRIN_PRESET name=\"My Pad #2 (Warm)\" author=\"Me\" type=\"Pad\" style=\"Dark\" package=\"P1\"\r\n"
        "               description=\"soft\" tags=\"warm,soft\" savedTimeMs=\"1700000000123\">\r\n"
        "  <NuvelGenerationState keyRoot=\"C\" bars=\"4\"/>\r\n"
        "</TOVRIN_PRESET>\r\n";
    EXPECT_EQ (file.loadFileAsString().toStdString(), expected.toStdString());

    const auto loaded = PresetFiles::readPresetFile (file);
    EXPECT_EQ (loaded.name, "My Pad #2 (Warm)");
    EXPECT_TRUE (loaded.state.isEquivalentTo (makeState()));
}

TEST (PresetFilesTest, AToolbarPresetCarriesItsOwnAttributeSetAndFolderNames)
{
    const auto folder = nuvel::test::makeLibraryFolder();
    PresetFiles::SaveFields fields;
    fields.name = PresetFiles::cleanToolbarText ("Lead: A/B");
    fields.type = "Lead";
    fields.tagsText = "warm; soft";

    juce::File file;
    // Empty author and package go to Unknown and Initial; the extension is given here without its
    // dot and the file still ends ".xml", and the toolbar name keeps its space.
    ASSERT_TRUE (PresetFiles::toolbarPresetFile (folder, "", "", fields.name, "xml", {}, file).wasOk());
    EXPECT_EQ (file, folder.getChildFile ("Unknown/Initial/Lead_ A_B.xml"));

    // juce::Time months count from 0, so month 0 is January, matching the "2024-01-02" checked
    // below.
    const auto element = PresetFiles::makeToolbarPresetElement (fields, juce::Time (2024, 0, 2, 3, 4, 5, 678), juce::Time(), {});
    juce::StringArray attributes;

    for (int i = 0; i < element->getNumAttributes(); ++i)
        attributes.add (element->getAttributeName (i));

    // The toolbar set writes author even when empty, copies the type into category, and stores
    // tags as the raw text typed; with no state given, the element has no child.
    EXPECT_EQ (text (attributes), "name|author|type|category|style|package|description|tags|created|modified|factory");
    EXPECT_EQ (element->getStringAttribute ("author"), "");
    EXPECT_EQ (element->getStringAttribute ("category"), "Lead");
    EXPECT_EQ (element->getStringAttribute ("tags"), "warm; soft");
    EXPECT_TRUE (element->getStringAttribute ("created").startsWith ("2024-01-02T03:04:05.678"));
    EXPECT_EQ (element->getFirstChildElement(), nullptr);
}

TEST (PresetFilesTest, TimestampsCarryMillisecondsAndTheOffsetFromUtc)
{
    // Month 11 is December and 5 ms shows as ".005"; the stamp ends either in "Z" or in an offset
    // such as +02:00.
    const auto stamp = PresetFiles::formatTimestamp (juce::Time (2023, 11, 31, 23, 59, 1, 5));
    EXPECT_TRUE (stamp.startsWith ("2023-12-31T23:59:01.005")) << stamp;
    EXPECT_TRUE (stamp.endsWith ("Z") || stamp.matchesWildcard ("*[+-][0-9][0-9]:[0-9][0-9]", false)) << stamp;
}

TEST (PresetFilesTest, FolderTextsThatLeaveThePresetsFolderAreRefused)
{
    const auto folder = nuvel::test::makeLibraryFolder();
    juce::File file;

    struct Case
    {
        const char* author;
        const char* package;
        bool accepted;
        const char* relative;
    };

    // Parent steps, absolute paths, network paths and drive paths in either field are refused; "~"
    // and "a..b" are taken as plain names, "./P" becomes P, and empty author and package put the
    // file straight in the folder.
    const Case cases[] = {
        { "..", "P", false, "" },
        { "a/../../x", "P", false, "" },
        { "/etc", "P", false, "" },
        { "\\\\server\\share", "P", false, "" },
        { "C:\\Windows", "P", false, "" },
        { "Me", "../..", false, "" },
        { "Me/Sub", "P", true, "Me/Sub/P/n.xml" },
        { "", "", true, "n.xml" },
        { "~", "./P", true, "~/P/n.xml" },
        { "a..b", "P", true, "a..b/P/n.xml" },
    };

    for (const auto& c : cases)
    {
        const auto result = PresetFiles::browserPresetFile (folder, c.author, c.package, "n", {}, file);
        EXPECT_EQ (result.wasOk(), c.accepted) << c.author << " " << c.package;

        if (c.accepted)
        {
            EXPECT_EQ (file.getFullPathName().toStdString(), folder.getFullPathName().toStdString() + "/" + c.relative) << c.author;
        }
    }

    // The toolbar call still refuses a bare "..", but "../x" is cleaned into ".._x" and the name
    // ".." gives the file "...xml".
    EXPECT_TRUE (PresetFiles::toolbarPresetFile (folder, "..", "P", "n", ".xml", {}, file).failed());
    EXPECT_TRUE (PresetFiles::toolbarPresetFile (folder, "Me", "..", "n", ".xml", {}, file).failed());
    ASSERT_TRUE (PresetFiles::toolbarPresetFile (folder, "../x", "P", "..", ".xml", {}, file).wasOk());
    EXPECT_EQ (file, folder.getChildFile (".._x/P/...xml"));
}

TEST (PresetFilesTest, SavesNeverWriteWhereTheLibraryWalksDoNotLook)
{
    const auto folder = nuvel::test::makeLibraryFolder ("Presets");

    struct Case
    {
        bool toolbar;
        const char *author, *package, *name, *relative;
    };
    // Dot names that the library walk passes over, such as .git, .Trash-1000 and .svn, are saved
    // with a leading "_" instead; other names starting with "." stay. In every case the listing
    // with HiddenEntries::taken must find the file written.
    const Case cases[] {
        { false, ".git", "Pack", "n", "_git/Pack/n.xml" },
        { false, "Me", ".Trash-1000", ". x", "Me/_Trash-1000/__x.xml" },
        { true, ".svn", "P", "._Drift Arp", "_svn/P/__Drift Arp.xml" },
        { true, ".hidden", "P", ".secret", ".hidden/P/.secret.xml" }, // names starting with "." stay as typed
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.relative);
        juce::File file;
        const auto result = c.toolbar ? PresetFiles::toolbarPresetFile (folder, c.author, c.package, c.name, ".xml", {}, file)
                                      : PresetFiles::browserPresetFile (folder, c.author, c.package, c.name, {}, file);
        ASSERT_TRUE (result.wasOk());
        EXPECT_EQ (file, folder.getChildFile (c.relative));
        nuvel::test::writeTextFile (file, "<TOVRIN_PRESET/>");
        EXPECT_TRUE (tovrin::presets::listLibraryFiles (folder, { ".xml" }, nullptr, tovrin::presets::HiddenEntries::taken).contains (file));
    }
}

TEST (PresetFilesTest, NamesThatCleanToTheSameFileGetFreeNames)
{
    const auto folder = nuvel::test::makeLibraryFolder();

    // Each call writes the file, so later calls see its name as taken.
    auto save = [&folder] (const juce::String& name, const juce::File& replaceable = {})
    {
        juce::File file;
        EXPECT_TRUE (PresetFiles::browserPresetFile (folder, "Me", "P", name, replaceable, file).wasOk());
        PresetFiles::SaveFields fields;
        fields.name = name;
        EXPECT_TRUE (PresetFiles::writePresetFile (*PresetFiles::makeBrowserPresetElement (fields, 1, {}), file));
        return file.getFileName();
    };

    const auto emoji = juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb9"));
    EXPECT_EQ (save ("My Pad"), "my_pad.xml");
    // "my pad" cleans to the same "my_pad" as "My Pad", so it gets the next free name,
    // "my_pad_2.xml".
    EXPECT_EQ (save ("my pad"), "my_pad_2.xml");
    EXPECT_EQ (save ("My Pad"), "my_pad.xml");     // the same preset again replaces its file
    EXPECT_EQ (save ("my pad"), "my_pad_2.xml");
    // Passing a file as replaceable lets the save reuse that file even though "MY PAD" differs
    // from the name it holds.
    EXPECT_EQ (save ("MY PAD", folder.getChildFile ("Me/P/my_pad.xml")), "my_pad.xml"); // its own row's file
    // A name that cleans to nothing is saved as "preset", then "preset_2"; with the two pad files
    // that makes the four files counted below.
    EXPECT_EQ (save (emoji), "preset.xml");
    EXPECT_EQ (save (emoji + emoji), "preset_2.xml");
    EXPECT_EQ (folder.getChildFile ("Me/P").getNumberOfChildFiles (juce::File::findFiles), 4);
}

TEST (PresetFilesTest, LongNamesSaveUnderAShortenedFileAndKeepTheWholeNameInside)
{
    const auto folder = nuvel::test::makeLibraryFolder();
    const auto utf8 = [] (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); };

    struct Case
    {
        const char* label;
        bool toolbar;
        juce::String name, other; // other: a second name that shortens to the same file
    };

    // Worked sizes: 4 letters x 75 = 300 bytes, 300 two-byte letters = 600 bytes, 100 three-byte =
    // 300 bytes, 70 four-byte = 280 bytes, all cut to at most maximumNameBytes.
    const auto ascii = juce::String::repeatedString ("Long", 75);
    const auto umlauts = juce::String::repeatedString (utf8 ("\xc3\xa4"), 300);         // 2 bytes each
    const auto kanji = juce::String::repeatedString (utf8 ("\xe9\x9f\xb3"), 100);      // 3 bytes each
    const auto emoji = juce::String::repeatedString (utf8 ("\xf0\x9f\x8e\xb9"), 70);  // 4 bytes each
    const Case cases[] {
        { "browser, 300 letters", false, ascii, ascii + "!" + ascii },
        { "toolbar, 300 letters", true, ascii, ascii + "x" },
        { "toolbar, 2-byte letters", true, umlauts, umlauts + "b" },
        { "toolbar, 3-byte letters", true, kanji, kanji + "b" },
        { "toolbar, 4-byte letters", true, emoji, emoji + "b" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // A 300-character author files the preset under a shortened folder too.
        const auto author = juce::String::repeatedString ("A", 300);

        auto save = [&] (const juce::String& name)
        {
            juce::File file;
            const auto where = c.toolbar ? PresetFiles::toolbarPresetFile (folder, author, "Pack", name, ".xml", {}, file)
                                         : PresetFiles::browserPresetFile (folder, author, "Pack", name, {}, file);
            EXPECT_TRUE (where.wasOk()) << where.getErrorMessage();
            PresetFiles::SaveFields fields;
            fields.name = name;
            const auto written = PresetFiles::writePresetFile (*PresetFiles::makeBrowserPresetElement (fields, 1, makeState()), file);
            EXPECT_TRUE (written.wasOk()) << written.getErrorMessage();
            return file;
        };

        const auto first = save (c.name);
        // The second name shortens to the same file name as the first, so it must get a different
        // file.
        const auto second = save (c.other);
        EXPECT_NE (first, second);
        EXPECT_EQ (save (c.name), first) << "the same name again replaces its own file";

        for (const auto& [file, name] : { std::pair (first, c.name), std::pair (second, c.other) })
        {
            EXPECT_TRUE (file.existsAsFile());
            EXPECT_LE ((int) file.getFileName().getNumBytesAsUTF8(), PresetFiles::maximumNameBytes);
            // Shortening must not cut inside a multi-byte character, so the file name stays valid
            // UTF-8.
            EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (file.getFileName().toRawUTF8(), (int) file.getFileName().getNumBytesAsUTF8()));
            // The whole name, not the shortened one, comes back from every reader.
            EXPECT_EQ (PresetFiles::readPresetFile (file).name, name);
            EXPECT_EQ (PresetFiles::presetDisplayName (file), name);
            EXPECT_EQ (PresetFiles::readMetadata (file).name, name);
            EXPECT_TRUE (PresetFiles::readPresetFile (file).state.isValid());
        }
    }
}

TEST (PresetFilesTest, AWriteThatFailsSaysWhy)
{
    const auto folder = nuvel::test::makeLibraryFolder();
    // A plain file where the preset's folder must go (permissions alone do not stop root).
    nuvel::test::writeTextFile (folder.getChildFile ("Me"), "not a folder");
    PresetFiles::SaveFields fields;
    fields.name = "A";
    const auto written = PresetFiles::writePresetFile (*PresetFiles::makeBrowserPresetElement (fields, 1, {}), folder.getChildFile ("Me/P/a.xml"));
    EXPECT_TRUE (written.failed());
    EXPECT_EQ (written.getErrorMessage(), folder.getChildFile ("Me").getFullPathName() + " is a file, not a folder");

    // Any other reason is the system's own.
    const auto tooLong = folder.getChildFile (juce::String::repeatedString ("f", 300) + "/a.xml");
    const auto refused = PresetFiles::writePresetFile (*PresetFiles::makeBrowserPresetElement (fields, 1, {}), tooLong);
    EXPECT_TRUE (refused.failed());
    EXPECT_TRUE (refused.getErrorMessage().startsWith ("its folder could not be made (")) << refused.getErrorMessage();
    // "its folder could not be made (" is 30 characters, so more than 32 means the system's reason
    // follows it.
    EXPECT_GT (refused.getErrorMessage().length(), 32) << refused.getErrorMessage();
}

TEST (PresetFilesTest, APresetLargerThanAReaderTakesIsNotWrittenAndTheOldFileStays)
{
    // A million characters of description fit the save dialog; written as UTF-8 with each line
    // end escaped, they can make a file that every reader refuses, which the library would
    // list and no load would read.
    const auto file = nuvel::test::makeLibraryFolder().getChildFile ("Me/P/a.xml");
    PresetFiles::SaveFields fields;
    fields.name = "A";
    // The first small save leaves a readable file that a refused save must not replace.
    ASSERT_TRUE (PresetFiles::writePresetFile (*PresetFiles::makeBrowserPresetElement (fields, 1, {}), file));

    struct Case
    {
        const char* name;
        juce::String description;
        bool written;
    };

    // A million three-byte characters make 3,000,000 bytes, over the 2,097,152-byte limit, so that
    // save is refused; 38,076 lines of 26 characters (989,976 characters) stay under it and are
    // written.
    const Case cases[] = {
        { "a million characters of three bytes each", juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xe2\x82\xac")), 1000000), false },
        { "990,000 characters of lines", juce::String::repeatedString ("a line of the description\n", 990000 / 26), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        fields.description = c.description;
        const auto result = PresetFiles::writePresetFile (*PresetFiles::makeBrowserPresetElement (fields, 1, {}), file);
        EXPECT_EQ (result.wasOk(), c.written) << result.getErrorMessage();
        const auto read = PresetFiles::loadXml (file);
        ASSERT_NE (read, nullptr) << "the file left is not one a reader takes";
        // After a refusal the file still holds the earlier save, whose description is empty.
        EXPECT_TRUE (read->getStringAttribute ("description") == (c.written ? c.description : juce::String()));

        if (! c.written)
        {
            EXPECT_TRUE (result.getErrorMessage().endsWith ("more than a preset file may hold (2097152 bytes); shorten the description or the instructions"))
                << result.getErrorMessage();
        }
    }
}

TEST (PresetFilesTest, LegacyAndRootedFilesLoadTheirStateAndName)
{
    const auto folder = nuvel::test::makeLibraryFolder();

    // A legacy file has the state itself as its root, with the name in presetName.
    const auto legacy = nuvel::test::writeTextFile (folder.getChildFile ("legacy.xml"),
                                                    "<NuvelGenerationState presetName=\"Old\" bars=\"8\"/>");
    auto loaded = PresetFiles::readPresetFile (legacy);
    EXPECT_EQ (loaded.name, "Old");
    EXPECT_EQ (loaded.state.getType().toString(), "NuvelGenerationState");
    EXPECT_EQ ((int) loaded.state.getProperty ("bars"), 8);

    // An empty name attribute stays empty rather than being replaced by the file name.
    const auto emptyName = nuvel::test::writeTextFile (folder.getChildFile ("a.xml"), "<TOVRIN_PRESET name=\"\"><S x=\"1\"/></TOVRIN_PRESET>");
    loaded = PresetFiles::readPresetFile (emptyName);
    EXPECT_EQ (loaded.name, "");
    EXPECT_TRUE (loaded.state.isValid());

    nuvel::test::writeTextFile (emptyName, "<tovrin_preset><S x=\"1\"/></tovrin_preset>");
    // A lower-case root without a name attribute takes its name from the file name, "a".
    EXPECT_EQ (PresetFiles::readPresetFile (emptyName).name, "a");

    nuvel::test::writeTextFile (emptyName, "<TOVRIN_PRESET name=\"n\"/>");
    // A preset root with no child element gives an invalid state.
    EXPECT_FALSE (PresetFiles::readPresetFile (emptyName).state.isValid());

    nuvel::test::writeTextFile (emptyName, "garbage");
    loaded = PresetFiles::readPresetFile (emptyName);
    EXPECT_FALSE (loaded.state.isValid());
    // Unreadable text still gives the file-name fallback "a", with an invalid state.
    EXPECT_EQ (loaded.name, "a");
}

TEST (PresetFilesTest, TheRootTagIsReadInAnyCaseUnderATurkishLocale)
{
    // A Qt or GTK host has set the user's locale, whose case mapping takes "i" to a dotted
    // capital.
    NUVEL_UNDER_LOCALE ("tr_TR.UTF-8");

    const auto folder = nuvel::test::makeLibraryFolder();
    // The root is lower case and the name begins with "I", the letters a Turkish case mapping
    // changes.
    const auto file = nuvel::test::writeTextFile (folder.getChildFile ("a.xml"), "<tovrin_preset name=\"Intro\"><S x=\"1\"/></tovrin_preset>");
    const auto loaded = PresetFiles::readPresetFile (file);
    EXPECT_EQ (loaded.name, "Intro");
    EXPECT_EQ (loaded.state.getType().toString(), "S");
}

TEST (PresetFilesTest, HostileXmlIsRefusedBeforeTheReaderSeesIt)
{
    const auto folder = nuvel::test::makeLibraryFolder();
    const auto secret = nuvel::test::writeTextFile (folder.getChildFile ("secret.txt"), "top secret");

    juce::String deep;

    for (int i = 0; i < 10000; ++i)
        deep << "<a>";

    // Each text is refused as a whole, by loadXml returning null.
    const juce::String cases[] = {
        "<!DOCTYPE r [<!ENTITY e \"<a>&e;</a>\">]><r>&e;</r>",
        "<!DOCTYPE r SYSTEM \"secret.txt\"><r>&x;</r>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secret.getFullPathName() + "\">]><TOVRIN_PRESET name=\"&x;\"/>",
        deep,
        "<TOVRIN_PRESET name=\"p\"><?pi?>text</TOVRIN_PRESET>", // the framework's reader would loop forever
        "<TOVRIN_PRESET name=\"p\">&e <![CDATA[ ;<?pi?>text</TOVRIN_PRESET>", // the entity runs over the markup
        // The reader stops at the stray quote and reads what a check would take for a value as
        // a hundred thousand nested elements, one recursion each.
        "<TOVRIN_PRESET a=\"1\"b\" c=\"" + juce::String::repeatedString ("<a>", 100000) + "\"/>",
        // Binary values that claim more bytes than they hold: the value tree would allocate
        // what they claim.
        "<TOVRIN_PRESET name=\"p\"><NuvelGenerationState base64:x=\"-1.AAAA\"/></TOVRIN_PRESET>",
        "<TOVRIN_PRESET name=\"p\"><NuvelGenerationState base64:x=\"2000000000.AAAA\"/></TOVRIN_PRESET>",
    };

    for (const auto& xml : cases)
    {
        const auto file = nuvel::test::writeTextFile (folder.getChildFile ("h.xml"), xml);
        EXPECT_EQ (PresetFiles::loadXml (file), nullptr) << xml.substring (0, 40);
        // No refused file may leak the text of secret.txt through its display name.
        EXPECT_FALSE (PresetFiles::presetDisplayName (file).contains ("secret"));
    }

    const char invalidUtf8[] = "<TOVRIN_PRESET name=\"\xc3\x28\"/>";
    // The byte count leaves out the array's closing zero. Invalid UTF-8 is refused, while a
    // byte-order mark and an XML declaration are accepted.
    EXPECT_EQ (PresetFiles::parseXml (invalidUtf8, sizeof (invalidUtf8) - 1), nullptr);

    const char withBom[] = "\xef\xbb\xbf<TOVRIN_PRESET name=\"b\"/>";
    EXPECT_NE (PresetFiles::parseXml (withBom, sizeof (withBom) - 1), nullptr);

    const char declared[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TOVRIN_PRESET name=\"d\"><a/></TOVRIN_PRESET>";
    EXPECT_NE (PresetFiles::parseXml (declared, sizeof (declared) - 1), nullptr);

    // A value written with references throughout reads whole, and binary data that fills its
    // claim loads as before.
    const auto quoted = nuvel::test::writeTextFile (folder.getChildFile ("q.xml"), "<TOVRIN_PRESET name=\"q\"><NuvelGenerationState text=\""
                                                    + juce::String::repeatedString ("&quot;", 100000) + "\" base64:b=\"3.AQID\"/></TOVRIN_PRESET>");
    const auto loaded = PresetFiles::readPresetFile (quoted);
    EXPECT_EQ (loaded.state["text"].toString(), juce::String::repeatedString ("\"", 100000));
    ASSERT_NE (loaded.state["b"].getBinaryData(), nullptr);
    EXPECT_EQ (loaded.state["b"].getBinaryData()->getSize(), (size_t) 3);

    const auto big = folder.getChildFile ("big.xml");
    // One attribute of maximumFileBytes characters makes the file larger than the limit, so
    // loadXml refuses it.
    big.replaceWithText ("<TOVRIN_PRESET name=\"big\" pad=\"" + juce::String::repeatedString ("x", (int) PresetFiles::maximumFileBytes) + "\"/>");
    EXPECT_EQ (PresetFiles::loadXml (big), nullptr);
}

TEST (PresetFilesTest, DeletionIsAllowedOnlyForPresetFilesBelowThePresetsFolder)
{
    const auto library = nuvel::test::makeLibraryFolder();
    const auto presets = library.getChildFile ("Presets");
    const juce::StringArray extensions { ".xml" };

    // Each path is paired with whether it may be deleted: the extension matches in any case, but
    // parent steps, sibling folders, other extensions, a file named only ".xml", relative paths,
    // empty paths and outside paths are refused.
    const std::pair<juce::String, bool> cases[] = {
        { presets.getChildFile ("Me/a.xml").getFullPathName(), true },
        { presets.getChildFile ("Me/A.XML").getFullPathName(), true },
        { presets.getFullPathName() + "/../notes.xml", false },
        { library.getChildFile ("PresetsOld/a.xml").getFullPathName(), false },
        { presets.getChildFile ("Me/a.txt").getFullPathName(), false },
        { presets.getChildFile (".xml").getFullPathName(), false },
        { "relative/a.xml", false },
        { "", false },
        { "/etc/passwd", false },
    };

    for (const auto& [path, allowed] : cases)
        EXPECT_EQ (PresetFiles::isDeletablePresetFile (presets, path, extensions), allowed) << path;

    // With no presets folder given, no path may be deleted.
    EXPECT_FALSE (PresetFiles::isDeletablePresetFile ({}, "/a.xml", extensions));
}

TEST (PresetFilesTest, TheLastSaveFileSitsBesideTheLibraryAndRoundTrips)
{
    const auto dbFile = nuvel::test::makeLibraryFolder().getChildFile ("NuvelPresetLibrary.sqlite");
    // The file sits beside the database, named from it; no database gives no file.
    EXPECT_EQ (PresetFiles::lastSaveFileFor (dbFile), dbFile.getSiblingFile ("NuvelPresetLibrary.lastsave.json"));
    EXPECT_EQ (PresetFiles::lastSaveFileFor ({}), juce::File());

    EXPECT_EQ (PresetFiles::readLastSave (dbFile).author, "");
    // The four fields are author, type, style and package, written in that order with CRLF line
    // ends.
    PresetFiles::writeLastSave (dbFile, { "Me", "Pad", "", "P1" });

    const auto written = PresetFiles::lastSaveFileFor (dbFile).loadFileAsString();
    EXPECT_TRUE (written.contains ("\r\n"));
    EXPECT_LT (written.indexOf ("author"), written.indexOf ("type"));
    EXPECT_LT (written.indexOf ("style"), written.indexOf ("package"));

    const auto read = PresetFiles::readLastSave (dbFile);
    EXPECT_EQ (read.author, "Me");
    EXPECT_EQ (read.type, "Pad");
    EXPECT_EQ (read.style, "");
    EXPECT_EQ (read.package, "P1");

    PresetFiles::lastSaveFileFor (dbFile).replaceWithText ("{ damaged");
    // Damaged JSON reads as empty fields rather than failing.
    EXPECT_EQ (PresetFiles::readLastSave (dbFile).author, "");

    // With no database file nothing is written, and reading gives empty fields.
    PresetFiles::writeLastSave ({}, { "Me", "", "", "" });
    EXPECT_EQ (PresetFiles::readLastSave ({}).author, "");
}

TEST (PresetFilesTest, DisplayNamesComeFromTheFileNameOrTheNameAttribute)
{
    const auto folder = nuvel::test::makeLibraryFolder();
    const auto plain = nuvel::test::writeTextFile (folder.getChildFile ("b_pad-1.x.xml"), "<TOVRIN_PRESET/>");
    const auto named = nuvel::test::writeTextFile (folder.getChildFile ("c.xml"), "<TOVRIN_PRESET name=\"Zeta\"/>");

    // The extension is removed and "_", "-" and "." become spaces; a name attribute, when present,
    // wins over the file name.
    EXPECT_EQ (PresetFiles::displayNameFromFileName (plain), "b pad 1 x");
    EXPECT_EQ (PresetFiles::presetDisplayName (plain), "b pad 1 x");
    EXPECT_EQ (PresetFiles::presetDisplayName (named), "Zeta");
}

TEST (PresetFilesTest, ASavesUnfinishedFileIsNeverListedAsAPresetWhileItRunsNorAfterACrash)
{
    const auto presets = nuvel::test::makeLibraryFolder().getChildFile ("Presets");
    const auto file = presets.getChildFile ("Me/Initial/Intro Idea Two.xml");
    PresetFiles::SaveFields fields;
    fields.name = "Intro Idea Two";
    // Large enough that each write takes a while: a listing meets its unfinished file often.
    fields.description = juce::String::repeatedString ("a line of the description\n", 30000);
    ASSERT_TRUE (PresetFiles::writePresetFile (*PresetFiles::makeBrowserPresetElement (fields, 1, makeState()), file));

    // A crash mid-save leaves the unfinished file behind, holding all or part of the preset.
    const auto leftover = PresetFiles::temporaryFileFor (file);
    EXPECT_EQ (leftover.getParentDirectory(), file.getParentDirectory());
    ASSERT_TRUE (file.copyFileTo (leftover));
    const auto partial = PresetFiles::temporaryFileFor (file.getSiblingFile ("Other.xml"));
    // A second leftover holds only part of a preset, as a crash mid-write would leave.
    ASSERT_TRUE (partial.replaceWithText ("<?xml version=\"1.0\"?>\r\n<TOVRIN_PRESET name=\"Other\""));

    const auto onlyThePreset = [&file] (const juce::Array<juce::File>& listed) { return listed.size() == 1 && listed[0] == file; };

    // Both listing modes must list the preset alone, passing over the full and the partial
    // leftover.
    for (const auto hidden : { tovrin::presets::HiddenEntries::taken, tovrin::presets::HiddenEntries::skipped })
        EXPECT_TRUE (onlyThePreset (tovrin::presets::listLibraryFiles (presets, { ".xml" }, nullptr, hidden)));

    // Saves of the same preset, one after another, while the folder is listed again and again.
    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 }, failures { 0 };
    // Saves the same preset again and again until stop is set, counting successes and failures.
    std::thread saver ([&]
    {
        while (! stop)
        {
            if (PresetFiles::writePresetFile (*PresetFiles::makeBrowserPresetElement (fields, 1, makeState()), file))
                ++saves;
            else
                ++failures;
        }
    });

    juce::StringArray strays;

    // Lists repeatedly until 50 saves have finished or 60 seconds pass, recording any file other
    // than the preset that appears.
    for (const auto end = juce::Time::getMillisecondCounter() + 60000; saves < 50 && juce::Time::getMillisecondCounter() < end;)
        for (const auto& listed : tovrin::presets::listLibraryFiles (presets, { ".xml" }, nullptr, tovrin::presets::HiddenEntries::taken))
            if (listed != file)
                strays.addIfNotAlreadyThere (listed.getFileName());

    stop = true;
    saver.join();
    EXPECT_GE (saves.load(), 50);
    EXPECT_EQ (failures.load(), 0);
    EXPECT_TRUE (strays.isEmpty()) << "listed as presets: " << strays.joinIntoString (", ");

    // The writes leave nothing behind but the earlier leftovers.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*"), 3);
}
