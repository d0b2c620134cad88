// The editor on the platform's window system: the host window showing the document, session
// events fed to the input driver (targets resolved when the script reaches them, @image
// positions through the filter's preview), screenshots, a recorder of every input the windows
// receive, and the host's platform answers.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/ColorConverter.h"
#include "editor/Screen.h"
#include "platform/Platform.h"
#include "platform/controls/Controls.h"

#include <SDL.h>

namespace smudra::editor {

namespace {

constexpr const char* kHostWindowClass = "SmudraEditorClass";
// The preview window of the filter's dialog, where @image positions lie.
constexpr const char* kPreviewWindowClass = "WarpViewClass";
constexpr int32_t kMaxPreviewSide = 1024;
// The apply's progress bar along the bottom of the host window.
constexpr int32_t kProgressBarHeight = 6;
constexpr platform::Color kProgressColour = platform::rgb(64, 160, 255);
constexpr platform::Color kProgressTrackColour = platform::rgb(32, 32, 32);

// Keys a recording names, with the names a session file uses for them.
struct RecordedKey {
    uint32_t key;
    std::string name;
};

std::vector<RecordedKey> recordedKeys() {
    std::vector<RecordedKey> keys = {
        {platform::kKeyShift, "Shift"},     {platform::kKeyControl, "Ctrl"},
        {platform::kKeyAlt, "Alt"},         {platform::kKeyEnter, "Enter"},
        {platform::kKeyEscape, "Escape"},   {platform::kKeyTab, "Tab"},
        {platform::kKeySpace, "Space"},     {platform::kKeyBackspace, "Backspace"},
        {platform::kKeyDelete, "Delete"},   {platform::kKeyHome, "Home"},
        {platform::kKeyEnd, "End"},         {platform::kKeyLeft, "Left"},
        {platform::kKeyRight, "Right"},     {platform::kKeyUp, "Up"},
        {platform::kKeyDown, "Down"},       {platform::kKeyOpenBracket, "OpenBracket"},
        {platform::kKeyCloseBracket, "CloseBracket"}, {platform::kKeyInsert, "Insert"},
        {platform::kKeyPageUp, "PageUp"},   {platform::kKeyPageDown, "PageDown"},
        {platform::kKeyPlus, "Plus"},       {platform::kKeyMinus, "Minus"},
        {platform::kKeyComma, "Comma"},     {platform::kKeyPeriod, "Period"},
        {platform::kKeySlash, "Slash"},     {platform::kKeySemicolon, "Semicolon"},
        {platform::kKeyBackslash, "Backslash"}, {platform::kKeyQuote, "Quote"}};
    for (char letter = 'A'; letter <= 'Z'; ++letter) keys.push_back({uint32_t(letter), std::string(1, letter)});
    for (char digit = '0'; digit <= '9'; ++digit) keys.push_back({uint32_t(digit), std::string(1, digit)});
    for (uint32_t f = 1; f <= 12; ++f) keys.push_back({platform::kKeyF1 + f - 1, "F" + std::to_string(f)});
    return keys;
}

class PlatformScreen;
PlatformScreen* gScreen = nullptr;

platform::MsgResult hostWindowProc(platform::WindowHandle window, uint32_t message,
                                   platform::MsgWord word, platform::MsgLong param);

class PlatformScreen final : public Screen {
public:
    PlatformScreen(bool headless, bool shown) : headless_(headless), shown_(shown) { gScreen = this; }
    ~PlatformScreen() override {
        platform::input::observeExhaustion(nullptr);
        if (recordFile_ != nullptr) {
            platform::input::observeDelivery(nullptr);
            std::fclose(recordFile_);
        }
        if (window_ != nullptr) platform::destroyWindow(window_);
        platform::unregisterClass(kHostWindowClass, nullptr);
        gScreen = nullptr;
        platform::shutdown();
    }

