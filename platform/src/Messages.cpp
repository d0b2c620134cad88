// The per-thread message queue: post, send, peek, get, wait, translate and dispatch; paint and
// timer messages generated when nothing else waits; default window handling; invalidation and
// begin/end paint.
#include "Core.h"

#include "platform/Kernel.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace detail {
namespace {

// One condition serves all sent messages. Each completion wakes every waiting sender, and each
// sender re-checks its own message.
std::condition_variable_any& sentDone()
{
    static std::condition_variable_any done;
    return done;
}

bool inRange(uint32_t message, uint32_t first, uint32_t last)
{
    // A range of 0 to 0 means no filter.
    if (first == 0 && last == 0)
        return true;
    return message >= first && message <= last;
}

bool forWindow(WindowHandle messageWindow, WindowHandle filter)
{
    // Matches the filter window itself, or any window inSubtree places under it.
    return filter == nullptr || messageWindow == filter || inSubtree(messageWindow, filter);
}

// Runs the messages other threads sent to this one; the lock is dropped around each call.
void runSentMessages(Lock& lock, ThreadQueue& queue)
{
    while (!queue.sent.empty()) {
        SentMessage* sent = queue.sent.front();
        queue.sent.pop_front();
        WindowRec* w = findWindow(sent->window);
        WindowProc procedure = w != nullptr ? w->procedure : nullptr;
        // The window procedure runs without the layer lock so it can call back into the layer.
        // Meanwhile the sender stays blocked in sendTo.
        lock.unlock();
        MsgResult result = procedure != nullptr
                               ? procedure(sent->window, sent->message, sent->word, sent->param)
                               : 0;
        // A window gone before its turn yields result 0.
        lock.lock();
        sent->result = result;
        sent->done = true;
        sentDone().notify_all();
    }
}

WindowRec* findPaintWindow(std::thread::id thread, WindowHandle filter, WindowRec* root)
{
    // A depth-first search. A hidden window or one being destroyed hides its whole subtree, even
    // children with pending updates.
    if (root == nullptr || (root->style & kStyleVisible) == 0 || root->destroying)
        return nullptr;
    if (root->thread == thread && !root->update.isEmpty() && forWindow(root->handle, filter))
        return root;
    for (WindowHandle h : root->children)
        if (WindowRec* found = findPaintWindow(thread, filter, findWindow(h)))
            return found;
    return nullptr;
}

WindowRec* paintPending(std::thread::id thread, WindowHandle filter)
{
    // Top-level windows are walked from the back of the list, so later entries are found first.
    for (auto it = layer().topLevels.rbegin(); it != layer().topLevels.rend(); ++it)
        if (WindowRec* found = findPaintWindow(thread, filter, findWindow(*it)))
            return found;
    return nullptr;
}

Timer* dueTimer(std::thread::id thread, WindowHandle filter)
{
    Timer* best = nullptr;
    uint64_t clock = now();
    for (Timer& t : layer().timers) {
        WindowRec* w = findWindow(t.window);
        // Among due timers, the most overdue one wins. At time 100, timers due at 90 and 95 give
        // the one due at 90.
        if (w == nullptr || w->thread != thread || t.due > clock || !forWindow(t.window, filter))
            continue;
        if (best == nullptr || t.due < best->due)
            best = &t;
    }
    return best;
}

void stampMessage(Message& message, WindowHandle window, uint32_t id, MsgWord word,
                  MsgLong param)
{
    message.window = window;
    message.message = id;
    message.word = word;
    message.param = param;
    // The time is truncated to 32 bits, and the point is the current pointer position, not one
    // taken from the event.
    message.time = uint32_t(now());
    message.point = layer().pointer;
}

bool takeFromQueue(std::deque<Message>& queue, Message* out, WindowHandle window,
                   uint32_t first, uint32_t last, bool remove)
{
    // The first match in queue order is taken. The function returns right after an erase, so the
    // iterator is never used once erased.
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!inRange(it->message, first, last) ||
            (window != nullptr && !forWindow(it->window, window)))
            continue;
        if (out != nullptr)
            *out = *it;
        if (remove)
            queue.erase(it);
        return true;
    }
    return false;
}

