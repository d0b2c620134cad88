// The session parser.
#include "editor/Session.h"

#include "editor/FileAccess.h"
#include "editor/PreviewGeometry.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/Messages.h"

namespace smudra::editor {

namespace {

// Caps a session file at 8 MiB (8 << 20 bytes); loadSession passes this limit to readRegularFile.
constexpr size_t kMaxSessionFileBytes = 8u << 20;

// Splits on any run of spaces, tabs or other whitespace, so repeated separators never yield empty
// words.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> result;
    std::istringstream stream(line);
    for (std::string word; stream >> word;) result.push_back(word);
    return result;
}

// Accepts only a whole base-10 word within [low, high]. The 11-character cap still admits
// "-2147483648", and errno catches values too large for long, so the later cast to int32_t cannot
// overflow.
bool number(const std::string& text, int32_t low, int32_t high, int32_t& value) {
    if (text.empty() || text.size() > 11) return false;
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // The whole word: a NUL byte inside it would otherwise end the number early.
    if (errno != 0 || end != text.c_str() + text.size() || parsed < low || parsed > high) return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

// A picture position with at most three decimals ("12", "-3.5", "0.333") in thousandths.
bool imageNumber(const std::string& text, int32_t& value) {
    // A picture number splits at its first '.': the part before it is the whole pixels, the part
    // after it the thousandths.
    const size_t point = text.find('.');
    int32_t whole = 0;
    const std::string wholeText = text.substr(0, point);
    // The sign is read from the text rather than from `whole`: in "-0.5" the whole part parses to
    // 0, and only this flag makes the fraction count as -500 rather than +500.
    const bool negative = !wholeText.empty() && wholeText[0] == '-';
    // A bare "-" or empty whole part stands for zero, but only when a fraction follows: ".5" gives
    // 500 and "-.25" gives -250, while "" and "-" are rejected.
    if (wholeText == "-" || wholeText.empty()) {
        if (point == std::string::npos) return false;
    } else if (!number(wholeText, -kMaxSessionCoordinate, kMaxSessionCoordinate, whole)) {
        return false;
    }
    int32_t fraction = 0;
    if (point != std::string::npos) {
        const std::string digits = text.substr(point + 1);
        // One to three digits only, so "1." and "0.1234" fail. The word is padded on the right, so
        // "5" becomes "500" and "05" becomes "050".
        if (digits.empty() || digits.size() > 3) return false;
        for (char c : digits)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        fraction = std::stoi(digits + std::string(3 - digits.size(), '0'));
    }
    // Example: "-3.5" gives whole -3 and fraction 500, so -3000 - 500 = -3500. The range check
    // repeats on the total because a fraction can push an in-range whole part past the limit.
    const int64_t units = int64_t(whole) * kImageUnitsPerPixel + (negative ? -fraction : fraction);
    if (units < -int64_t(kMaxSessionCoordinate) * kImageUnitsPerPixel ||
        units > int64_t(kMaxSessionCoordinate) * kImageUnitsPerPixel)
        return false;
    value = static_cast<int32_t>(units);
    return true;
}

// The bytes of a session's line as a terminal can show them: control bytes and bytes that are
// not UTF-8 become \xNN, so junk in a file can neither garble nor drive the terminal.
std::string printable(const std::string& text) {
    std::string shown;
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // The byte count of a UTF-8 character comes from its lead byte. A continuation byte
        // (0x80–0xBF) or a byte from 0xF8 up gets length 0 and is escaped.
        const size_t length = byte < 0x80                ? 1
                              : (byte & 0xE0) == 0xC0 ? 2
                              : (byte & 0xF0) == 0xE0 ? 3
                              : (byte & 0xF8) == 0xF0 ? 4
                                                      : 0;
        // Leads 0xC0 and 0xC1 are refused for two-byte characters, and a sequence cut short by the
        // end of the text is invalid. Only the lead and continuation bit patterns are checked
        // beyond that.
        bool valid = length > 0 && at + length <= text.size() && !(length == 2 && byte < 0xC2);
        for (size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[at + k]) & 0xC0) == 0x80;
        // Tab is the only control byte that passes through as itself; DEL and everything below
        // space are escaped.
        if (valid && length == 1 && (byte < 0x20 || byte == 0x7F) && byte != '\t') valid = false;
        if (!valid) {
            // Five bytes hold the four characters of "\xNN" plus the terminating NUL.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
            // Only the offending byte is consumed, so each byte of a broken sequence is judged
            // again on its own. A stray continuation byte therefore shows as its own \xNN.
            ++at;
            continue;
        }
        shown.append(text, at, length);
        at += length;
    }
    return shown;
}