    bool create(std::string& error) {
        platform::WindowClass windowClass;
        windowClass.name = kHostWindowClass;
        windowClass.style = platform::kClassRedrawHorizontal | platform::kClassRedrawVertical;
        windowClass.procedure = hostWindowProc;
        windowClass.cursor = platform::loadCursor(nullptr, platform::kCursorArrow);
        windowClass.background = platform::systemColorBackground(platform::kColorDesktop);
        platform::registerClass(windowClass);
        const platform::Size screen = platform::input::screenSize();
        window_ = platform::createWindow(
            0, kHostWindowClass, "Smudra",
            // Hidden, it still owns the filter's dialog (which disables it while it runs)
            // when the host shows the picture in a window of its own.
            platform::kStylePopup | platform::kStyleCaption | platform::kStyleSystemMenu |
                (shown_ ? platform::kStyleVisible : 0u),
            0, 0, screen.width, screen.height, nullptr, 0, nullptr, nullptr);
        if (window_ == nullptr) {
            error = "cannot create the editor's window";
            return false;
        }
        return true;
    }

    intptr_t hostWindow() const override { return reinterpret_cast<intptr_t>(window_); }
    bool headless() const override { return headless_; }

    void showDocument(const Document& document, const std::string& title) override {
        platform::setWindowText(window_, title.c_str());
        buildPreview(document);
        platform::invalidateBounds(window_, nullptr, true);
        platform::updateWindow(window_);
    }

    void showProgress(int32_t done, int32_t total) override {
        if (total <= 0 || window_ == nullptr) return;
        platform::Bounds client;
        if (!platform::getClientBounds(window_, &client) || client.isEmpty()) return;
        platform::ContextHandle context = platform::getContext(window_);
        if (context == nullptr) return;
        const int32_t filled = static_cast<int32_t>(int64_t(client.width()) * std::clamp(done, 0, total) / total);
        platform::Bounds bar = client;
        bar.top = std::max(client.top, client.bottom - kProgressBarHeight);
        bar.right = client.left + filled;
        if (filled > 0) platform::fillBounds(context, bar, kProgressColour);
        bar.left = bar.right;
        bar.right = client.right;
        if (!bar.isEmpty()) platform::fillBounds(context, bar, kProgressTrackColour);
        platform::releaseContext(window_, context);
    }

    void holdKeys(const Session& session) override {
        if (session.beforeStart.empty()) return;
        for (const SessionEvent& event : session.beforeStart)
            for (uint32_t key : event.keys) platform::input::keyDown(key);
        // Run them now: the script is consulted only while the thread waits, so wait until a
        // message posted behind the keys arrives, dispatching whatever comes first (paints
        // validate their windows that way). The queue is then as the filter expects it.
        platform::WindowHandle window = window_;
        platform::input::callback([window] { platform::postMessage(window, platform::kMsgUser, 0, 0); });
        platform::Message message;
        for (int handled = 0; handled < 100000; ++handled) {
            if (!platform::peekMessage(&message, nullptr, 0, 0, platform::kPeekRemove)) {
                platform::waitMessage();
                continue;
            }
            if (message.message == platform::kMsgQuit) break;
            if (message.window == window_ && message.message == platform::kMsgUser) break;
            platform::dispatchMessage(&message);
        }
    }

    void playSession(const Session& session, const std::string& screenshotFolder) override {
        events_ = session.events;
        screenshotFolder_ = screenshotFolder;
        platform::input::observeExhaustion([this] { noteUnansweredDialog(); });
        feedFrom(0);
    }

    std::string unansweredMessage() const override { return unanswered_; }

    std::vector<std::string> screenshots() const override { return screenshots_; }
    std::vector<std::string> sessionProblems() const override {
        std::vector<std::string> problems = problems_;
        // Lines the filter closed before: a release, a wait or a move left over changes
        // nothing, but a press, a key, typing or a screenshot that never happened does.
        for (size_t index = started_; index < events_.size(); ++index) {
            if (!leftoverMatters(events_[index])) continue;
            problems.push_back("line " + std::to_string(events_[index].line) +
                               ": the filter closed before this line was played");
            break;
        }
        return problems;
    }

    bool inputRanOut() const override {
        // The input driver ends a wait with an empty script by quitting the waiting loop: the
        // filter's dialog then closed for want of input, not because anyone closed it.
        return platform::input::scriptExhaustedCount() != exhaustedAtOpen_;
    }

    void followPreview(const PreviewGeometry* geometry) override { geometry_ = geometry; }

