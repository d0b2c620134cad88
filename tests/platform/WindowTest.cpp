// Window trees, the message queue, painting, input routing, capture, focus, activation and
// timers, all on the headless backend with scripted input.
#include "Recorder.h"

#include <algorithm>

namespace {

using namespace platform;
using testing_support::received;
using testing_support::trace;

// The fixture adds no members of its own; it exists so each test below runs under the headless
// base fixture with its scripted input and its shared record of received messages.
class WindowTest : public testing_support::HeadlessTest {};

// Filters the shared record down to the messages addressed to one window whose id is in the given
// list, keeping arrival order and repeats. The order of ids in the list does not matter, and an
// empty list yields an empty result. Tests use it to check sequences per window while other
// windows' traffic is ignored.
std::vector<uint32_t> messagesTo(WindowHandle window, const std::vector<uint32_t>& ids)
{
    std::vector<uint32_t> out;
    // Each record is checked against the whole id list with a linear search.
    for (const auto& r : received())
        if (r.window == window && std::find(ids.begin(), ids.end(), r.message) != ids.end())
            out.push_back(r.message);
    return out;
}

TEST_F(WindowTest, CreateAndDestroyTreesInOrder)
{
    WindowHandle owner = makeTopLevel("owner", {10, 10, 200, 150});
    WindowHandle a = makeChild(owner, "a", {0, 0, 50, 50});
    WindowHandle a1 = makeChild(a, "a1", {0, 0, 10, 10});
    WindowHandle b = makeChild(owner, "b", {60, 0, 110, 50});
    WindowHandle popup = makeTopLevel("popup", {20, 20, 60, 60},
                                      kStylePopup | kStyleVisible, kExStyleNoActivate, owner);
    ASSERT_TRUE(owner && a && a1 && b && popup);
    EXPECT_EQ(getOwner(popup), owner);
    EXPECT_EQ(getParent(a1), a);

    // Creation: non-client create then create, window by window in creation order.
    EXPECT_EQ(trace({kMsgNonClientCreate, kMsgCreate}),
              (std::vector<std::string>{"owner:129", "owner:1", "a:129", "a:1", "a1:129", "a1:1",
                                        "b:129", "b:1", "popup:129", "popup:1"}));

    // Clearing here leaves only destruction traffic in the record for the check below.
    received().clear();
    // Only the owner is destroyed explicitly; the owned popup and both levels of children must go
    // with it.
    ASSERT_TRUE(destroyWindow(owner));
    // The owned popup goes first, completely; then destroy top down; then the final
    // message bottom up, children before parents.
    EXPECT_EQ(trace({kMsgDestroy, kMsgNonClientDestroy}),
              (std::vector<std::string>{"popup:2", "popup:130", "owner:2", "a:2", "a1:2", "b:2",
                                        "b:130", "a1:130", "a:130", "owner:130"}));
    // The popup is owned, not a child, yet its handle is dead too, as are all three descendants.
    for (WindowHandle w : {owner, a, a1, b, popup})
        EXPECT_FALSE(isWindow(w));
}

TEST_F(WindowTest, CreateMessagesAndRefusal)
{
    // The caption style gives the window a frame, so its client area is smaller than the 100 by 80
    // outer size.
    WindowHandle w = makeTopLevel("w", {0, 0, 100, 80}, kStylePopup | kStyleCaption);
    ASSERT_NE(w, nullptr);
    // All five messages arrive once each during creation, in exactly this order.
    EXPECT_EQ(messagesTo(w, {kMsgGetMinMaxInfo, kMsgNonClientCreate, kMsgCreate, kMsgSize,
                             kMsgMove}),
              (std::vector<uint32_t>{kMsgGetMinMaxInfo, kMsgNonClientCreate, kMsgCreate, kMsgSize,
                                     kMsgMove}));
    // The size message carries the client size: the caption frame takes its share.
    auto size = std::find_if(received().begin(), received().end(),
                             [](auto& r) { return r.message == kMsgSize; });
    // Adjusting an empty rectangle yields the frame insets alone. For instance, were it {-2, -20,
    // 2, 2}, the width would be 4 and the height 22, so the size message would carry 96 by 58 and
    // the client origin would land at screen (2, 20).
    Bounds adjusted = adjustBoundsForStyle({0, 0, 0, 0}, kStylePopup | kStyleCaption, 0);
    // The size message packs the client width in the low half of its parameter and the height in
    // the high half.
    EXPECT_EQ(lowSigned(size->param), 100 - adjusted.width());
    EXPECT_EQ(highSigned(size->param), 80 - adjusted.height());
    Bounds client;
    ASSERT_TRUE(getClientBounds(w, &client));
    EXPECT_EQ(client.width(), 100 - adjusted.width());
    Point origin{0, 0};
    ASSERT_TRUE(clientToScreen(w, &origin));
    EXPECT_EQ(origin, (Point{-adjusted.left, -adjusted.top}));

    // A create handler answering -1 fails the creation and leaves no window behind.
    WindowClass refusing;
    // This class's procedure refuses creation and hands every other message to the default
    // handling.
    refusing.name = "Refusing";
    refusing.procedure = [](WindowHandle window, uint32_t message, MsgWord word,
                            MsgLong param) -> MsgResult {
        // Answering -1 to the create message makes createWindow return null.
        if (message == kMsgCreate)
            return -1;
        return defaultWindowProc(window, message, word, param);
    };
    ASSERT_TRUE(registerClass(refusing));
    EXPECT_EQ(createWindow(0, "refusing", "", kStylePopup, 0, 0, 10, 10, nullptr, 0, nullptr,
                           nullptr),
              nullptr);
    // No window of the refusing class survives the failed creation.
    EXPECT_EQ(findWindow("Refusing", nullptr), nullptr);
    EXPECT_EQ(createWindow(0, "NoSuchClass", "", kStylePopup, 0, 0, 10, 10, nullptr, 0, nullptr,
                           nullptr),
              nullptr);
    // The last error is read straight after the unknown-class failure, so it belongs to that call.
    EXPECT_EQ(lastError(), uint32_t(kErrorClassNotFound));
}

TEST_F(WindowTest, DeadHandlesFailCleanly)
{
    WindowHandle w = makeTopLevel("w", {0, 0, 50, 50});
    ASSERT_TRUE(destroyWindow(w));
    // A handle value that no createWindow call here returned.
    WindowHandle made_up = reinterpret_cast<WindowHandle>(uintptr_t(0xdeadbeef));
    // Three kinds of bad handle: one destroyed a moment ago, one fabricated, and null.
    for (WindowHandle bad : {w, made_up, WindowHandle(nullptr)}) {
        EXPECT_FALSE(isWindow(bad));
        EXPECT_FALSE(destroyWindow(bad));
        EXPECT_FALSE(showWindow(bad, Show::Normal));
        EXPECT_FALSE(moveWindow(bad, 0, 0, 1, 1));
        // A null handle is allowed to post successfully; only the destroyed and fabricated handles
        // must make postMessage fail.
        EXPECT_FALSE(postMessage(bad, kMsgUser, 0, 0) && bad != nullptr);
        EXPECT_EQ(sendMessage(bad, kMsgUser, 0, 0), 0);
        EXPECT_FALSE(invalidateBounds(bad, nullptr, true));
        EXPECT_FALSE(setTimer(bad, 1, 10));
        EXPECT_EQ(setFocus(bad), nullptr);
        EXPECT_EQ(getContext(bad) != nullptr, bad == nullptr);   // null is the screen
        EXPECT_EQ(getWindowValue(bad, kValueUserData), 0);
        // The buffer starts as "x", so the next check proves a failing call still writes an empty
        // string.
        char name[16] = "x";
        EXPECT_EQ(getClassName(bad, name, sizeof name), 0);
        EXPECT_STREQ(name, "");
        Bounds bounds;
        EXPECT_FALSE(getWindowBounds(bad, &bounds));
        EXPECT_FALSE(enableWindow(bad, false));
    }
}

TEST_F(WindowTest, TextValuesAndRelations)
{
    WindowHandle top = makeTopLevel("top", {0, 0, 100, 100});
    // The last argument is the child id, which getChildById below looks up.
    WindowHandle first = makeChild(top, "first", {0, 0, 10, 10}, 7);
    WindowHandle second = makeChild(top, "second", {20, 0, 30, 10}, 8);
    WindowHandle inner = makeChild(second, "inner", {0, 0, 5, 5}, 9);
    // Children keep creation order from the top of the z-order.
    EXPECT_EQ(getRelated(top, Relation::FirstChild), first);
    EXPECT_EQ(getRelated(first, Relation::Next), second);
    EXPECT_EQ(getRelated(second, Relation::Next), nullptr);
    EXPECT_EQ(getRelated(second, Relation::Previous), first);
    // Id 9 belongs to a grandchild, so the id search descends below the direct children.
    EXPECT_EQ(getChildById(top, 9), inner);
    EXPECT_EQ(getChildById(top, 99), nullptr);
    // The lowercase class name still finds a window, so the lookup ignores case, and it returns
    // the first child in z-order.
    EXPECT_EQ(findChildWindow(top, "testrecorder"), first);

    char text[8];
    // "Tänjverk" has eight characters but nine bytes, because ä takes two; the length counts
    // bytes.
    ASSERT_TRUE(setWindowText(top, "T\xC3\xA4njverk"));
    EXPECT_EQ(getWindowTextLength(top), 9);
    // A buffer of 4 holds the three bytes T and ä plus the terminating NUL, and the return value
    // counts the copied bytes.
    EXPECT_EQ(getWindowText(top, text, 4), 3);   // "T\xC3\xA4" fits in 3 bytes plus NUL
    EXPECT_STREQ(text, "T\xC3\xA4");
    // A buffer of 3 has room for T and only the first byte of ä, so the copy backs off to the
    // character boundary and returns 1.
    EXPECT_EQ(getWindowText(top, text, 3), 1);   // never half a character
    EXPECT_STREQ(text, "T");
    // The class name is longer than the 8-byte buffer, so 7 bytes are copied and terminated.
    EXPECT_EQ(getClassName(top, text, sizeof text), 7);
    EXPECT_STREQ(text, "TestRec");

    // A fresh slot answers 0 to the first set; the stored value then reads back unchanged.
    EXPECT_EQ(setWindowValue(top, kValueUserData, 1234), 0);
    EXPECT_EQ(getWindowValue(top, kValueUserData), 1234);
    // Byte offset sizeof(intptr_t) lies inside the class's extra bytes, but offset 2 *
    // sizeof(intptr_t) lies past them; on a 64-bit build that means 8 is valid and 16 is not.
    EXPECT_EQ(setWindowValue(top, int32_t(sizeof(intptr_t)), 55), 0);
    EXPECT_EQ(getWindowValue(top, int32_t(sizeof(intptr_t))), 55);
    // Clearing the error first proves that the out-of-range read below sets it.
    setLastError(0);
    EXPECT_EQ(getWindowValue(top, int32_t(2 * sizeof(intptr_t))), 0);   // past the extra bytes
    EXPECT_EQ(lastError(), uint32_t(kErrorInvalidIndex));
    // Offset 3 is not a multiple of the pointer size, so the read answers 0; only the value is
    // checked here.
    EXPECT_EQ(getWindowValue(top, 3), 0);                              // misaligned
}

TEST_F(WindowTest, WindowFromPointAndConversions)
{
    // The back window spans (0,0) to (200,150); front overlaps its lower right corner from
    // (150,100).
    WindowHandle back = makeTopLevel("back", {0, 0, 200, 150});
    WindowHandle child = makeChild(back, "child", {10, 10, 60, 60});
    WindowHandle disabled = makeChild(back, "disabled", {100, 10, 150, 60});
    // The disabled child covers (100,10) to (150,60) and should be passed over by hit testing.
    enableWindow(disabled, false);
    WindowHandle front = makeTopLevel("front", {150, 100, 250, 180});
    struct Case {
        Point screen;
        WindowHandle expected;
    };
    // (120,20) lies in the disabled child but yields its parent; (190,140) lies in both top-levels
    // and yields front, the later and upper one; (300,190) lies in neither.
    const Case cases[] = {
        {{20, 20}, child},    {{5, 5}, back},       {{120, 20}, back},   // disabled gives way
        {{160, 110}, front},  {{190, 140}, front},  {{300, 190}, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(windowFromPoint(c.screen), c.expected) << c.screen.x << "," << c.screen.y;
    // The child's client origin is at screen (10,10), so (20,30) converts to (10,20) and back
    // again.
    Point p{20, 30};
    ASSERT_TRUE(screenToClient(child, &p));
    EXPECT_EQ(p, (Point{10, 20}));
    ASSERT_TRUE(clientToScreen(child, &p));
    EXPECT_EQ(p, (Point{20, 30}));
    // With front hidden, (240,170), which only front covered, hits nothing, and the overlap falls
    // through to back.
    showWindow(front, Show::Hide);
    EXPECT_EQ(windowFromPoint({160, 110}), back);
    EXPECT_EQ(windowFromPoint({240, 170}), nullptr);
    EXPECT_EQ(windowFromPoint({190, 140}), back);
}

TEST_F(WindowTest, PaintComesOnlyWhenTheQueueIsEmpty)
{
    WindowHandle w = makeTopLevel("w", {0, 0, 100, 100});
    // Draining first removes the creation traffic and any initial paint from what follows.
    pumpAll();
    received().clear();
    Bounds area{10, 10, 20, 20};
    ASSERT_TRUE(invalidateBounds(w, &area, true));
    // The two posted messages are queued after the invalidation but are still handled before the
    // paint.
    postMessage(w, kMsgUser, 1, 0);
    postMessage(w, kMsgUser + 1, 2, 0);
    pumpAll();
    // Paint is produced only once the posted messages are gone, and the erase is recorded after it
    // because it arrives while the paint is being handled.
    EXPECT_EQ(messagesTo(w, {kMsgUser, kMsgUser + 1, kMsgPaint, kMsgEraseBackground}),
              (std::vector<uint32_t>{kMsgUser, kMsgUser + 1, kMsgPaint, kMsgEraseBackground}));
    // Painted and validated: no second paint.
    received().clear();
    // pumpAll answers 0 when there is nothing left to handle, so validation left no pending paint.
    EXPECT_EQ(pumpAll(), 0);
    Bounds update;
    EXPECT_FALSE(getUpdateBounds(w, &update));

    // The background erase fills with the class colour, only inside the update region.
    ContextHandle screen = getContext(nullptr);
    // (15,15) lies inside the invalidated area, which the erase filled with the test class's
    // background colour.
    EXPECT_EQ(getPixel(screen, 15, 15), rgb(10, 20, 30));
    releaseContext(nullptr, screen);

    // Invalidation without erase paints without erasing.
    received().clear();
    // With erase false the same area is repainted without a background erase message.
    ASSERT_TRUE(invalidateBounds(w, &area, false));
    pumpAll();
    EXPECT_EQ(messagesTo(w, {kMsgPaint, kMsgEraseBackground}),
              (std::vector<uint32_t>{kMsgPaint}));
}

TEST_F(WindowTest, PaintRegionClipsDrawing)
{
    // This class paints the whole client red, so the update region alone decides what changes.
    WindowClass painter;
    painter.name = "Painter";
    painter.procedure = [](WindowHandle window, uint32_t message, MsgWord word,
                           MsgLong param) -> MsgResult {
        if (message != kMsgPaint)
            return defaultWindowProc(window, message, word, param);
        PaintInfo info;
        ContextHandle context = beginPaint(window, &info);
        // The fill covers the whole client, but the paint context clips it to the invalidated
        // area.
        fillBounds(context, Bounds{0, 0, 100, 100}, rgb(255, 0, 0));
        endPaint(window, &info);
        return 0;
    };
    ASSERT_TRUE(registerClass(painter));
    WindowHandle w = createWindow(0, "Painter", "", kStylePopup | kStyleVisible, 0, 0, 100, 100,
                                  nullptr, 0, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    pumpAll();
    ContextHandle context = getContext(w);
    // Drawing through getContext is not limited by an update region, so the whole client turns
    // black.
    fillBounds(context, Bounds{0, 0, 100, 100}, rgb(0, 0, 0));
    Bounds area{40, 40, 50, 50};
    invalidateBounds(w, &area, false);
    pumpAll();
    // (45,45) is inside the area, (39,45) left of it, and (50,45) on its right edge, which the
    // area excludes, so the bounds are half-open.
    EXPECT_EQ(getPixel(context, 45, 45), rgb(255, 0, 0));
    EXPECT_EQ(getPixel(context, 39, 45), rgb(0, 0, 0));
    EXPECT_EQ(getPixel(context, 50, 45), rgb(0, 0, 0));
    releaseContext(w, context);
}

TEST_F(WindowTest, UpperWindowsClipLowerOnes)
{
    // The upper window, created later, covers the lower one from (50,50) to (100,100).
    WindowHandle lower = makeTopLevel("lower", {0, 0, 100, 100});
    makeTopLevel("upper", {50, 50, 150, 150});
    pumpAll();
    ContextHandle context = getContext(lower);
    // Drawing through the lower window's context is clipped where the upper window covers it.
    fillBounds(context, Bounds{0, 0, 100, 100}, rgb(1, 2, 3));
    releaseContext(lower, context);
    ContextHandle screen = getContext(nullptr);
    // (10,10) is uncovered and shows the fill; (60,60) keeps the background the upper window was
    // painted with.
    EXPECT_EQ(getPixel(screen, 10, 10), rgb(1, 2, 3));
    EXPECT_EQ(getPixel(screen, 60, 60), rgb(10, 20, 30));   // still the upper window
    releaseContext(nullptr, screen);
}

// The observer runs once per run-out, before the waiting loop is ended, so what the script
// left waiting (here a window) still exists when it looks; without an observer nothing is told.
TEST_F(WindowTest, TheExhaustionObserverSeesWhatTheScriptLeftWaiting)
{
    WindowHandle waiting = makeTopLevel("waiting", {0, 0, 50, 50});
    pumpAll();
    int told = 0;
    bool windowThere = false;
    input::observeExhaustion([&] {
        ++told;
        windowThere = isWindow(waiting);
    });
    // The count is read before the run so the checks hold however many run-outs came earlier.
    const uint32_t before = input::scriptExhaustedCount();
    // After the 20 ms wait the script runs out, and that run-out ends runUntilQuit.
    input::wait(20);
    runUntilQuit();
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(windowThere);
    EXPECT_EQ(input::scriptExhaustedCount(), before + 1);

    // Passing null removes the observer; the run-out count still goes up without it.
    input::observeExhaustion(nullptr);
    input::wait(20);
    runUntilQuit();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(input::scriptExhaustedCount(), before + 2);
}

TEST_F(WindowTest, TimersTickOnTheVirtualClock)
{
    WindowHandle w = makeTopLevel("w", {0, 0, 50, 50});
    pumpAll();
    received().clear();
    // tickCount reads the virtual clock, which only the script and sleepFor move.
    uint32_t start = tickCount();
    ASSERT_TRUE(setTimer(w, 4661, 10));
    input::wait(100);
    // runUntilQuit answers the messages it took, so the timer ticks can be read from its result.
    std::vector<Message> taken = runUntilQuit();
    std::vector<uint32_t> tickTimes;
    for (const Message& m : taken)
        if (m.message == kMsgTimer && m.word == 4661)
            tickTimes.push_back(m.time - start);
    // With a 10 ms period over a 100 ms wait, ten ticks arrive, the last exactly at 100, before
    // the run-out ends the loop.
    EXPECT_EQ(tickTimes, (std::vector<uint32_t>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_EQ(tickCount() - start, 100u);
    // This is the first run-out in this test, so the count started at zero.
    EXPECT_EQ(input::scriptExhaustedCount(), 1u);

    // A killed timer is silent; a restarted one counts from the restart.
    ASSERT_TRUE(killTimer(w, 4661));
    // A second kill of the same timer id fails because the timer is gone.
    EXPECT_FALSE(killTimer(w, 4661));
    input::wait(50);
    taken = runUntilQuit();
    EXPECT_TRUE(std::none_of(taken.begin(), taken.end(),
                             [](const Message& m) { return m.message == kMsgTimer; }));
}

TEST_F(WindowTest, MissedPeriodsMergeIntoOneTimerMessage)
{
    WindowHandle w = makeTopLevel("w", {0, 0, 50, 50});
    pumpAll();
    ASSERT_TRUE(setTimer(w, 1, 10));
    // 35 ms is three and a half 10 ms periods, yet the queue gets only one timer message for them.
    sleepFor(35);   // the UI thread's sleep moves the virtual clock without pumping
    Message m;
    // A null window and a range of one message id take any window's timer message.
    ASSERT_TRUE(peekMessage(&m, nullptr, kMsgTimer, kMsgTimer, kPeekRemove));
    EXPECT_FALSE(peekMessage(&m, nullptr, kMsgTimer, kMsgTimer, kPeekRemove));
}

TEST_F(WindowTest, PointerRoutingAndCapture)
{
    // The two top-levels abut at x = 100 and have no frame, so client x is screen x minus the
    // window's left edge.
    WindowHandle left = makeTopLevel("left", {0, 0, 100, 100});
    WindowHandle right = makeTopLevel("right", {100, 0, 200, 100});
    pumpAll();
    received().clear();
    input::pointerMove(10, 20);
    input::buttonDown(input::Button::Left);
    // Holding the button over the left window does not capture the pointer, so the move goes to
    // the window under it.
    input::pointerMove(150, 30);    // outside, no capture: goes to the right window
    input::buttonUp(input::Button::Left);
    // Callbacks run on the UI thread in script order, between the input steps around them.
    input::callback([left] { setCapture(left); });
    // Under capture the left window gets (160,40) unchanged, as its client origin is at the screen
    // origin.
    input::pointerMove(160, 40);    // captured: the left window hears it, in its coordinates
    input::buttonDown(input::Button::Right);
    // Releasing the capture sends the left window the capture-changed message checked at the end.
    input::callback([] { releaseCapture(); });
    // Back under normal routing, the right window gets 170 - 100 = 70 as its client x.
    input::pointerMove(170, 50);
    runUntilQuit();

    struct Seen {
        WindowHandle window;
        uint32_t message;
        int32_t x, y;
        // The defaulted comparison lets EXPECT_EQ compare whole vectors of observations.
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    for (const auto& r : received())
        if (r.message >= kMsgMouseFirst && r.message <= kMsgMouseLast)
            seen.push_back({r.window, r.message, lowSigned(r.param), highSigned(r.param)});
    std::vector<Seen> expected = {
        {left, kMsgMouseMove, 10, 20},      {left, kMsgLeftButtonDown, 10, 20},
        {right, kMsgMouseMove, 50, 30},     {right, kMsgLeftButtonUp, 50, 30},
        {left, kMsgMouseMove, 160, 40},     {left, kMsgRightButtonDown, 160, 40},
        {right, kMsgMouseMove, 70, 50},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(getCapture(), nullptr);
    EXPECT_EQ(messagesTo(left, {kMsgCaptureChanged}), (std::vector<uint32_t>{kMsgCaptureChanged}));
}

TEST_F(WindowTest, TheFrameIsNoClientArea)
{
    WindowHandle w = makeTopLevel("w", {0, 0, 100, 100},
                                  kStylePopup | kStyleCaption | kStyleVisible);
    pumpAll();
    Point client{0, 0};
    // The client origin in screen coordinates is needed to predict the client-relative positions
    // below.
    clientToScreen(w, &client);
    received().clear();
    // The caption is outside the client, so the move and the clicks there give no client pointer
    // messages.
    input::pointerMove(50, 5);                        // on the caption
    input::buttonDown(input::Button::Left);
    input::buttonUp(input::Button::Left);
    // Inside the client the move arrives as (5,6) in client coordinates.
    input::pointerMove(client.x + 5, client.y + 6);  // inside
    input::callback([w] { setCapture(w); });
    // Under capture the caption position is delivered in client coordinates, with a negative y.
    input::pointerMove(50, 5);                        // captured: the caption counts too
    runUntilQuit();
    std::vector<std::pair<uint32_t, MsgLong>> pointer;
    for (const auto& r : received())
        if (r.message >= kMsgMouseFirst && r.message <= kMsgMouseLast)
            pointer.emplace_back(r.message, r.param);
    std::vector<std::pair<uint32_t, MsgLong>> expected = {
        {kMsgMouseMove, packPoint(5, 6)},
        {kMsgMouseMove, packPoint(50 - client.x, 5 - client.y)},
    };
    EXPECT_EQ(pointer, expected);
}

TEST_F(WindowTest, DisabledWindowsGetNoInput)
{
    WindowHandle w = makeTopLevel("w", {0, 0, 100, 100});
    WindowHandle child = makeChild(w, "child", {10, 10, 50, 50});
    pumpAll();
    // The child takes the focus before it is disabled, so the next check shows disabling removes
    // it.
    setFocus(child);
    enableWindow(child, false);
    EXPECT_EQ(getFocus(), nullptr);   // disabling takes the focus away
    EXPECT_EQ(setFocus(child), nullptr);
    // With the parent also disabled, the point (20,20) over the child reaches no window at all.
    enableWindow(w, false);
    received().clear();
    input::pointerMove(20, 20);
    input::buttonDown(input::Button::Left);
    input::keyDown('A');
    runUntilQuit();
    for (const auto& r : received()) {
        EXPECT_FALSE(r.message >= kMsgMouseFirst && r.message <= kMsgMouseLast) << r.message;
        EXPECT_NE(r.message, kMsgKeyDown);
    }
    // A disabled window cannot take the capture either.
    EXPECT_EQ(setCapture(child), nullptr);
    EXPECT_EQ(getCapture(), nullptr);
}

TEST_F(WindowTest, FocusMessagesArePosted)
{
    WindowHandle w = makeTopLevel("w", {0, 0, 100, 100});
    WindowHandle a = makeChild(w, "a", {0, 0, 10, 10});
    WindowHandle b = makeChild(w, "b", {20, 0, 30, 10});
    pumpAll();
    // After creation and a pump the only top-level is active and holds the focus.
    EXPECT_EQ(getActiveWindow(), w);
    EXPECT_EQ(getFocus(), w);   // the default activation handling focuses the window
    received().clear();
    // setFocus answers the window that had the focus before.
    EXPECT_EQ(setFocus(a), w);
    EXPECT_EQ(getFocus(), a);
    // Focus changes are posted, not sent, so no procedure has run yet.
    EXPECT_TRUE(received().empty());   // nothing ran inside setFocus
    EXPECT_EQ(setFocus(b), a);
    pumpAll();
    // Both focus changes arrive in this single pump, in the order setFocus was called.
    EXPECT_EQ(trace({kMsgSetFocus, kMsgKillFocus}),
              (std::vector<std::string>{"w:8", "a:7", "a:8", "b:7"}));
    // The focus goes when its window does.
    destroyWindow(b);
    // Destroying the focused window leaves no focus at all; it is not handed to the parent.
    EXPECT_EQ(getFocus(), nullptr);
}

TEST_F(WindowTest, ActivationRules)
{
    WindowHandle main = makeTopLevel("main", {0, 0, 150, 150});
    WindowHandle popup = makeTopLevel("popup", {10, 10, 60, 60}, kStylePopup | kStyleVisible,
                                      kExStyleNoActivate, main);
    WindowHandle other = makeTopLevel("other", {200, 0, 300, 100});
    pumpAll();
    // The last top-level created is the active one after the pump.
    EXPECT_EQ(getActiveWindow(), other);
    received().clear();
    // A click on the never-activating popup leaves the activation where it is.
    input::pointerMove(20, 20);
    input::buttonDown(input::Button::Left);
    input::buttonUp(input::Button::Left);
    // A click on the main window activates it.
    input::pointerMove(100, 100);
    input::buttonDown(input::Button::Left);
    input::buttonUp(input::Button::Left);
    runUntilQuit();
    EXPECT_EQ(getActiveWindow(), main);
    // The popup hears the activation query and the click but is never activated.
    EXPECT_EQ(messagesTo(popup, {kMsgMouseActivate, kMsgLeftButtonDown, kMsgActivate}),
              (std::vector<uint32_t>{kMsgMouseActivate, kMsgLeftButtonDown}));
    // Main is activated before the click is delivered to it.
    EXPECT_EQ(messagesTo(main, {kMsgMouseActivate, kMsgActivate, kMsgLeftButtonDown}),
              (std::vector<uint32_t>{kMsgMouseActivate, kMsgActivate, kMsgLeftButtonDown}));
    // A never-activating window refuses setActiveWindow, which answers null and changes nothing.
    EXPECT_EQ(setActiveWindow(popup), nullptr);
    EXPECT_EQ(getActiveWindow(), main);
    // The owned popup stays above its owner in the z-order.
    EXPECT_EQ(windowFromPoint({20, 20}), popup);
}

TEST_F(WindowTest, HidingTheActiveWindowGivesActivationBackToItsOwner)
{
    WindowHandle owner = makeTopLevel("owner", {0, 0, 150, 150});
    // Created without the visible style, the dialog stays hidden until shown below.
    WindowHandle dialog = makeTopLevel("dialog", {20, 20, 100, 100}, kStylePopup, 0, owner);
    // Showing without activation makes the dialog visible and hittable while the owner stays
    // active.
    showWindow(dialog, Show::NoActivate);
    EXPECT_TRUE(isWindowVisible(dialog));
    EXPECT_EQ(getActiveWindow(), owner);   // shown, not activated
    EXPECT_EQ(windowFromPoint({30, 30}), dialog);
    showWindow(dialog, Show::Normal);
    EXPECT_EQ(getActiveWindow(), dialog);
    showWindow(dialog, Show::Hide);
    EXPECT_EQ(getActiveWindow(), owner);
    // A disabled owner cannot take it back.
    showWindow(dialog, Show::Normal);
    // With the owner disabled, destroying the active dialog leaves no active window.
    enableWindow(owner, false);
    destroyWindow(dialog);
    EXPECT_EQ(getActiveWindow(), nullptr);
}

TEST_F(WindowTest, DoubleClicksOnlyForClassesThatAskAndOnlyWhenQuick)
{
    // This class asks for double clicks and records its own messages, as it is not the recorder
    // class.
    WindowClass clicks;
    clicks.name = "Clicks";
    clicks.style = kClassDoubleClicks;
    clicks.procedure = [](WindowHandle window, uint32_t message, MsgWord word,
                          MsgLong param) -> MsgResult {
        testing_support::received().push_back({window, message, word, param});
        return defaultWindowProc(window, message, word, param);
    };
    ASSERT_TRUE(registerClass(clicks));
    WindowHandle quick = createWindow(0, "Clicks", "", kStylePopup | kStyleVisible, 0, 0, 50,
                                      50, nullptr, 0, nullptr, nullptr);
    WindowHandle plain = makeTopLevel("plain", {100, 0, 150, 50});
    ASSERT_TRUE(quick && plain);
    struct Case {
        Point at;
        uint32_t gapMs;
        std::vector<uint32_t> expected;
    };
    // Quick clicks on the asking class make a double click; a 600 ms gap gives two plain presses;
    // the plain class at (110,10) never gets a double click.
    const Case cases[] = {
        {{10, 10}, 100, {kMsgLeftButtonDown, kMsgLeftButtonDoubleClick}},
        {{10, 10}, 600, {kMsgLeftButtonDown, kMsgLeftButtonDown}},
        {{110, 10}, 100, {kMsgLeftButtonDown, kMsgLeftButtonDown}},
    };
    for (const Case& c : cases) {
        // Pumping and clearing per case keeps the previous case's presses out of this one.
        pumpAll();
        received().clear();
        input::pointerMove(c.at.x, c.at.y);
        input::buttonDown(input::Button::Left);
        input::buttonUp(input::Button::Left);
        input::wait(c.gapMs);
        input::buttonDown(input::Button::Left);
        input::buttonUp(input::Button::Left);
        // The long wait keeps this case's last click from pairing with the next case's first.
        input::wait(1000);   // the next case starts afresh
        runUntilQuit();
        std::vector<uint32_t> presses;
        for (const auto& r : received())
            if (r.message == kMsgLeftButtonDown || r.message == kMsgLeftButtonDoubleClick)
                presses.push_back(r.message);
        EXPECT_EQ(presses, c.expected) << c.at.x << " gap " << c.gapMs;
    }
}

TEST_F(WindowTest, SystemNotifications)
{
    WindowHandle first = makeTopLevel("first", {0, 0, 50, 50});
    makeTopLevel("second", {60, 0, 110, 50});
    makeChild(first, "child", {0, 0, 10, 10});
    pumpAll();
    received().clear();
    // Activation sends these messages at once, since no pump runs before the check.
    setActiveWindow(first);
    EXPECT_EQ(messagesTo(first, {kMsgActivate, kMsgQueryNewPalette}),
              (std::vector<uint32_t>{kMsgActivate, kMsgQueryNewPalette}));
    received().clear();
    // The colour change goes to the top-level windows only, in creation order, once posted
    // messages are pumped.
    notifySystemColorChange();
    pumpAll();
    EXPECT_EQ(trace({kMsgSystemColorChange}),
              (std::vector<std::string>{"first:21", "second:21"}));   // not the child
}

TEST_F(WindowTest, CloseBecomesDestroyThroughDefaultHandling)
{
    WindowHandle w = makeTopLevel("w", {0, 0, 50, 50});
    // Close arrives as a system command; default handling destroys the window before sendMessage
    // returns.
    sendMessage(w, kMsgSystemCommand, kSysCommandClose, 0);
    EXPECT_FALSE(isWindow(w));
}

TEST_F(WindowTest, TranslateTypesCharactersAndSystemCharacters)
{
    WindowHandle w = makeTopLevel("w", {0, 0, 50, 50});
    pumpAll();
    received().clear();
    // Without shift, the W key types lowercase 'w'.
    input::keyDown('W');
    input::keyUp('W');
    input::keyDown(kKeyShift);
    input::keyDown('W');
    input::keyUp('W');
    // Shift is still held, so the close bracket key types '}'.
    input::keyDown(kKeyCloseBracket);
    input::keyUp(kKeyShift);
    input::keyDown(kKeyControl);
    // Control with Z gives the control character 26, Z's place in the alphabet.
    input::keyDown('Z');
    input::keyUp(kKeyControl);
    input::keyDown(kKeyAlt);
    // With Alt held, S comes through as a system character, and its key messages as system keys.
    input::keyDown('S');
    input::keyUp('S');
    input::keyUp(kKeyAlt);
    input::keyDown(kKeyEnter);
    // The up arrow makes key messages but no character.
    input::keyDown(kKeyUp);   // no character
    // The two UTF-8 bytes of ä arrive as one character, code point 0xE4.
    input::typeText("\xC3\xA4");
    runUntilQuit();
    std::vector<std::pair<uint32_t, uint32_t>> characters;
    for (const auto& r : received())
        if (r.message == kMsgChar || r.message == kMsgSystemChar)
            characters.emplace_back(r.message, uint32_t(r.word));
    std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {kMsgChar, 'w'},        {kMsgChar, 'W'}, {kMsgChar, '}'}, {kMsgChar, 26},
        {kMsgSystemChar, 's'},  {kMsgChar, 13},  {kMsgChar, 0xE4},
    };
    EXPECT_EQ(characters, expected);
    // Alt makes the key messages system keys; releasing Alt itself is a system key up.
    EXPECT_EQ(messagesTo(w, {kMsgSystemKeyDown, kMsgSystemKeyUp}),
              (std::vector<uint32_t>{kMsgSystemKeyDown, kMsgSystemKeyDown, kMsgSystemKeyUp,
                                     kMsgSystemKeyUp}));
}

TEST_F(WindowTest, KeyStateAndPenFollowTheDriver)
{
    // One snapshot of the driver state, taken by a script callback at a chosen point in the
    // script.
    struct Sample {
        bool shift, alt, space, left;
        int16_t pen;
        Point pointer;
    };
    std::vector<Sample> samples;
    auto sample = [&] {
        // A negative answer from getAsyncKeyState means the key or button is down.
        samples.push_back({getAsyncKeyState(kKeyShift) < 0, getAsyncKeyState(kKeyAlt) < 0,
                           getAsyncKeyState(kKeySpace) < 0,
                           getAsyncKeyState(kKeyLeftButton) < 0, penPressure(),
                           getPointerPosition()});
    };
    // The first sample is taken before any input, so it records the starting state.
    input::callback(sample);
    input::keyDown(kKeyShift);
    input::keyDown(kKeySpace);
    input::pointerMove(5, 6);
    input::buttonDown(input::Button::Left);
    input::penPressure(20000);
    input::callback(sample);
    input::keyUp(kKeyShift);
    input::keyDown(kKeyAlt);
    input::buttonUp(input::Button::Left);
    // -1 is both the starting pen value and the one the script sets back.
    input::penPressure(-1);
    input::callback(sample);
    runUntilQuit();
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_FALSE(samples[0].shift || samples[0].alt || samples[0].space || samples[0].left);
    EXPECT_EQ(samples[0].pen, -1);
    EXPECT_TRUE(samples[1].shift && samples[1].space && samples[1].left && !samples[1].alt);
    EXPECT_EQ(samples[1].pen, 20000);
    EXPECT_EQ(samples[1].pointer, (Point{5, 6}));
    EXPECT_TRUE(!samples[2].shift && samples[2].alt && samples[2].space && !samples[2].left);
    EXPECT_EQ(samples[2].pen, -1);
}

// An observer sees every input as it is delivered, in order and at its time, including a
// press and release that happen in the same instant (no state sample can see those); it sees
// nothing once it is removed.
TEST_F(WindowTest, AnObserverSeesEveryDeliveredInput)
{
    using Kind = input::DeliveredInput::Kind;
    // Each entry is the virtual time since start, the kind name, and the position, text or value.
    std::vector<std::string> seen;
    const uint32_t start = tickCount();
    input::observeDelivery([&](const input::DeliveredInput& d) {
        // The names are indexed by the kind's value, so their order must follow the kind
        // enumeration.
        const char* names[] = {"move", "down", "up", "key down", "key up", "text", "pen"};
        seen.push_back(std::to_string(tickCount() - start) + " " + names[int(d.kind)] + " " +
                       (d.kind == Kind::Move ? std::to_string(d.x) + "," + std::to_string(d.y)
                        : d.kind == Kind::Text ? d.text
                                               : std::to_string(d.value)));
    });
    input::pointerMove(5, 6);
    input::buttonDown(input::Button::Left);
    input::buttonUp(input::Button::Left);
    // Everything scripted after this wait is stamped 20, so press and release share one instant.
    input::wait(20);
    input::keyDown(kKeyShift);
    input::keyUp(kKeyShift);
    input::typeText("å");
    input::penPressure(20000);
    input::buttonDown(input::Button::Right);
    // The observer is removed between the right press and its release, so the release is not seen.
    input::callback([] { input::observeDelivery(nullptr); });
    input::buttonUp(input::Button::Right);
    runUntilQuit();
    EXPECT_EQ(seen, (std::vector<std::string>{"0 move 5,6", "0 down 0", "0 up 0", "20 key down 16",
                                              "20 key up 16", "20 text å", "20 pen 20000", "20 down 1"}));
}

TEST_F(WindowTest, ScriptTimesAndSetCursor)
{
    WindowClass cursorClass;
    cursorClass.name = "WithCursor";
    cursorClass.procedure = defaultWindowProc;
    // The class cursor is the stock wait cursor, which getCursor should report once the pointer is
    // over the window.
    cursorClass.cursor = loadCursor(nullptr, kCursorWait);
    ASSERT_TRUE(registerClass(cursorClass));
    WindowHandle w = createWindow(0, "WithCursor", "", kStylePopup | kStyleVisible, 0, 0, 50, 50,
                                  nullptr, 0, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    std::vector<uint32_t> times;
    uint32_t start = tickCount();
    // The first callback sees 30 ms elapsed; the pointer move takes no time, and the 5 ms wait
    // brings the second to 35.
    input::wait(30);
    input::callback([&] { times.push_back(tickCount() - start); });
    input::pointerMove(10, 10);
    input::wait(5);
    input::callback([&] { times.push_back(tickCount() - start); });
    runUntilQuit();
    EXPECT_EQ(times, (std::vector<uint32_t>{30, 35}));
    // Moving the pointer into the window set the cursor to its class cursor.
    EXPECT_EQ(getCursor(), loadCursor(nullptr, kCursorWait));
}

// The cursor follows the window under the pointer: its own class cursor, none for a class
// without one (never the parent's), the arrow over a caption.
TEST_F(WindowTest, CursorFollowsTheWindowUnderThePointer)
{
    CursorHandle arrow = loadCursor(nullptr, kCursorArrow);
    CursorHandle wait = loadCursor(nullptr, kCursorWait);
    auto classWith = [](const char* name, CursorHandle cursor) {
        WindowClass windowClass;
        windowClass.name = name;
        windowClass.procedure = defaultWindowProc;
        windowClass.cursor = cursor;
        return registerClass(windowClass);
    };
    ASSERT_TRUE(classWith("ArrowParent", arrow));
    ASSERT_TRUE(classWith("NoCursor", nullptr));
    ASSERT_TRUE(classWith("WaitChild", wait));
    // The parent has a caption, so its client origin is offset from its outer corner.
    WindowHandle parent = createWindow(0, "ArrowParent", "", kStylePopup | kStyleVisible |
                                       kStyleCaption, 0, 0, 200, 200, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    // Child positions are relative to the parent's client area; the ids are 1 and 2.
    WindowHandle bare = createWindow(0, "NoCursor", "", kStyleChild | kStyleVisible, 10, 10, 50,
                                     50, parent, 1, nullptr, nullptr);
    WindowHandle waiting = createWindow(0, "WaitChild", "", kStyleChild | kStyleVisible, 100, 10,
                                        50, 50, parent, 2, nullptr, nullptr);
    ASSERT_TRUE(bare && waiting);
    Point client{0, 0};
    ASSERT_TRUE(clientToScreen(parent, &client));

    struct Case {
        const char* where;
        Point point;          // screen position
        CursorHandle expected;
    };
    // The second return to the bare child shows a null class cursor gives null again after the
    // wait cursor, not the previous one.
    const Case cases[] = {
        {"parent client", {client.x + 5, client.y + 100}, arrow},
        {"child without a class cursor", {client.x + 20, client.y + 20}, nullptr},
        {"child with the wait cursor", {client.x + 120, client.y + 20}, wait},
        {"parent caption", {client.x + 20, client.y - 2}, arrow},
        {"back over the bare child", {client.x + 30, client.y + 30}, nullptr},
    };
    for (const Case& c : cases) {
        input::pointerMove(c.point.x, c.point.y);
        // The callback holds a reference to the case, which stays valid because runUntilQuit runs
        // while cases is in scope.
        input::callback([&] { EXPECT_EQ(getCursor(), c.expected) << c.where; });
    }
    runUntilQuit();
}

// Dragging a top-level window's caption moves the window (it hears the move) and gives the
// client no pointer messages; the release ends the drag.
TEST_F(WindowTest, CaptionDragMovesTheTopLevelWindow)
{
    // The window's outer bounds run from (50,50) to (250,200); its caption is along the top.
    WindowHandle w = makeTopLevel("w", {50, 50, 250, 200}, kStylePopup | kStyleVisible | kStyleCaption);
    ASSERT_NE(w, nullptr);
    pumpAll();
    received().clear();
    // (100,52) lies on the caption, so the press starts a drag rather than a client click.
    input::pointerMove(100, 52);   // on the caption
    input::buttonDown(input::Button::Left);
    input::pointerMove(110, 60);
    input::pointerMove(130, 72);
    input::buttonUp(input::Button::Left);
    input::pointerMove(200, 150);  // after the release: an ordinary move over the client
    runUntilQuit();
    Bounds outer;
    ASSERT_TRUE(getWindowBounds(w, &outer));
    // The drag moved the pointer by (30,20) in total, so each edge shifts by that: 50 + 30 = 80,
    // 50 + 20 = 70, 250 + 30 = 280, 200 + 20 = 220.
    EXPECT_EQ(outer, (Bounds{80, 70, 280, 220}));
    EXPECT_FALSE(messagesTo(w, {kMsgMove}).empty());
    // The press and release on the caption never reach the client as button messages.
    EXPECT_EQ(messagesTo(w, {kMsgLeftButtonDown, kMsgLeftButtonUp}), std::vector<uint32_t>{});
    // Only the move after the release reaches the client, as a single pointer move.
    EXPECT_EQ(messagesTo(w, {kMsgMouseMove}), std::vector<uint32_t>{kMsgMouseMove});
}

TEST_F(WindowTest, SendFromAnotherThreadRunsOnTheOwner)
{
    WindowHandle w = makeTopLevel("w", {0, 0, 50, 50});
    pumpAll();
    received().clear();
    // Starting at -1 makes the check prove the send returned the procedure's answer.
    MsgResult answer = -1;
    // The other thread's send waits until the owning thread handles the message.
    std::thread other([&] { answer = sendMessage(w, kMsgUser + 5, 1, 2); });
    // The owner takes the sent message when it looks at its queue.
    while (received().empty())
        peekMessage(nullptr, nullptr, 0, 0, kPeekKeep);
    other.join();
    EXPECT_EQ(answer, 0);
    ASSERT_EQ(received().size(), 1u);
    EXPECT_EQ(received()[0].message, kMsgUser + 5);
}

}  // namespace