bool peekLocked(Lock& lock, Message* out, WindowHandle window, uint32_t first, uint32_t last,
                bool remove)
{
    ThreadQueue& queue = currentQueue();
    // Sent messages always run first. The order after that is posted, input, quit, paint and then
    // timer messages. Quit, paint and timer messages are made up on demand, never queued, so they
    // appear only when nothing earlier matches.
    runSentMessages(lock, queue);
    Message message;
    bool found = takeFromQueue(queue.posted, &message, window, first, last, remove) ||
                 takeFromQueue(queue.input, &message, window, first, last, remove);
    // Quit is reported only to a peek not filtered by window.
    if (!found && queue.quit && window == nullptr && inRange(kMsgQuit, first, last)) {
        stampMessage(message, nullptr, kMsgQuit, MsgWord(queue.exitCode), 0);
        if (remove)
            queue.quit = false;
        found = true;
    }
    if (!found && inRange(kMsgPaint, first, last))
        if (WindowRec* w = paintPending(std::this_thread::get_id(), window)) {
            stampMessage(message, w->handle, kMsgPaint, 0, 0);
            found = true;
        }
    if (!found && inRange(kMsgTimer, first, last))
        if (Timer* t = dueTimer(std::this_thread::get_id(), window)) {
            stampMessage(message, t->window, kMsgTimer, t->id, 0);
            // Periods that passed unseen merge into this one message.
            if (remove)
                t->due = now() + t->period;
            found = true;
        }
    if (!found)
        return false;
    if (remove) {
        // Only removed messages change what lastMessagePoint and lastMessageTime report.
        queue.lastPoint = message.point;
        queue.lastTime = message.time;
    }
    if (out != nullptr)
        *out = message;
    return true;
}

bool anythingWaiting(Lock& lock)
{
    // Even this check runs pending sent messages.
    return peekLocked(lock, nullptr, nullptr, 0, 0, false);
}

}  // namespace

ThreadQueue& queueFor(std::thread::id thread)
{
    // Any thread id gets a queue on first use. Callers hold the layer lock.
    auto& queues = layer().queues;
    auto it = queues.find(thread);
    if (it == queues.end())
        it = queues.emplace(thread, std::make_shared<ThreadQueue>()).first;
    return *it->second;
}

ThreadQueue& currentQueue()
{
    return queueFor(std::this_thread::get_id());
}

void wakeThread(std::thread::id thread)
{
    queueFor(thread).wake.notify_all();
}

void postTo(WindowRec& window, uint32_t message, MsgWord word, MsgLong param)
{
    Message m;
    stampMessage(m, window.handle, message, word, param);
    queueFor(window.thread).posted.push_back(m);
    wakeThread(window.thread);
}

void postInput(WindowRec& window, uint32_t message, MsgWord word, MsgLong param)
{
    ThreadQueue& queue = queueFor(window.thread);
    Message m;
    stampMessage(m, window.handle, message, word, param);
    // Pointer moves coalesce: only the latest position of a run of moves is kept.
    if (message == kMsgMouseMove && !queue.input.empty() &&
        queue.input.back().message == kMsgMouseMove && queue.input.back().window == window.handle)
        queue.input.back() = m;
    else
        queue.input.push_back(m);
    wakeThread(window.thread);
}

// A send to a window of the calling thread calls its procedure directly. A send to another
// thread's window queues a pointer to a stack object and blocks until that thread runs it or the
// window is gone.
MsgResult sendTo(WindowHandle window, uint32_t message, MsgWord word, MsgLong param)
{
    Lock lock = lockLayer();
    WindowRec* w = findWindow(window);
    if (w == nullptr) {
        setLastError(kErrorInvalidWindow);
        return 0;
    }
    if (w->thread == std::this_thread::get_id()) {
        WindowProc procedure = w->procedure;
        lock.unlock();
        return procedure(window, message, word, param);
    }
    SentMessage sent{window, message, word, param};
    std::thread::id target = w->thread;
    // The SentMessage lives on this stack frame, so it must leave the target's queue before this
    // returns: either the target takes it or the predicate below removes it.
    queueFor(target).sent.push_back(&sent);
    wakeThread(target);
    // The wait releases the layer lock while blocked, which lets the target thread run the
    // message.
    sentDone().wait(lock, [&] {
        if (sent.done)
            return true;
        if (findWindow(window) == nullptr) {
            // The window died before its thread took the message.
            auto& pending = queueFor(target).sent;
            pending.erase(std::remove(pending.begin(), pending.end(), &sent), pending.end());
            return true;
        }
        return false;
    });
    // Gives 0 when the window went away before the message was answered.
    return sent.result;
}