    bool startRecording(const std::string& path, std::string& error) override {
        recordFile_ = std::fopen(path.c_str(), "w");
        if (recordFile_ == nullptr) {
            error = "cannot write the session file " + path;
            return false;
        }
        recordPath_ = path;
        std::fprintf(recordFile_, "# recorded by smudra --record\n");
        lastPointer_ = platform::getPointerPosition();
        lastTick_ = platform::tickCount();
        std::fprintf(recordFile_, "move %d %d\n", lastPointer_.x, lastPointer_.y);
        platform::input::observeDelivery(
            [this](const platform::input::DeliveredInput& delivered) { record(delivered); });
        return true;
    }

    bool finishRecording(std::string& error) override {
        if (recordFile_ == nullptr) return true;
        platform::input::observeDelivery(nullptr);
        const bool ok = std::fclose(recordFile_) == 0;
        recordFile_ = nullptr;
        if (!ok) error = "cannot finish the session file " + recordPath_;
        return ok;
    }

    bool escapePressed() const override {
        return (platform::getAsyncKeyState(platform::kKeyEscape) & 0x8000) != 0;
    }

    int16_t penPressure() const override {
        // The platform carries 0–32767; the protocol's pen state carries 0–255.
        const int32_t pressure = platform::penPressure();
        if (pressure < 0) return -1;
        return static_cast<int16_t>((pressure * 255 + 16383) / 32767);
    }

    bool interfaceColour(int32_t index, uint8_t rgb[3]) const override {
        // The host's fourteen interface colours, taken from the nearest system colours.
        static constexpr uint32_t kSystemIndex[14] = {
            platform::kColorLight,      platform::kColorFace,       platform::kColorShadow,
            platform::kColorHighlightEdge, platform::kColorWindow,  platform::kColorFace,
            platform::kColorShadow,     platform::kColorDarkShadow, platform::kColorWindow,
            platform::kColorHighlightText, platform::kColorLight,   platform::kColorButtonText,
            platform::kColorGrayText,   platform::kColorWindowText};
        if (index < 0 || index >= 14) return false;
        const platform::Color colour = platform::getSystemColor(kSystemIndex[index]);
        rgb[0] = platform::redOf(colour);
        rgb[1] = platform::greenOf(colour);
        rgb[2] = platform::blueOf(colour);
        return true;
    }

    DisplayPixelsProc displayPixels() const override { return drawPixelMap; }

    platform::MsgResult handle(platform::WindowHandle window, uint32_t message,
                               platform::MsgWord word, platform::MsgLong param) {
        switch (message) {
        case platform::kMsgPaint: {
            platform::PaintInfo paint;
            platform::ContextHandle context = platform::beginPaint(window, &paint);
            if (context != nullptr) paintPreview(window, context);
            platform::endPaint(window, &paint);
            return 0;
        }
        case platform::kMsgUser: return 0;
        default: return platform::defaultWindowProc(window, message, word, param);
        }
    }

private:
    // ---- The document in the host window ----------------------------------------------------

    void buildPreview(const Document& document) {
        const auto composite = document.channelsWithRole(ChannelRole::Composite);
        const int32_t step = std::max({1, (document.width + kMaxPreviewSide - 1) / kMaxPreviewSide,
                                       (document.height + kMaxPreviewSide - 1) / kMaxPreviewSide});
        previewWidth_ = (document.width + step - 1) / step;
        previewHeight_ = (document.height + step - 1) / step;
        preview_.assign(size_t(previewWidth_) * previewHeight_, 0);
        int32_t space = kColorSpaceRGB;
        if (document.imageMode == kModeGrayScale) space = kColorSpaceGray;
        if (document.imageMode == kModeCMYKColor) space = kColorSpaceCMYK;
        if (document.imageMode == kModeLabColor) space = kColorSpaceLab;
        ColorConverter converter(document.iccProfile);
        std::vector<uint8_t> row(size_t(previewWidth_) * 4), shown(row.size());
        for (int32_t y = 0; y < previewHeight_; ++y) {
            for (int32_t x = 0; x < previewWidth_; ++x) {
                const size_t source = size_t(y * step) * size_t(document.width) + size_t(x * step);
                uint8_t* pixel = row.data() + size_t(x) * 4;
                pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
                // Components sit where the colour-space conversion expects them.
                const int first = space == kColorSpaceCMYK ? 0 : space == kColorSpaceGray ? 3 : 1;
                for (size_t c = 0; c < composite.size() && first + c < 4; ++c)
                    pixel[first + c] = composite[c]->pixels[source];
            }
            if (converter.convert(space, row.data(), shown.data(), previewWidth_) != 0) shown = row;
            for (int32_t x = 0; x < previewWidth_; ++x) {
                const uint8_t* pixel = shown.data() + size_t(x) * 4;
                preview_[size_t(y) * previewWidth_ + x] =
                    uint32_t(pixel[3]) | uint32_t(pixel[2]) << 8 | uint32_t(pixel[1]) << 16 | 0xFF000000u;
            }
        }
    }