std::string lower(std::string text) {
    // Each char goes through unsigned char, so bytes above 0x7F never reach tolower as negative
    // values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The caller guarantees `word` starts with '@'. A lone "@" fails, and "screen" and "image" match
// in any case.
bool parseTarget(const std::string& word, SessionTarget& target) {
    const std::string name = word.substr(1);
    if (name.empty()) return false;
    if (lower(name) == "screen") {
        target.kind = SessionTarget::Kind::Screen;
        return true;
    }
    if (lower(name) == "image") {
        target.kind = SessionTarget::Kind::Image;
        return true;
    }
    // "@#12" names control id 12. Ids may run from -32768 to 65535, which covers both signed and
    // unsigned 16-bit values.
    if (name[0] == '#') {
        target.kind = SessionTarget::Kind::Control;
        return number(name.substr(1), -32768, 65535, target.controlId);
    }
    // "@Class:N" picks the N-th child of that class, for lists without ids.
    std::string className = name;
    const size_t colon = name.find(':');
    // "@Button:2" gives class Button with index 2. Without a colon, classIndex keeps whatever
    // value the caller's target already had. Because the whole name is compared, "@Screen:1"
    // becomes a class target named Screen, not the screen.
    if (colon != std::string::npos) {
        className = name.substr(0, colon);
        if (!number(name.substr(colon + 1), 1, 10000, target.classIndex)) return false;
    }
    // A class name must be 1–64 letters, digits or underscores, so the ':' and '#' forms cannot
    // leak into it.
    if (className.empty() || className.size() > 64) return false;
    for (char c : className)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    target.kind = SessionTarget::Kind::WindowClass;
    target.className = className;
    return true;
}

}  // namespace

uint32_t virtualKeyForName(const std::string& name) {
    struct Named {
        const char* name;
        uint32_t key;
    };
    static constexpr Named kNames[] = {
        {"enter", platform::kKeyEnter},       {"return", platform::kKeyEnter},
        {"escape", platform::kKeyEscape},     {"esc", platform::kKeyEscape},
        {"tab", platform::kKeyTab},           {"space", platform::kKeySpace},
        {"backspace", platform::kKeyBackspace}, {"delete", platform::kKeyDelete},
        {"insert", platform::kKeyInsert},     {"alt", platform::kKeyAlt},
        {"shift", platform::kKeyShift},       {"ctrl", platform::kKeyControl},
        {"control", platform::kKeyControl},   {"left", platform::kKeyLeft},
        {"right", platform::kKeyRight},       {"up", platform::kKeyUp},
        {"down", platform::kKeyDown},         {"home", platform::kKeyHome},
        {"end", platform::kKeyEnd},           {"pageup", platform::kKeyPageUp},
        {"pagedown", platform::kKeyPageDown}, {"plus", platform::kKeyPlus},
        {"minus", platform::kKeyMinus},       {"comma", platform::kKeyComma},
        {"period", platform::kKeyPeriod},     {"slash", platform::kKeySlash},
        {"semicolon", platform::kKeySemicolon}, {"openbracket", platform::kKeyOpenBracket},
        {"closebracket", platform::kKeyCloseBracket}, {"backslash", platform::kKeyBackslash},
        {"quote", platform::kKeyQuote},
    };
    // Matching ignores case, so "Ctrl", "CTRL" and "ctrl" all find the same entry.
    const std::string key = lower(name);
    for (const Named& named : kNames)
        if (key == named.name) return named.key;
    // A single letter maps to its upper-case character code ("z" gives 'Z'), and a single digit to
    // its own character code. A name in the table wins over these fallbacks.
    if (key.size() == 1 && std::isalpha(static_cast<unsigned char>(key[0])))
        return static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(key[0])));
    if (key.size() == 1 && std::isdigit(static_cast<unsigned char>(key[0])))
        return static_cast<uint32_t>(key[0]);
    int32_t function = 0;
    // "f1" through "f12" are counted up from kKeyF1, so "f10" gives kKeyF1 + 9. "f0" and "f13"
    // fail the range check, while a lone "f" was already taken as the letter F.
    if (key.size() >= 2 && key[0] == 'f' && number(key.substr(1), 1, 12, function))
        return platform::kKeyF1 + static_cast<uint32_t>(function) - 1;
    // Zero means an unknown name; parseSession turns it into an "unknown key" error.
    return 0;
}

bool validScreenshotName(const std::string& name) {
    // At least five characters means at least one before ".png". A leading dot is refused, and
    // with no '/' or '\' allowed, the name cannot point into another folder.
    if (name.size() < 5 || name.size() > 128 || name[0] == '.') return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
            return false;
    return lower(name.substr(name.size() - 4)) == ".png";
}