void dropTimersOf(WindowHandle window)
{
    auto& timers = layer().timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [window](const Timer& t) { return t.window == window; }),
                 timers.end());
}

void addInvalidTree(WindowRec& window, const Bounds& clientArea, bool erase)
{
    Bounds client = clientBoundsInScreen(window);
    // The area is in the window's client coordinates and is clipped to the client rectangle. An
    // empty result ends the recursion.
    Bounds area = intersect(clientArea, Bounds{0, 0, client.width(), client.height()});
    if (area.isEmpty())
        return;
    window.update.add(area);
    if (erase)
        window.eraseNeeded = true;
    // Without clipping of children, a parent's repaint draws over them: they repaint too.
    for (WindowHandle h : window.children) {
        WindowRec* child = findWindow(h);
        if (child == nullptr || (child->style & kStyleVisible) == 0)
            continue;
        Bounds childClient = clientBoundsInScreen(*child);
        // Converts from parent client coordinates to the child's: with the parent's client at
        // screen x 100 and the child's at 130, parent x 40 becomes child x 10.
        Bounds shifted = offsetBounds(area, client.left - childClient.left,
                                      client.top - childClient.top);
        addInvalidTree(*child, shifted, erase);
    }
}

}  // namespace detail

using namespace detail;

bool postMessage(WindowHandle window, uint32_t message, MsgWord word, MsgLong param)
{
    // A null window makes this a thread message in the caller's own queue.
    if (window == nullptr)
        return withLayer([&]() {
            Message m;
            stampMessage(m, nullptr, message, word, param);
            currentQueue().posted.push_back(m);
            return true;
        });
    return withWindow<Missing::Report>(window, false, [&](WindowRec* w) {
        postTo(*w, message, word, param);
        return true;
    });
}

MsgResult sendMessage(WindowHandle window, uint32_t message, MsgWord word, MsgLong param)
{
    ensureStarted();
    return sendTo(window, message, word, param);
}

void postQuitMessage(int32_t exitCode)
{
    withLayer([&]() {
        ThreadQueue& queue = currentQueue();
        // Nothing is queued here. peekLocked makes the quit message up once nothing posted or
        // input matches, and taking it clears the flag.
        queue.quit = true;
        queue.exitCode = exitCode;
    });
}

bool peekMessage(Message* message, WindowHandle window, uint32_t first, uint32_t last,
                 uint32_t flags)
{
    ensureStarted();
    keepScreenAlive();
    Lock lock = lockLayer();
    // A filter window that no longer exists matches nothing.
    if (window != nullptr && findWindow(window) == nullptr)
        return false;
    return peekLocked(lock, message, window, first, last, (flags & kPeekRemove) != 0);
}

bool getMessage(Message* message, WindowHandle window, uint32_t first, uint32_t last)
{
    ensureStarted();
    Message taken;
    // Tries again after each waitMessage until a message is taken. The result is false only for
    // the quit message.
    for (;;) {
        {
            Lock lock = lockLayer();
            if (peekLocked(lock, &taken, window, first, last, true))
                break;
        }
        waitMessage();
    }
    if (message != nullptr)
        *message = taken;
    return taken.message != kMsgQuit;
}