    void paintPreview(platform::WindowHandle window, platform::ContextHandle context) {
        platform::Bounds client;
        platform::getClientBounds(window, &client);
        platform::fillBounds(context, client, platform::rgb(64, 64, 64));
        if (preview_.empty() || client.isEmpty()) return;
        // Fit the picture to the client area, keeping its proportions, centred. Small pictures
        // are enlarged too: the filter's dialog covers the middle of the window, and only a
        // picture that reaches the window's edges shows beside it.
        const double scale = std::min(double(client.width()) / previewWidth_,
                                      double(client.height()) / previewHeight_);
        const int32_t width = std::max(1, int32_t(previewWidth_ * scale));
        const int32_t height = std::max(1, int32_t(previewHeight_ * scale));
        platform::BitmapInfo info{};
        info.header.width = previewWidth_;
        info.header.height = -previewHeight_;
        info.header.bitCount = 32;
        platform::stretchBits(context, (client.width() - width) / 2, (client.height() - height) / 2,
                              width, height, 0, 0, previewWidth_, previewHeight_, preview_.data(),
                              &info, platform::ColorUsage::Rgb, platform::kRopCopy);
    }

    // The host's display-pixels procedure: an RGB pixel map (red, green, blue at the first
    // three bytes of every column) drawn one to one into a platform drawing context.
    static HostResult drawPixelMap(const PixelMap* source, const Rect32* sourceRect, int32_t dstRow,
                                   int32_t dstCol, void* platformContext) {
        if (source == nullptr || sourceRect == nullptr || platformContext == nullptr ||
            source->baseAddr == nullptr || source->imageMode != kModeRGBColor || source->colBytes < 3)
            return kResultBadParameters;
        const Rect32 area{std::max(sourceRect->top, source->bounds.top),
                          std::max(sourceRect->left, source->bounds.left),
                          std::min(sourceRect->bottom, source->bounds.bottom),
                          std::min(sourceRect->right, source->bounds.right)};
        const int64_t width = int64_t(area.right) - area.left, height = int64_t(area.bottom) - area.top;
        if (width <= 0 || height <= 0) return kResultNoError;
        if (width > 1 << 15 || height > 1 << 15) return kResultBadParameters;
        std::vector<uint32_t> pixels(size_t(width * height));
        for (int64_t y = 0; y < height; ++y) {
            const auto* row = static_cast<const uint8_t*>(source->baseAddr) +
                              (area.top - source->bounds.top + y) * source->rowBytes;
            for (int64_t x = 0; x < width; ++x) {
                const uint8_t* pixel = row + (area.left - source->bounds.left + x) * source->colBytes;
                pixels[size_t(y * width + x)] =
                    uint32_t(pixel[2]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[0]) << 16 | 0xFF000000u;
            }
        }
        platform::BitmapInfo info{};
        info.header.width = int32_t(width);
        info.header.height = -int32_t(height);
        info.header.bitCount = 32;
        const int32_t rows = platform::stretchBits(
            static_cast<platform::ContextHandle>(platformContext), dstCol, dstRow, int32_t(width),
            int32_t(height), 0, 0, int32_t(width), int32_t(height), pixels.data(), &info,
            platform::ColorUsage::Rgb, platform::kRopCopy);
        return rows > 0 ? kResultNoError : kResultBadParameters;
    }

    // ---- Sessions ----------------------------------------------------------------------------

