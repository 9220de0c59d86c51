/*
 * Checks that OverlayBoundsSync gives the overlay the window's size at the origin, follows later
 * resizes but not moves, and copes with either component being destroyed first.
 */
#include "editor/OverlayBoundsSync.h"

#include <gtest/gtest.h>

TEST (OverlayBoundsSyncTest, FollowsResizesButNotMoves)
{
    juce::Component window, overlay;
    window.setBounds (10, 10, 300, 200);
    OverlayBoundsSync sync (window, overlay);
    // Only the size is copied: the window sits at 10,10, but the overlay is placed at 0,0.
    EXPECT_EQ (overlay.getBounds(), juce::Rectangle<int> (0, 0, 300, 200));

    overlay.setBounds (1, 1, 1, 1);
    window.setTopLeftPosition (50, 50);
    // A move alone leaves the overlay's hand-set bounds as they were.
    EXPECT_EQ (overlay.getBounds(), juce::Rectangle<int> (1, 1, 1, 1));

    window.setSize (400, 250);
    EXPECT_EQ (overlay.getBounds(), juce::Rectangle<int> (0, 0, 400, 250));
}

TEST (OverlayBoundsSyncTest, EitherSideMayGoFirst)
{
    {
        auto window = std::make_unique<juce::Component>();
        juce::Component overlay;
        OverlayBoundsSync sync (*window, overlay);
        window.reset();
        // Once the window is deleted, getWindow reports null instead of a dangling pointer.
        EXPECT_EQ (sync.getWindow(), nullptr);
    }

    {
        juce::Component window;
        auto overlay = std::make_unique<juce::Component>();
        {
            OverlayBoundsSync sync (window, *overlay);
            overlay.reset();
            window.setSize (120, 80);
        }
        window.setSize (130, 90); // the sync stopped listening when it went
    }
}