bool translateMessage(const Message* message)
{
    if (message == nullptr)
        return false;
    bool system = message->message == kMsgSystemKeyDown;
    if (message->message != kMsgKeyDown && !system)
        return false;
    uint32_t key = uint32_t(message->word);
    // Shift and Control are read as they are now, not as they were when the key went down.
    bool shift = getAsyncKeyState(kKeyShift) < 0;
    bool control = getAsyncKeyState(kKeyControl) < 0;
    uint32_t character = 0;
    // Key 'C' gives 3 with Control, 'C' with Shift, and 'c' otherwise. With a system key, Control
    // is ignored.
    if (key >= 'A' && key <= 'Z') {
        if (control && !system)
            character = key - 'A' + 1;
        else
            character = shift ? key : key - 'A' + 'a';
    } else if (key >= '0' && key <= '9') {
        static const char kShifted[] = ")!@#$%^&*(";
        // The digit indexes the table, so Shift+'2' gives '@'. The shifted symbols follow a US
        // keyboard layout.
        character = shift ? uint32_t(kShifted[key - '0']) : key;
    } else {
        struct KeyChar {
            uint32_t key;
            char plain, shifted;
        };
        static const KeyChar kKeys[] = {
            {kKeySpace, ' ', ' '},     {kKeyEnter, '\r', '\r'},   {kKeyEscape, 27, 27},
            {kKeyTab, '\t', '\t'},     {kKeyBackspace, 8, 8},     {kKeyOpenBracket, '[', '{'},
            {kKeyCloseBracket, ']', '}'}, {kKeySemicolon, ';', ':'}, {kKeyPlus, '=', '+'},
            {kKeyComma, ',', '<'},     {kKeyMinus, '-', '_'},     {kKeyPeriod, '.', '>'},
            {kKeySlash, '/', '?'},     {kKeyBackslash, '\\', '|'}, {kKeyQuote, '\'', '"'},
        };
        for (const KeyChar& k : kKeys)
            if (k.key == key)
                character = uint32_t(shift ? k.shifted : k.plain);
    }
    // Keys with no character post nothing.
    if (character == 0)
        return false;
    return withWindow(message->window, false, [&](WindowRec* w) {
        // The character comes next, before anything posted earlier.
        Message m = *message;
        m.message = system ? kMsgSystemChar : kMsgChar;
        m.word = character;
        queueFor(w->thread).posted.push_front(m);
        return true;
    });
}

// Goes through sendTo, so a message for another thread's window runs on that thread while this one
// waits. Messages without a window return 0 undispatched.
MsgResult dispatchMessage(const Message* message)
{
    if (message == nullptr || message->window == nullptr)
        return 0;
    ensureStarted();
    return sendTo(message->window, message->message, message->word, message->param);
}

MsgResult callWindowProc(WindowProc procedure, WindowHandle window, uint32_t message,
                         MsgWord word, MsgLong param)
{
    if (procedure == nullptr)
        return 0;
    return procedure(window, message, word, param);
}

Point lastMessagePoint()
{
    return withLayer([&]() -> Point {
        return currentQueue().lastPoint;
    });
}

uint32_t lastMessageTime()
{
    return withLayer([&]() -> uint32_t {
        return currentQueue().lastTime;
    });
}