    // Queues events from `index` on. An event aimed at a window is queued as a callback that
    // finds the window when the script reaches it, queues the event's concrete input and then
    // the rest of the session, so everything still runs in file order.
    // Each event is preceded by a marker that counts it as started, so the lines the filter
    // closed before are known afterwards.
    void feedFrom(size_t index) {
        for (; index < events_.size(); ++index) {
            const SessionEvent& event = events_[index];
            if (event.target.kind != SessionTarget::Kind::Screen ||
                event.action == SessionAction::Screenshot) {
                platform::input::callback([this, index] {
                    started_ = index + 1;
                    runResolved(events_[index]);
                    feedFrom(index + 1);
                });
                return;
            }
            platform::input::callback([this, index] { started_ = index + 1; });
            queueEvent(event, platform::Point{0, 0});
        }
    }

    // The topmost dialog (a message box is one) when the input runs out: what it says is why
    // the filter was still waiting, which the user needs more than the bare fact.
    void noteUnansweredDialog() {
        if (!unanswered_.empty()) return;
        const platform::WindowHandle dialog = platform::findWindow(platform::kDialogClass, nullptr);
        if (dialog == nullptr || !platform::isWindowVisible(dialog)) return;
        const auto textOf = [](platform::WindowHandle window) {
            std::string text(size_t(std::max(0, platform::getWindowTextLength(window))) + 1, '\0');
            text.resize(size_t(platform::getWindowText(window, text.data(), int(text.size()))));
            return text;
        };
        std::string said;
        for (platform::WindowHandle child = platform::getRelated(dialog, platform::Relation::FirstChild);
             child != nullptr; child = platform::getRelated(child, platform::Relation::Next)) {
            char className[32] = {};
            platform::getClassName(child, className, sizeof className);
            if (strcasecmp(className, platform::kStaticClass) != 0) continue;
            const std::string text = textOf(child);
            if (!text.empty()) said += (said.empty() ? "" : " ") + text;
        }
        for (char& c : said)
            if (c == '\n' || c == '\r') c = ' ';
        unanswered_ = textOf(dialog) + ": " + said;
    }

    static bool leftoverMatters(const SessionEvent& event) {
        switch (event.action) {
        case SessionAction::Wait:
        case SessionAction::Move:
        case SessionAction::Up:
        case SessionAction::Pressure: return false;
        case SessionAction::Key: return event.motion != KeyMotion::Up;
        default: return true;
        }
    }

    void runResolved(const SessionEvent& event) {
        if (event.action == SessionAction::Screenshot) {
            const std::string path = screenshotFolder_ + "/" + event.text;
            std::string why;
            if (platform::input::saveScreenPng(path, &why)) screenshots_.push_back(path);
            else problems_.push_back("line " + std::to_string(event.line) + ": cannot save " + path + ": " + why);
            return;
        }
        if (event.target.kind == SessionTarget::Kind::Image) {
            runOnPicture(event);
            return;
        }
        platform::Bounds client;
        platform::WindowHandle window = findTarget(event.target);
        if (window == nullptr || !platform::getClientBounds(window, &client)) {
            problems_.push_back("line " + std::to_string(event.line) + ": no window for the target");
            return;
        }
        platform::Point origin{0, 0};
        platform::clientToScreen(window, &origin);
        SessionEvent placed = event;
        if (!event.hasPoint && event.action == SessionAction::Click) {
            placed.x1 = client.width() / 2;
            placed.y1 = client.height() / 2;
        }
        queueEvent(placed, origin);
    }

    // An @image line: its picture positions become preview pixels, placed where the preview
    // window shows the picture at this moment.
    void runOnPicture(const SessionEvent& event) {
        platform::WindowHandle view = nullptr;
        platform::Point origin;
        if (!previewOrigin(view, origin)) {
            problems_.push_back("line " + std::to_string(event.line) +
                                ": no preview of the picture to place @image positions in");
            return;
        }
        SessionEvent placed = event;
        if (!event.hasPoint && event.action == SessionAction::Click) {
            placed.x1 = geometry_->previewWidth() / 2;
            placed.y1 = geometry_->previewHeight() / 2;
        } else {
            geometry_->imageToPreview(event.x1, event.y1, placed.x1, placed.y1);
            geometry_->imageToPreview(event.x2, event.y2, placed.x2, placed.y2);
        }
        queueEvent(placed, origin);
    }

