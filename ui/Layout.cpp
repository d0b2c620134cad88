// Loading the layout and shortcut tables from the settings lines.
#include "ui/Layout.h"

#include "resources/StringIds.h"
#include "ui/DialogState.h"
#include "ui/Settings.h"

namespace smudra {

void loadLayout() {
    LayoutTable& layout = dialogState().layout;
    for (int entry = 0; entry < kLayoutEntries; ++entry) {
        layout.w[entry] = Rect{};
        readSettingRect(kLayoutFirstLine + static_cast<std::uint32_t>(entry), layout.w[entry]);
    }
    // The slider buttons overlap their edit fields by one pixel.
    for (int entry : {kLayoutSizeSliderButton, kLayoutPressureSliderButton}) {
        layout.w[entry].x -= 1;
        layout.w[entry].width += 1;
    }
    ShortcutTable& shortcuts = dialogState().shortcuts;
    for (int letter = 0; letter < kShortcutToolLetters; ++letter) {
        Text value;
        readSettingText(kShortcutFirstLine + static_cast<std::uint32_t>(letter), value);
        shortcuts.entries[letter].key = static_cast<std::uint8_t>(value[0]);
    }
}

std::int32_t findShortcut(std::uint8_t key) {
    for (const ShortcutEntry& entry : dialogState().shortcuts.entries) {
        if (entry.key == 0) break;
        if (entry.key == key) return entry.commandId;
    }
    return 0;
}

}  // namespace smudra