bool parseSession(const std::string& text, Session& session, std::string& error) {
    // The output starts empty, so a failed parse never leaves events from an earlier session
    // behind.
    session = Session{};
    bool waited = false;
    int32_t lineNumber = 0;
    // Editors that save UTF-8 with a byte-order mark put it before the first line.
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // The test is `<=`, not `<`, so the text after the last newline is still read. A trailing
    // newline or an empty file yields one empty line, which the empty-line check then skips.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        auto fail = [&](const std::string& what) {
            // The whole message passes through printable, including the words quoted from the
            // file, so bad input is escaped in the error too.
            error = "line " + std::to_string(lineNumber) + ": " + printable(what);
            return false;
        };
        // The length is checked before the '\r' is removed, so a CRLF line's carriage return
        // counts toward the limit.
        if (line.size() > kMaxSessionLineBytes) return fail("line too long");
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A '#' that starts a word begins a comment ("@#ID" targets keep theirs); the text of
        // a type line is taken as it stands.
        const size_t first = line.find_first_not_of(" \t");
        // A type line needs "type" followed by a space. Because its comment stripping is skipped,
        // "type a # b" types the '#' and the rest.
        const bool typeLine = first != std::string::npos && line.compare(first, 5, "type ") == 0;
        for (size_t at = line.find('#'); !typeLine && at != std::string::npos;
             at = line.find('#', at + 1)) {
            if (at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t') {
                line.resize(at);
                break;
            }
        }
        std::vector<std::string> parts = words(line);
        if (parts.empty()) continue;
        // Both lists count, and the check runs before an event is added, so the two together never
        // exceed kMaxSessionEvents.
        if (session.events.size() + session.beforeStart.size() >= kMaxSessionEvents)
            return fail("too many events");

        SessionEvent event;
        event.line = lineNumber;
        // A trailing @TARGET applies to pointer events.
        if (parts.size() > 1 && parts.back()[0] == '@' && parts[0] != "type") {
            if (!parseTarget(parts.back(), event.target))
                return fail("bad target " + parts.back());
            parts.pop_back();
            // The target is parsed before the verb is checked, so "wait 5 @x" fails as "bad
            // target" rather than "takes no target".
            if (parts[0] != "move" && parts[0] != "click" && parts[0] != "drag")
                return fail(parts[0] + " takes no target");
        }
        const std::string& verb = parts[0];
        const size_t argumentCount = parts.size() - 1;
        // Coordinates are read only after the target is known: an @image target takes thousandths
        // ("12.5" gives 12500), and any other target takes whole pixels.
        auto coordinate = [&](size_t index, int32_t& into) {
            if (event.target.kind == SessionTarget::Kind::Image) return imageNumber(parts[index], into);
            return number(parts[index], -kMaxSessionCoordinate, kMaxSessionCoordinate, into);
        };
        if (verb == "wait") {
            event.action = SessionAction::Wait;
            if (argumentCount != 1 || !number(parts[1], 0, kMaxSessionWaitMs, event.ms))
                return fail("wait wants milliseconds (0-" + std::to_string(kMaxSessionWaitMs) + ")");
        } else if (verb == "move") {
            event.action = SessionAction::Move;
            if (argumentCount != 2 || !coordinate(1, event.x1) || !coordinate(2, event.y1))
                return fail("move wants X Y");
        } else if (verb == "down" || verb == "up") {
            event.action = verb == "down" ? SessionAction::Down : SessionAction::Up;
            if (argumentCount > 1) return fail(verb + " wants at most a button");
            if (argumentCount == 1) {
                if (parts[1] == "left") event.button = SessionButton::Left;
                else if (parts[1] == "right") event.button = SessionButton::Right;
                else return fail("unknown button " + parts[1]);
            }
        } else if (verb == "click") {
            event.action = SessionAction::Click;
            if (argumentCount == 2) {
                if (!coordinate(1, event.x1) || !coordinate(2, event.y1))
                    return fail("click wants X Y");
                event.hasPoint = true;
            } else if (argumentCount != 0) {
                return fail("click wants [X Y] @TARGET");
            }
            // A bare "click" needs a control, class or image target to aim at.
            if (!event.hasPoint && event.target.kind == SessionTarget::Kind::Screen)
                return fail("click without coordinates needs a target");
        } else if (verb == "drag") {
            event.action = SessionAction::Drag;
            // 200 ms is the default duration, replaced only by a later "ms" option.
            event.ms = 200;
            if (argumentCount < 4 || !coordinate(1, event.x1) || !coordinate(2, event.y1) ||
                !coordinate(3, event.x2) || !coordinate(4, event.y2))
                return fail("drag wants X1 Y1 X2 Y2 [steps N] [ms T]");
            // Options come in name–value pairs after the four coordinates. A repeated option
            // overwrites the earlier one, so "steps 2 steps 9" gives 9 steps.
            for (size_t at = 5; at < parts.size(); at += 2) {
                if (at + 1 >= parts.size()) return fail("drag option " + parts[at] + " needs a value");
                if (parts[at] == "steps") {
                    if (!number(parts[at + 1], 1, kMaxDragSteps, event.steps))
                        return fail("drag steps wants 1-" + std::to_string(kMaxDragSteps));
                } else if (parts[at] == "ms") {
                    if (!number(parts[at + 1], 0, kMaxSessionWaitMs, event.ms))
                        return fail("drag ms wants 0-" + std::to_string(kMaxSessionWaitMs));
                } else {
                    return fail("unknown drag option " + parts[at]);
                }
            }
        } else if (verb == "key") {
            event.action = SessionAction::Key;
            if (argumentCount < 1 || argumentCount > 2) return fail("key wants NAME [down|up]");
            if (argumentCount == 2) {
                if (parts[2] == "down") event.motion = KeyMotion::Down;
                else if (parts[2] == "up") event.motion = KeyMotion::Up;
                else return fail("key wants down or up after the name, got " + parts[2]);
            }
            // Combinations: modifiers joined by '+', the key last ("Ctrl+Z"; "+" alone is Plus).
            std::string name = parts[1];
            size_t from = 0;
            while (from < name.size()) {
                size_t plus = name.find('+', from);
                // A '+' standing right where a part starts is itself the key. In "Ctrl++" the
                // first part is "Ctrl", then from = 5, and the search restarts at 6, finds
                // nothing, and the part "+" maps to Plus.
                if (plus == from) plus = name.find('+', from + 1);
                const std::string part = name.substr(from, plus == std::string::npos ? plus : plus - from);
                const uint32_t key = virtualKeyForName(part == "+" ? "plus" : part);
                if (key == 0) return fail("unknown key " + part);
                event.keys.push_back(key);
                if (plus == std::string::npos) break;
                from = plus + 1;
                // A name ending in a separator, such as "Ctrl+", fails here after the earlier keys
                // were pushed. The whole event is then dropped along with the parse.
                if (from == name.size()) return fail("key combination ends in '+'");
            }
        } else if (verb == "type") {
            event.action = SessionAction::Type;
            // The first "type" is the verb, since only spaces or tabs can precede it. Everything
            // after the one separator is kept as typed, so "type  x" types " x".
            const size_t at = line.find("type") + 5;
            event.text = at < line.size() ? line.substr(at) : std::string();
            if (event.text.empty()) return fail("type wants text");
        } else if (verb == "pressure") {
            event.action = SessionAction::Pressure;
            if (argumentCount != 1) return fail("pressure wants 0-255 or none");
            // "none" is stored as -1, outside the 0–255 range a number can give.
            if (parts[1] == "none") event.pressure = -1;
            else if (!number(parts[1], 0, 255, event.pressure))
                return fail("pressure wants 0-255 or none");
        } else if (verb == "screenshot") {
            event.action = SessionAction::Screenshot;
            if (argumentCount != 1 || !validScreenshotName(parts[1]))
                return fail("screenshot wants a plain file name ending in .png (no folders)");
            event.text = parts[1];
        } else if (verb == "close" || verb == "syscolors") {
            event.action = verb == "close" ? SessionAction::Close : SessionAction::SysColors;
            if (argumentCount != 0) return fail(verb + " takes no arguments");
        } else {
            return fail("unknown event " + verb);
        }
        if (event.action == SessionAction::Wait) waited = true;
        // Key-down events before the first wait go to beforeStart. Once any wait has been parsed,
        // every later event goes to events, key-downs included.
        const bool heldAtStart = !waited && event.action == SessionAction::Key &&
                                 event.motion == KeyMotion::Down;
        (heldAtStart ? session.beforeStart : session.events).push_back(std::move(event));
    }
    return true;
}

bool loadSession(const std::string& path, Session& session, std::string& error) {
    std::string text;
    if (!readRegularFile(path, "session", kMaxSessionFileBytes, text, error)) return false;
    if (!parseSession(text, session, error)) {
        // A parse error already reads "line N: what", so the result becomes "PATH: line N: what".
        // A read error from readRegularFile is passed on unchanged.
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace smudra::editor