    platform::WindowHandle findTarget(const SessionTarget& target) const {
        if (target.kind == SessionTarget::Kind::Control) {
            // The filter's dialog: the active window, else the topmost window that is not ours.
            platform::WindowHandle dialog = platform::getActiveWindow();
            if (dialog == nullptr || dialog == window_) {
                dialog = nullptr;
                for (platform::WindowHandle w = platform::findWindow(nullptr, nullptr); w != nullptr;
                     w = platform::getRelated(w, platform::Relation::Next)) {
                    if (w != window_ && platform::isWindowVisible(w)) {
                        dialog = w;
                        break;
                    }
                }
            }
            return dialog == nullptr ? nullptr : platform::getChildById(dialog, target.controlId);
        }
        const char* name = target.className.c_str();
        if (target.classIndex > 0) return nthChildOfClass(name, target.classIndex);
        if (platform::WindowHandle top = platform::findWindow(name, nullptr)) return top;
        for (platform::WindowHandle w = platform::findWindow(nullptr, nullptr); w != nullptr;
             w = platform::getRelated(w, platform::Relation::Next)) {
            if (platform::WindowHandle child = platform::findChildWindow(w, name)) return child;
        }
        return nullptr;
    }

    // The N-th (from 1) child of a class, counted as the platform lists descendants: window by
    // window from the top of the z-order, each one's direct children first, then theirs.
    static platform::WindowHandle nthChildOfClass(const char* className, int32_t index) {
        int32_t seen = 0;
        char name[128];
        for (platform::WindowHandle top = platform::findWindow(nullptr, nullptr); top != nullptr;
             top = platform::getRelated(top, platform::Relation::Next)) {
            std::vector<platform::WindowHandle> level;
            for (platform::WindowHandle c = platform::getRelated(top, platform::Relation::FirstChild);
                 c != nullptr; c = platform::getRelated(c, platform::Relation::Next))
                level.push_back(c);
            while (!level.empty()) {
                std::vector<platform::WindowHandle> next;
                for (platform::WindowHandle window : level) {
                    if (platform::getClassName(window, name, sizeof name) > 0 &&
                        caseInsensitiveEqual(name, className) && ++seen == index)
                        return window;
                    for (platform::WindowHandle c = platform::getRelated(window, platform::Relation::FirstChild);
                         c != nullptr; c = platform::getRelated(c, platform::Relation::Next))
                        next.push_back(c);
                }
                level.swap(next);
            }
        }
        return nullptr;
    }

    static bool caseInsensitiveEqual(const char* a, const char* b) {
        for (; *a != '\0' && *b != '\0'; ++a, ++b)
            if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
                return false;
        return *a == *b;
    }

    static platform::input::Button button(SessionButton which) {
        return which == SessionButton::Right ? platform::input::Button::Right
                                             : platform::input::Button::Left;
    }

    void queueEvent(const SessionEvent& event, platform::Point origin) {
        namespace input = platform::input;
        switch (event.action) {
        case SessionAction::Wait: input::wait(static_cast<uint32_t>(event.ms)); break;
        case SessionAction::Move: input::pointerMove(origin.x + event.x1, origin.y + event.y1); break;
        case SessionAction::Down: input::buttonDown(button(event.button)); break;
        case SessionAction::Up: input::buttonUp(button(event.button)); break;
        case SessionAction::Click:
            input::pointerMove(origin.x + event.x1, origin.y + event.y1);
            input::buttonDown(input::Button::Left);
            input::buttonUp(input::Button::Left);
            break;
        case SessionAction::Drag: {
            input::pointerMove(origin.x + event.x1, origin.y + event.y1);
            input::buttonDown(input::Button::Left);
            for (int32_t step = 1; step <= event.steps; ++step) {
                // Spread the time over the steps; the remainder goes to the first ones.
                const int32_t pause = event.ms / event.steps + (step <= event.ms % event.steps ? 1 : 0);
                if (pause > 0) input::wait(static_cast<uint32_t>(pause));
                const int64_t x = event.x1 + int64_t(event.x2 - event.x1) * step / event.steps;
                const int64_t y = event.y1 + int64_t(event.y2 - event.y1) * step / event.steps;
                input::pointerMove(origin.x + int32_t(x), origin.y + int32_t(y));
            }
            input::buttonUp(input::Button::Left);
            break;
        }
        case SessionAction::Key:
            if (event.motion != KeyMotion::Up)
                for (uint32_t key : event.keys) input::keyDown(key);
            if (event.motion != KeyMotion::Down)
                for (auto key = event.keys.rbegin(); key != event.keys.rend(); ++key) input::keyUp(*key);
            break;
        case SessionAction::Type: input::typeText(event.text); break;
        case SessionAction::Pressure:
            input::penPressure(event.pressure < 0 ? -1 : (event.pressure * 32767 + 127) / 255);
            break;
        case SessionAction::Screenshot: break;
        case SessionAction::Close: {
            // What the close box does: the system close command to the active top-level window.
            const platform::WindowHandle host = window_;
            input::callback([host] {
                platform::WindowHandle active = platform::getActiveWindow();
                if (active == nullptr) active = host;
                platform::postMessage(active, platform::kMsgSystemCommand, platform::kSysCommandClose, 0);
            });
            break;
        }
        case SessionAction::SysColors: input::callback([] { platform::notifySystemColorChange(); }); break;
        }
    }

