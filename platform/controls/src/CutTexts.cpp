// The watch over texts drawn past their control's box (see Controls.h).
#include "platform/controls/Controls.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

// Atomic so that watchCutTexts can flip it without the mutex. noteTextPlacement reads it first, so
// a draw that is not watched costs no measuring and no lock.
std::atomic<bool> gWatching{false};

std::mutex& cutMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<CutText>& cutTexts()
{
    static std::vector<CutText> texts;
    return texts;
}

// The edges are inclusive, so ink that exactly touches an edge of the box still counts as inside
// and is not noted.
bool inside(const Bounds& ink, const Bounds& box)
{
    return ink.left >= box.left && ink.top >= box.top && ink.right <= box.right &&
           ink.bottom <= box.bottom;
}

}  // namespace

void watchCutTexts(bool on)
{
    gWatching = on;
}

std::vector<CutText> takeCutTexts()
{
    // The swap leaves the shared list empty, so each noted text is handed out once and only comes
    // back if it is drawn cut again.
    std::lock_guard<std::mutex> lock(cutMutex());
    std::vector<CutText> taken;
    taken.swap(cutTexts());
    return taken;
}

// The ink is measured from the text origin and then shifted by x and y. For example, ink
// {0,-10,40,2} drawn at (5,20) becomes {5,10,45,22}. Against a box {0,0,40,30}, its right edge 45
// passes 40, so the text is noted. A negative byte count means the text ends at its nul.
void noteTextPlacement(ContextHandle context, const char* text, int32_t bytes, int32_t x,
                       int32_t y, const Bounds& box)
{
    if (!gWatching || text == nullptr)
        return;
    Bounds ink = measureTextInk(context, text, bytes);
    if (ink.isEmpty())
        return;
    ink = Bounds{ink.left + x, ink.top + y, ink.right + x, ink.bottom + y};
    if (inside(ink, box))
        return;
    std::string line(text, bytes < 0 ? std::strlen(text) : size_t(bytes));
    std::lock_guard<std::mutex> lock(cutMutex());
    // A repeat of the same text, box and ink is noted only once, so repainting the same cut label
    // does not grow the list.
    for (const CutText& noted : cutTexts())
        if (noted.text == line && noted.box == box && noted.ink == ink)
            return;
    cutTexts().push_back(CutText{std::move(line), box, ink});
}

}  // namespace platform