MsgResult defaultWindowProc(WindowHandle window, uint32_t message, MsgWord word, MsgLong param)
{
    ensureStarted();
    switch (message) {
    case kMsgNonClientCreate:
        return 1;
    case kMsgClose:
        destroyWindow(window);
        return 0;
    case kMsgSystemCommand:
        // The low four bits of the command word are masked off before comparing.
        if ((word & 0xFFF0) == kSysCommandClose)
            sendTo(window, kMsgClose, 0, 0);
        return 0;
    case kMsgSystemKeyDown: {
        // Alt+F4 asks the top-level window to close, as its close box does.
        bool altHeld = (uint32_t(param) & (1u << 29)) != 0;
        bool repeat = (uint32_t(param) & (1u << 30)) != 0;
        if (word != kKeyF4 || !altHeld || repeat)
            return 0;
        WindowHandle top = window;
        while (WindowHandle parent = getParent(top))
            top = parent;
        // Posted, not sent, so the close is handled later, from the top-level window's queue.
        postMessage(top, kMsgSystemCommand, kSysCommandClose, 0);
        return 0;
    }
    case kMsgActivate:
        if (lowWord(word) != kActivateInactive)
            setFocus(window);
        return 0;
    case kMsgMouseActivate: {
        if (WindowHandle parent = getParent(window)) {
            // The parent is asked first, and a nonzero answer from it wins.
            MsgResult answer = sendTo(parent, kMsgMouseActivate, word, param);
            if (answer != 0)
                return answer;
        }
        return (getWindowValue(window, kValueExStyle) & kExStyleNoActivate) ? kMouseNoActivate
                                                                              : kMouseActivate;
    }
    case kMsgSetCursor: {
        // A parent that chooses the cursor for its children answers non-zero. Otherwise the
        // window the pointer is over (the word) shows its own class cursor, or none at all:
        // a child without a class cursor must not inherit its parent's arrow.
        if (WindowHandle parent = getParent(window))
            if (sendTo(parent, kMsgSetCursor, word, param) != 0)
                return 1;
        // Outside the client area, the arrow cursor is shown.
        if (lowSigned(param) != kHitClient) {
            setCursor(loadCursor(nullptr, kCursorArrow));
            return 1;
        }
        CursorHandle cursor = nullptr;
        {
            Lock lock = lockLayer();
            // The word carries the handle of the window under the pointer. If it names no window,
            // the receiving window is used.
            WindowRec* hit = findWindow(reinterpret_cast<WindowHandle>(word));
            if (hit == nullptr)
                hit = findWindow(window);
            if (hit != nullptr)
                cursor = hit->windowClass->cursor;
        }
        setCursor(cursor);
        return 1;
    }
    case kMsgEraseBackground: {
        Color background = kNoBackground;
        {
            Lock lock = lockLayer();
            if (WindowRec* w = findWindow(window))
                background = w->windowClass->background;
        }
        if (background == kNoBackground)
            return 0;
        // A value whose top byte is 0x02 gives getSystemColor an index in its low 16 bits.
        if ((background & 0xFF000000u) == 0x02000000u)
            background = getSystemColor(background & 0xFFFF);
        Bounds client;
        getClientBounds(window, &client);
        // The word carries the context to paint into.
        fillBounds(reinterpret_cast<ContextHandle>(word), client, background);
        // A nonzero result tells beginPaint the background was erased.
        return 1;
    }
    case kMsgPaint: {
        PaintInfo info;
        // Default painting only validates: beginPaint empties the update region, so paint messages
        // stop.
        beginPaint(window, &info);
        endPaint(window, &info);
        return 0;
    }
    case kMsgSetText: {
        Lock lock = lockLayer();
        WindowRec* w = findWindow(window);
        if (w == nullptr)
            return 0;
        const char* text = reinterpret_cast<const char*>(param);
        w->title = text != nullptr ? text : "";
        drawNonClient(*w);
        return 1;
    }
    case kMsgGetText: {
        char* buffer = reinterpret_cast<char*>(param);
        // The word is the buffer capacity, including the terminator.
        if (buffer == nullptr || word == 0)
            return 0;
        Lock lock = lockLayer();
        WindowRec* w = findWindow(window);
        if (w == nullptr) {
            buffer[0] = '\0';
            return 0;
        }
        // The text is cut the same UTF-8-aware way as in formatMessage, and the result counts the
        // bytes copied.
        size_t count = std::min(w->title.size(), size_t(word) - 1);
        if (count < w->title.size())
            while (count > 0 && (uint8_t(w->title[count]) & 0xC0) == 0x80)
                --count;
        std::memcpy(buffer, w->title.data(), count);
        buffer[count] = '\0';
        return MsgResult(count);
    }
    case kMsgGetTextLength: {
        Lock lock = lockLayer();
        WindowRec* w = findWindow(window);
        // The length is in bytes, not characters.
        return w != nullptr ? MsgResult(w->title.size()) : 0;
    }
    case kMsgNonClientHitTest: {
        Lock lock = lockLayer();
        WindowRec* w = findWindow(window);
        if (w == nullptr)
            return kHitNowhere;
        // The param packs screen coordinates.
        Point p{lowSigned(param), highSigned(param)};
        if (clientBoundsInScreen(*w).contains(p))
            return kHitClient;
        Bounds outer = outerBoundsInScreen(*w);
        if (!outer.contains(p))
            return kHitNowhere;
        Bounds insets = clientInsets(*w);
        // A point in the top inset counts as caption only when that inset is deeper than the side
        // inset. Otherwise the whole frame counts as border.
        if (insets.top > insets.left && p.y < outer.top + insets.top)
            return kHitCaption;
        return kHitBorder;
    }
    default:
        return 0;
    }
}

// ---- Painting ----------------------------------------------------------------------------------

bool invalidateBounds(WindowHandle window, const Bounds* bounds, bool erase)
{
    return withWindow<Missing::Report>(window, false, [&](WindowRec* w) {
        Bounds client = clientBoundsInScreen(*w);
        // Bounds are in client coordinates, and null means the whole client area. Visible children
        // are invalidated through addInvalidTree too.
        Bounds area = bounds != nullptr ? *bounds : Bounds{0, 0, client.width(), client.height()};
        addInvalidTree(*w, area, erase);
        // Wakes the owning thread so a waiting getMessage finds the paint.
        wakeThread(w->thread);
        return true;
    });
}