    // ---- Recording ---------------------------------------------------------------------------

    // One delivered input event as a session line, after a wait for the time since the last.
    void record(const platform::input::DeliveredInput& delivered) {
        using Kind = platform::input::DeliveredInput::Kind;
        if (recordFile_ == nullptr) return;
        if (delivered.kind == Kind::Move && platform::Point{delivered.x, delivered.y} == lastPointer_) return;
        const uint32_t tick = platform::tickCount();
        if (tick != lastTick_) std::fprintf(recordFile_, "wait %u\n", tick - lastTick_);
        lastTick_ = tick;
        switch (delivered.kind) {
        case Kind::Move: {
            lastPointer_ = platform::Point{delivered.x, delivered.y};
            int64_t imageX = 0, imageY = 0;
            if (imagePosition(lastPointer_, imageX, imageY))
                std::fprintf(recordFile_, "move %s %s @image\n", formatImageUnits(imageX).c_str(),
                             formatImageUnits(imageY).c_str());
            else
                std::fprintf(recordFile_, "move %d %d\n", delivered.x, delivered.y);
            break;
        }
        case Kind::ButtonDown:
        case Kind::ButtonUp: {
            const char* motion = delivered.kind == Kind::ButtonDown ? "down" : "up";
            if (delivered.value == 0) std::fprintf(recordFile_, "%s left\n", motion);
            else if (delivered.value == 1) std::fprintf(recordFile_, "%s right\n", motion);
            else std::fprintf(recordFile_, "# %s of the middle button (sessions have no middle button)\n", motion);
            break;
        }
        case Kind::KeyDown:
        case Kind::KeyUp: {
            const char* motion = delivered.kind == Kind::KeyDown ? "down" : "up";
            const auto named = std::find_if(keys_.begin(), keys_.end(), [&](const RecordedKey& key) {
                return key.key == uint32_t(delivered.value);
            });
            if (named != keys_.end()) std::fprintf(recordFile_, "key %s %s\n", named->name.c_str(), motion);
            else std::fprintf(recordFile_, "# key %s of virtual key %d, which has no name in sessions\n", motion, delivered.value);
            break;
        }
        case Kind::Text: {
            // A type line runs to the end of its line, so control characters stay out of it.
            std::string text;
            for (char c : delivered.text)
                if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) text += c;
            if (!text.empty()) std::fprintf(recordFile_, "type %s\n", text.c_str());
            break;
        }
        case Kind::Pen:
            // The platform carries 0-32767; a session carries what the host reports, 0-255.
            if (delivered.value < 0) std::fprintf(recordFile_, "pressure none\n");
            else std::fprintf(recordFile_, "pressure %d\n", (delivered.value * 255 + 16383) / 32767);
            break;
        }
    }

    // ---- The picture in the filter's preview --------------------------------------------------

    // The screen position of the preview picture's top-left pixel, and the preview window; the
    // picture sits centred in the window's client area, as the filter draws it.
    bool previewOrigin(platform::WindowHandle& view, platform::Point& origin) const {
        if (geometry_ == nullptr || !geometry_->known()) return false;
        SessionTarget target;
        target.kind = SessionTarget::Kind::WindowClass;
        target.className = kPreviewWindowClass;
        view = findTarget(target);
        platform::Bounds client;
        if (view == nullptr || !platform::getClientBounds(view, &client)) return false;
        origin = platform::Point{(client.width() - geometry_->previewWidth()) / 2,
                                 (client.height() - geometry_->previewHeight()) / 2};
        platform::clientToScreen(view, &origin);
        return true;
    }

