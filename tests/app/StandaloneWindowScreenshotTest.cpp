#include "app/NuvelStandaloneApp.h"

#include "editor/MainComponent.h"
#include "support/MessagePump.h"
#include "support/TestPictures.h"
#include "support/X11Windows.h"
#include "support/MissingNeed.h"

#include <gtest/gtest.h>

// Opens the standalone window as the program does and keeps a picture of the editor for review:
// <build>/test-artefacts/standalone-editor.png.
TEST (StandaloneWindowScreenshotTest, WindowOpensAndShowsTheEditor)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    juce::PropertiesFile settings (NuvelStandaloneApp::getSettingsFile(), NuvelStandaloneApp::getSettingsOptions());
    auto window = NuvelStandaloneApp::createMainWindow (settings);
    ASSERT_NE (window, nullptr);
    window->setVisible (true);
    nuvel::test::pumpMessages (600);

    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_EQ (window->getName(), "Nuvel-LiltWarden");

    auto* processor = window->getAudioProcessor();
    ASSERT_NE (processor, nullptr);
    EXPECT_EQ (processor->wrapperType, juce::AudioProcessor::wrapperType_Standalone);

    auto* editor = processor->getActiveEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 900);
    EXPECT_EQ (editor->getHeight(), 620);

    auto* main = dynamic_cast<MainComponent*> (editor->getChildComponent (0));
    ASSERT_NE (main, nullptr);
    main->showValidationMessage ("Generation failed: the provider returned no MIDI response.", false, true);
    EXPECT_TRUE (main->findChildWithID ("bpmSlider")->isShowing());

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    const auto target = nuvel::test::saveTestPicture (image, "standalone-editor.png");
    ASSERT_TRUE (target.existsAsFile());
    EXPECT_GT (target.getSize(), 10000);

    // The backdrop's gradient runs dark at the top to lighter at the bottom.
    EXPECT_NE (image.getPixelAt (450, 4), image.getPixelAt (450, 612));

    window->pluginHolder->savePluginState();
    window = nullptr;
    nuvel::test::pumpMessages (50);
    EXPECT_TRUE (settings.containsKey ("filterState"));
}

// A tiling window manager or a half-screen snap sizes the window by what its hints allow: the
// window says how small it can go, and says it again after each move and resize of its own
// (the framework replaces the hints then), from the moment it shows.
TEST (StandaloneWindowScreenshotTest, TheWindowManagerIsToldTheSmallestSizeTheEditorFitsIn)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    juce::PropertySet settings;
    auto window = NuvelStandaloneApp::createMainWindow (settings);
    ASSERT_NE (window, nullptr);
    window->setVisible (true);
    auto* editor = window->getAudioProcessor()->getActiveEditor();
    ASSERT_NE (editor, nullptr);
    ASSERT_NE (editor->getConstrainer(), nullptr);
    ASSERT_NE (window->getPeer(), nullptr);

    const auto xWindow = (unsigned long) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle();
    // The editor's smallest size, with the title bar and frame around it.
    const auto expectedWidth = editor->getConstrainer()->getMinimumWidth() + window->getWidth() - editor->getWidth();
    const auto expectedHeight = editor->getConstrainer()->getMinimumHeight() + window->getHeight() - editor->getHeight();
    EXPECT_LT (expectedWidth, window->getWidth());

    // From the moment the window shows, before anything moves or resizes it: also once the
    // framework has painted the new window for the first time (a probe in its title bar paints
    // with it).
    struct PaintProbe final : juce::Component
    {
        void paint (juce::Graphics&) override { ++paints; }
        int paints = 0;
    } probe;

    window->Component::addAndMakeVisible (probe);
    probe.setBounds (1, 1, 2, 2);
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return probe.paints > 0; }, 20000));

    {
        int width = 0, height = 0;
        EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return nuvel::test::readMinimumSizeHint (xWindow, width, height); }, 20000))
            << "no minimum size in WM_NORMAL_HINTS once the window shows";
        EXPECT_EQ (width, expectedWidth);
        EXPECT_EQ (height, expectedHeight);
    }

    for (const auto& size : { juce::Point<int> (window->getWidth(), window->getHeight()), juce::Point<int> (1100, 800) })
    {
        window->setSize (size.x, size.y);
        int width = 0, height = 0;
        EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return nuvel::test::readMinimumSizeHint (xWindow, width, height); }, 20000))
            << "no minimum size in WM_NORMAL_HINTS at " << size.x << "x" << size.y;
        EXPECT_EQ (width, expectedWidth);
        EXPECT_EQ (height, expectedHeight);
    }

    window->setTopLeftPosition (40, 30);
    int width = 0, height = 0;
    EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return nuvel::test::readMinimumSizeHint (xWindow, width, height); }, 20000)) << "lost on a move";
    EXPECT_EQ (width, expectedWidth);
}