bool validateBounds(WindowHandle window, const Bounds* bounds)
{
    return withWindow(window, false, [&](WindowRec* w) {
        if (bounds == nullptr)
            w->update.clear();
        else
            w->update.subtract(*bounds);
        // The erase request is dropped only once no update area remains.
        if (w->update.isEmpty())
            w->eraseNeeded = false;
        return true;
    });
}

bool getUpdateBounds(WindowHandle window, Bounds* bounds)
{
    return withWindow(window, false, [&](WindowRec* w) {
        Bounds box = w->update.boundingBox();
        if (bounds != nullptr)
            *bounds = box;
        return !box.isEmpty();
    });
}

bool updateWindow(WindowHandle window)
{
    return withWindow(window, false, [&](WindowRec* w, Lock& lock) {
        if (w->update.isEmpty() || !isVisible(*w))
            return true;
        // The lock is released before sending, since sendTo takes the layer lock itself.
        lock.unlock();
        sendTo(window, kMsgPaint, 0, 0);
        return true;
    });
}

ContextHandle beginPaint(WindowHandle window, PaintInfo* info)
{
    return withWindow(window, nullptr, [&](WindowRec* w, Lock& lock) -> ContextHandle {
        if (info == nullptr)
            return nullptr;
        Bounds client = clientBoundsInScreen(*w);
        // The update region, clipped to the client area, becomes the paint region. Clearing it
        // before painting means invalidations made during the paint start a new update.
        Region region = w->update;
        region.intersect(Bounds{0, 0, client.width(), client.height()});
        bool erase = w->eraseNeeded;
        w->update.clear();
        w->eraseNeeded = false;
        ContextHandle context = createWindowContext(*w, &region);
        info->context = context;
        info->paint = region.boundingBox();
        info->erase = erase;
        lock.unlock();
        // The erase is sent with the lock released. info->erase ends up true only when the handler
        // returned 0, meaning the background still needs drawing.
        if (erase && context != nullptr)
            info->erase = sendTo(window, kMsgEraseBackground, reinterpret_cast<MsgWord>(context), 0)
                          == 0;
        return context;
    });
}

bool endPaint(WindowHandle window, const PaintInfo* info)
{
    if (info == nullptr)
        return false;
    return releaseContext(window, info->context);
}

// ---- Timers ------------------------------------------------------------------------------------

bool setTimer(WindowHandle window, uint32_t id, uint32_t periodMs)
{
    return withWindow<Missing::Report>(window, false, [&](WindowRec* w) {
        // A period of 0 is raised to 1.
        uint32_t period = std::max<uint32_t>(periodMs, 1);
        // A timer with the same window and id is reset rather than added again. Only a new timer
        // wakes the owning thread.
        for (Timer& t : layer().timers)
            if (t.window == window && t.id == id) {
                t.period = period;
                t.due = now() + period;
                return true;
            }
        layer().timers.push_back(Timer{window, id, period, now() + period});
        wakeThread(w->thread);
        return true;
    });
}

bool killTimer(WindowHandle window, uint32_t id)
{
    // The window is not looked up, so timers of any handle can be removed. Returns false when none
    // matches.
    return withLayer([&]() {
        auto& timers = layer().timers;
        auto it = std::find_if(timers.begin(), timers.end(),
                               [&](const Timer& t) { return t.window == window && t.id == id; });
        if (it == timers.end())
            return false;
        timers.erase(it);
        return true;
    });
}

namespace detail {

bool hasWaitingMessage(Lock& lock)
{
    return anythingWaiting(lock);
}

// The earliest timer of this thread, or UINT64_MAX.
uint64_t nextTimerDue()
{
    // Timers whose window no longer exists are skipped.
    uint64_t best = UINT64_MAX;
    auto self = std::this_thread::get_id();
    for (const Timer& t : layer().timers)
        if (WindowRec* w = findWindow(t.window); w != nullptr && w->thread == self)
            best = std::min(best, t.due);
    return best;
}

}  // namespace detail

}  // namespace platform