    // A screen point the preview window receives (it is under the pointer, or the window holds
    // the capture during a stroke) as a picture position in thousandths.
    bool imagePosition(platform::Point screen, int64_t& imageX, int64_t& imageY) const {
        platform::WindowHandle view = nullptr;
        platform::Point origin;
        if (!previewOrigin(view, origin)) return false;
        if (platform::getCapture() != view && platform::windowFromPoint(screen) != view) return false;
        return geometry_->previewToImage(screen.x - origin.x, screen.y - origin.y, imageX, imageY);
    }

    bool headless_;
    bool shown_;
    platform::WindowHandle window_ = nullptr;
    std::vector<uint32_t> preview_;
    int32_t previewWidth_ = 0, previewHeight_ = 0;
    std::vector<SessionEvent> events_;
    size_t started_ = 0;  // session events whose input has begun
    // Script run-outs before this screen existed belong to earlier runs in the same process.
    const uint32_t exhaustedAtOpen_ = platform::input::scriptExhaustedCount();
    std::string screenshotFolder_;
    std::vector<std::string> problems_, screenshots_;
    std::string unanswered_;
    const PreviewGeometry* geometry_ = nullptr;
    FILE* recordFile_ = nullptr;
    std::string recordPath_;
    platform::Point lastPointer_;
    uint32_t lastTick_ = 0;
    std::vector<RecordedKey> keys_ = recordedKeys();
};

platform::MsgResult hostWindowProc(platform::WindowHandle window, uint32_t message,
                                   platform::MsgWord word, platform::MsgLong param) {
    if (gScreen != nullptr) return gScreen->handle(window, message, word, param);
    return platform::defaultWindowProc(window, message, word, param);
}

}  // namespace

std::unique_ptr<Screen> openScreen(const Options& options, std::string& error) {
    platform::PlatformConfig config;
    // A session plays headless; so does a stored mesh with nothing to play, which is applied
    // as it stands (batch), so a loop over many pictures opens no window on a desktop either.
    if (options.backend == BackendChoice::Headless ||
        (options.backend == BackendChoice::Auto && (!options.session.empty() || !options.meshIn.empty())))
        config.backend = platform::Backend::Headless;
    else if (options.backend == BackendChoice::Screen)
        config.backend = platform::Backend::Sdl;
    config.screenWidth = options.screenWidth;
    config.screenHeight = options.screenHeight;
    config.bitsPerPixel = options.depth;
    config.interfaceScale = options.uiScale;
    if (config.interfaceScale == 0) {
        if (const char* scale = std::getenv("SMUDRA_UI_SCALE"); scale != nullptr && *scale != '\0') {
            const std::string text = scale;
            if (text.size() != 1 || text[0] < '0' + kMinUiScale || text[0] > '0' + kMaxUiScale) {
                error = "SMUDRA_UI_SCALE wants a whole number from " + std::to_string(kMinUiScale) + " to " +
                        std::to_string(kMaxUiScale) + ", got " + text;
                return nullptr;
            }
            config.interfaceScale = text[0] - '0';
        }
    }
    config.desktopOwner = options.ownerWindow;
    std::string why;
    if (!platform::initialise(config, &why)) {
        error = "cannot open the screen: " + why;
        return nullptr;
    }
    const bool headless = platform::activeBackend() == platform::Backend::Headless;
    if (options.backend == BackendChoice::Screen && !headless) {
        // SDL starts happily on its off-screen or dummy driver, where no one can see the
        // window or give it input.
        const char* driver = SDL_GetCurrentVideoDriver();
        const std::string name = driver == nullptr ? "" : driver;
        if (name.empty() || name == "offscreen" || name == "dummy") {
            platform::shutdown();
            error = "--screen: no display to show the filter's window on (SDL offers only its \"" +
                    (name.empty() ? std::string("no") : name) +
                    "\" video driver); use a desktop session, or --session FILE to run headless";
            return nullptr;
        }
    }
    auto screen = std::make_unique<PlatformScreen>(headless, options.editorWindow);
    if (!screen->create(error)) return nullptr;
    return screen;
}

}  // namespace smudra::editor
