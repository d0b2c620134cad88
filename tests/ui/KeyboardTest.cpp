// The Tab order over the options panel as a function of the focused control and which of the
// optional controls are usable: forward and backward, with controls disabled.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ui/Keyboard.h"

namespace smudra {
namespace {

using C = PanelControl;

// The test relies on a default TabFlags having every optional control usable.
TabFlags allUsable() { return TabFlags{}; }
// Five fields, all false: no stylus, Reconstruct, Revert, channel list or Thaw all.
TabFlags noneUsable() { return TabFlags{false, false, false, false, false}; }

struct TabCase {
    const char* name;
    C from;
    bool backward;
    TabFlags flags;
    C expected;
};

TEST(TabOrder, FollowsTheTableAndSkipsWhatIsDisabled) {
    // Each set below differs from allUsable or noneUsable in one field, so a case shows which flag
    // decides each skip.
    TabFlags noStylus = allUsable();
    noStylus.stylusEnabled = false;
    TabFlags onlyRevert = noneUsable();
    onlyRevert.revertEnabled = true;
    TabFlags onlyReconstruct = noneUsable();
    onlyReconstruct.reconstructEnabled = true;
    TabFlags channelsOnly = noneUsable();
    channelsOnly.channelsPresent = true;
    // Forward cases follow the ring OK, Cancel, size, pressure, Stylus, method, Reconstruct,
    // Revert, channels, Invert, Thaw all, Show frozen, Show image, Show mesh, mesh size, mesh
    // colour, freeze colour, then OK again; a disabled control is skipped to the next one that is
    // usable.
    const TabCase cases[] = {
        // The fixed ring, forward.
        {"OK to Cancel", C::Ok, false, allUsable(), C::Cancel},
        {"Cancel to size", C::Cancel, false, allUsable(), C::SizeField},
        {"size to pressure", C::SizeField, false, allUsable(), C::PressureField},
        {"pressure to Stylus", C::PressureField, false, allUsable(), C::Stylus},
        {"pressure to method without a pen", C::PressureField, false, noStylus, C::MethodList},
        {"method to Reconstruct", C::MethodList, false, allUsable(), C::Reconstruct},
        {"method to Revert", C::MethodList, false, onlyRevert, C::Revert},
        {"method to channels", C::MethodList, false, channelsOnly, C::ChannelList},
        {"method to Invert", C::MethodList, false, noneUsable(), C::Invert},
        {"Reconstruct to Revert", C::Reconstruct, false, allUsable(), C::Revert},
        {"Reconstruct to Invert", C::Reconstruct, false, noneUsable(), C::Invert},
        {"Revert to channels", C::Revert, false, allUsable(), C::ChannelList},
        {"Revert to Invert", C::Revert, false, noneUsable(), C::Invert},
        {"channels to Invert", C::ChannelList, false, noneUsable(), C::Invert},
        {"Invert to Thaw all", C::Invert, false, allUsable(), C::ThawAll},
        {"Invert to Show frozen", C::Invert, false, noneUsable(), C::ShowFrozen},
        {"Thaw all to Show frozen", C::ThawAll, false, allUsable(), C::ShowFrozen},
        {"Show frozen to Show image", C::ShowFrozen, false, allUsable(), C::ShowImage},
        {"Show image to Show mesh", C::ShowImage, false, allUsable(), C::ShowMesh},
        {"Show mesh to mesh size", C::ShowMesh, false, allUsable(), C::MeshSizeList},
        {"mesh size to mesh colour", C::MeshSizeList, false, allUsable(), C::MeshColourList},
        {"mesh colour to freeze colour", C::MeshColourList, false, allUsable(), C::FreezeColourList},
        {"freeze colour back to OK", C::FreezeColourList, false, allUsable(), C::Ok},
        {"from outside the panel to OK", C::None, false, allUsable(), C::Ok},
        // Backward.
        {"OK back to freeze colour", C::Ok, true, allUsable(), C::FreezeColourList},
        {"Cancel back to OK", C::Cancel, true, allUsable(), C::Ok},
        {"size back to Cancel", C::SizeField, true, allUsable(), C::Cancel},
        {"pressure back to size", C::PressureField, true, allUsable(), C::SizeField},
        {"Stylus back to pressure", C::Stylus, true, allUsable(), C::PressureField},
        {"method back to Stylus", C::MethodList, true, allUsable(), C::Stylus},
        {"method back to pressure without a pen", C::MethodList, true, noStylus, C::PressureField},
        {"Reconstruct back to method", C::Reconstruct, true, noneUsable(), C::MethodList},
        {"Revert back to Reconstruct", C::Revert, true, allUsable(), C::Reconstruct},
        {"Revert back to method", C::Revert, true, noneUsable(), C::MethodList},
        {"channels back to Revert", C::ChannelList, true, allUsable(), C::Revert},
        {"channels back to Reconstruct", C::ChannelList, true, onlyReconstruct, C::Reconstruct},
        {"channels back to method", C::ChannelList, true, noneUsable(), C::MethodList},
        {"Invert back to channels", C::Invert, true, allUsable(), C::ChannelList},
        {"Invert back to Revert", C::Invert, true, onlyRevert, C::Revert},
        {"Invert back to Reconstruct", C::Invert, true, onlyReconstruct, C::Reconstruct},
        {"Invert back to method", C::Invert, true, noneUsable(), C::MethodList},
        {"Thaw all back to Invert", C::ThawAll, true, allUsable(), C::Invert},
        {"Show frozen back to Thaw all", C::ShowFrozen, true, allUsable(), C::ThawAll},
        {"Show frozen back to Invert", C::ShowFrozen, true, noneUsable(), C::Invert},
        {"Show image back to Show frozen", C::ShowImage, true, allUsable(), C::ShowFrozen},
        {"Show mesh back to Show image", C::ShowMesh, true, allUsable(), C::ShowImage},
        {"mesh size back to Show mesh", C::MeshSizeList, true, allUsable(), C::ShowMesh},
        {"mesh colour back to mesh size", C::MeshColourList, true, allUsable(), C::MeshSizeList},
        {"freeze colour back to mesh colour", C::FreezeColourList, true, allUsable(), C::MeshColourList},
        {"from outside the panel back to OK", C::None, true, allUsable(), C::Ok},
    };
    for (const TabCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name in the trace shows which step failed.
        EXPECT_EQ(nextTabStop(c.from, c.backward, c.flags), c.expected);
    }
}

// Walking the ring forward with every optional control disabled visits each remaining
// control once and comes back to OK; backward visits the same ones in reverse.
TEST(TabOrder, ForwardAndBackwardWalkTheSameRing) {
    // Run with everything usable and with nothing usable, the two ends of the skipping rules.
    for (const TabFlags& flags : {allUsable(), noneUsable()}) {
        std::vector<C> forward{C::Ok};
        for (C at = nextTabStop(C::Ok, false, flags); at != C::Ok; at = nextTabStop(at, false, flags)) {
            // The full ring has 17 stops, so passing 20 means the walk never returns to OK; the
            // assert ends the test instead of looping forever.
            ASSERT_LT(forward.size(), 20u) << "the ring closes";
            forward.push_back(at);
        }
        std::vector<C> backward{C::Ok};
        for (C at = nextTabStop(C::Ok, true, flags); at != C::Ok; at = nextTabStop(at, true, flags)) {
            ASSERT_LT(backward.size(), 20u) << "the ring closes";
            backward.push_back(at);
        }
        // Backward gives OK, freeze colour, …, Cancel; reversing everything after OK turns it into
        // OK, Cancel, …, freeze colour, which must equal the forward walk.
        std::reverse(backward.begin() + 1, backward.end());
        EXPECT_EQ(forward, backward);
    }
}

}  // namespace
}  // namespace smudra
