// The DIALOG template reader. Templates come from module resources, so every statement, number
// and string is checked, and anything unexpected fails with the line it is on.
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/Window.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

// Upper bound on the whole template in bytes. Larger input is refused before any line is read.
constexpr size_t kMaxTemplateBytes = 1 << 20;
// Cap on CONTROL statements. Once this many are stored, the next CONTROL fails with "too many
// controls".
constexpr size_t kMaxControls = 1024;
// Coordinates run from -32767 to 32767. Widths and heights stay at or below 32767.
constexpr int32_t kMaxCoordinate = 32767;

// One unit of a line. When quoted is set, text holds the unescaped string contents, so a quoted
// word is never taken as a keyword, number or flag.
struct Token {
    bool quoted = false;
    std::string text;
};

bool fail(std::string* whyNot, int line, const std::string& reason)
{
    if (whyNot != nullptr)
        *whyNot = "line " + std::to_string(line) + ": " + reason;
    return false;
}

// Splits one line into bare words and quoted strings (C escapes \n \t \" \\); '#' outside a
// string starts a comment.
bool tokenize(std::string_view line, std::vector<Token>* tokens, std::string* reason)
{
    // The index advances past every consumed character, so each pass of the loop yields at most
    // one token. The reason pointer must be non-null because every failure writes to it.
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // A '#' starts a comment only between tokens. Inside a string it is kept as text, and
        // inside a bare word it does not end the word, so a#b is one word.
        if (c == '#')
            break;
        Token token;
        if (c == '"') {
            token.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d != '\\') {
                    token.text.push_back(d);
                    continue;
                }
                // A backslash as the last character leaves closed false, so it is reported as an
                // unterminated string.
                if (i >= line.size())
                    break;
                char e = line[i++];
                switch (e) {
                case 'n': token.text.push_back('\n'); break;
                case 't': token.text.push_back('\t'); break;
                case '"': token.text.push_back('"'); break;
                case '\\': token.text.push_back('\\'); break;
                default:
                    *reason = std::string("unknown escape \\") + e;
                    return false;
                }
            }
            if (!closed) {
                *reason = "unterminated string";
                return false;
            }
            // A closing quote must be followed by whitespace or the end of the line. "a" "b" gives
            // two tokens, while "a"b and "a"# fail.
            if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                *reason = "text directly after a string";
                return false;
            }
        } else {
            // A bare word stops at whitespace or at a quote. In abc"x" the quote starts a second,
            // quoted token right after abc.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
                   line[i] != '"')
                token.text.push_back(line[i++]);
        }
        tokens->push_back(std::move(token));
    }
    return true;
}

// Accepts only an optional leading '-' followed by decimal digits, with no '+', spaces or hex, so
// "-0050" gives -50. The inclusive range is low..high, and *out is written only on success.
bool parseNumber(const Token& token, int32_t low, int32_t high, int32_t* out)
{
    if (token.quoted || token.text.empty() || token.text.size() > 11)
        return false;
    size_t start = token.text[0] == '-' ? 1 : 0;
    // A lone "-" has no digits and is rejected.
    if (start == token.text.size())
        return false;
    for (size_t i = start; i < token.text.size(); ++i)
        if (!std::isdigit(uint8_t(token.text[i])))
            return false;
    // The length cap of 11 characters keeps the value far inside long long, so strtoll cannot
    // overflow and the range check sees the true number.
    long long value = std::strtoll(token.text.c_str(), nullptr, 10);
    if (value < low || value > high)
        return false;
    *out = int32_t(value);
    return true;
}

// Returns a lowercased copy. The cast to uint8_t keeps bytes of 0x80 and above non-negative for
// tolower.
std::string lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(uint8_t(c)));
    return text;
}

// Maps one lowercase STYLE word to a bit. Only modalframe goes to exStyle; the rest go to style.
// Flags are ORed, so repeating one is harmless, and an unknown word returns false with both values
// untouched.
bool windowStyleFlag(const std::string& flag, uint32_t* style, uint32_t* exStyle)
{
    if (flag == "popup") *style |= kStylePopup;
    else if (flag == "visible") *style |= kStyleVisible;
    else if (flag == "caption") *style |= kStyleCaption;
    else if (flag == "sysmenu") *style |= kStyleSystemMenu;
    else if (flag == "border") *style |= kStyleBorder;
    else if (flag == "modalframe") *exStyle |= kExStyleModalFrame;
    else return false;
    return true;
}

// Flags every control accepts, then the ones of its class.
bool controlStyleFlag(const std::string& className, const std::string& flag, uint32_t* style)
{
    // These three flags are accepted for every control class before the class-specific flags are
    // looked at.
    if (flag == "tabstop") { *style |= kStyleTabStop; return true; }
    if (flag == "group") { *style |= kStyleGroup; return true; }
    if (flag == "disabled") { *style |= kStyleDisabled; return true; }
    // Clears the class's type field before setting the new type. Type words replace each other, so
    // "left center" ends as center, while the other flags accumulate.
    auto setType = [style](uint32_t mask, uint32_t type) {
        *style = (*style & ~mask) | type;
        return true;
    };
    if (className == "STATIC") {
        if (flag == "left") return setType(kStaticTypeMask, kStaticLeft);
        if (flag == "center") return setType(kStaticTypeMask, kStaticCenter);
        if (flag == "right") return setType(kStaticTypeMask, kStaticRight);
        if (flag == "blackframe") return setType(kStaticTypeMask, kStaticBlackFrame);
        if (flag == "ownerdraw") return setType(kStaticTypeMask, kStaticOwnerDraw);
        if (flag == "sunken") { *style |= kStaticSunken; return true; }
        if (flag == "notify") { *style |= kStaticNotify; return true; }
        if (flag == "noprefix") { *style |= kStaticNoPrefix; return true; }
    } else if (className == "BUTTON") {
        if (flag == "pushbutton") return setType(kButtonTypeMask, kButtonPush);
        if (flag == "defpushbutton") return setType(kButtonTypeMask, kButtonDefaultPush);
        // Both spellings produce the same auto check box type.
        if (flag == "checkbox" || flag == "autocheckbox")
            return setType(kButtonTypeMask, kButtonAutoCheckBox);
        if (flag == "groupbox") return setType(kButtonTypeMask, kButtonGroupBox);
    } else if (className == "EDIT") {
        // Accepted for EDIT but sets no bit.
        if (flag == "left") return true;
        // Both words turn on the sunken edge, which textArea and paint in the edit class read.
        if (flag == "sunken" || flag == "border") { *style |= kEditSunken; return true; }
    } else if (className == "COMBOBOX") {
        if (flag == "dropdownlist") { *style |= kComboDropDownList; return true; }
        if (flag == "vscroll") { *style |= kComboVerticalScroll; return true; }
        if (flag == "border") { *style |= kComboBorder; return true; }
    }
    // A flag that belongs to another class, such as center on a BUTTON, lands here and is
    // rejected.
    return false;
}

}  // namespace

// Splits the text at '\n', tokenizes each line and dispatches on the first word. Everything is
// built into a local result, and *out is assigned only at the end, so a failure leaves *out
// unchanged; whyNot may be null.
bool parseDialogTemplate(const char* text, size_t size, DialogTemplate* out, std::string* whyNot)
{
    if (out == nullptr)
        return fail(whyNot, 0, "no template to fill");
    if (text == nullptr || size == 0)
        return fail(whyNot, 0, "empty template");
    if (size > kMaxTemplateBytes)
        return fail(whyNot, 0, "template too large");
    std::string_view all(text, size);
    // The text is treated as a sized buffer, so an embedded NUL would otherwise pass silently as a
    // character.
    if (all.find('\0') != std::string_view::npos)
        return fail(whyNot, 0, "NUL byte in template");
    DialogTemplate result;
    // DIALOG, STYLE, FONT and CAPTION may each appear once. CONTROL may repeat up to kMaxControls.
    bool haveDialog = false, haveStyle = false, haveFont = false, haveCaption = false;
    int lineNumber = 0;
    size_t start = 0;
    // A '\r' before '\n' is skipped by the tokenizer as whitespace, so CRLF text parses the same
    // as LF text.
    while (start <= all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos)
            end = all.size();
        std::string_view line = all.substr(start, end - start);
        ++lineNumber;
        start = end + 1;
        std::vector<Token> tokens;
        std::string reason;
        if (!tokenize(line, &tokens, &reason))
            return fail(whyNot, lineNumber, reason);
        // Blank and comment-only lines are skipped but still counted, so later errors report the
        // right line. A trailing newline leaves a final empty line that ends the loop here.
        if (tokens.empty()) {
            if (end == all.size())
                break;
            continue;
        }
        if (tokens[0].quoted)
            return fail(whyNot, lineNumber, "a statement must start with a keyword");
        const std::string keyword = tokens[0].text;
        // Keywords are compared exactly, so they are case-sensitive, unlike flags, which are
        // lowercased. Any statement before DIALOG fails.
        if (keyword != "DIALOG" && !haveDialog)
            return fail(whyNot, lineNumber, "the DIALOG statement must come first");
        if (keyword == "DIALOG") {
            if (haveDialog)
                return fail(whyNot, lineNumber, "a second DIALOG statement");
            int32_t v[4];
            // Example: "DIALOG 0 0 200 100" is five tokens. Here x and y may be negative, while
            // width and height must be at least 1.
            if (tokens.size() != 5 || !parseNumber(tokens[1], -kMaxCoordinate, kMaxCoordinate, &v[0]) ||
                !parseNumber(tokens[2], -kMaxCoordinate, kMaxCoordinate, &v[1]) ||
                !parseNumber(tokens[3], 1, kMaxCoordinate, &v[2]) ||
                !parseNumber(tokens[4], 1, kMaxCoordinate, &v[3]))
                return fail(whyNot, lineNumber, "DIALOG needs x, y and a positive width and height");
            result.x = v[0];
            result.y = v[1];
            result.width = v[2];
            result.height = v[3];
            haveDialog = true;
        } else if (keyword == "STYLE") {
            if (haveStyle)
                return fail(whyNot, lineNumber, "a second STYLE statement");
            // Every token after STYLE must be an unquoted flag, compared in lowercase. A bare
            // STYLE with no flags is accepted and only marks the statement as seen.
            for (size_t i = 1; i < tokens.size(); ++i)
                if (tokens[i].quoted ||
                    !windowStyleFlag(lower(tokens[i].text), &result.style, &result.exStyle))
                    return fail(whyNot, lineNumber, "unknown style flag " + tokens[i].text);
            haveStyle = true;
        } else if (keyword == "FONT") {
            if (haveFont)
                return fail(whyNot, lineNumber, "a second FONT statement");
            // Example: FONT 9 "Sans" gives a 9-point size and a non-empty quoted face. A face of
            // "" is rejected.
            if (tokens.size() != 3 || !parseNumber(tokens[1], 1, 144, &result.fontPoints) ||
                !tokens[2].quoted || tokens[2].text.empty())
                return fail(whyNot, lineNumber, "FONT needs a size of 1-144 points and a face");
            result.fontFace = tokens[2].text;
            haveFont = true;
        } else if (keyword == "CAPTION") {
            if (haveCaption)
                return fail(whyNot, lineNumber, "a second CAPTION statement");
            // Exactly one quoted string is required. An empty caption "" is allowed.
            if (tokens.size() != 2 || !tokens[1].quoted)
                return fail(whyNot, lineNumber, "CAPTION needs one string");
            result.caption = tokens[1].text;
            haveCaption = true;
        } else if (keyword == "CONTROL") {
            if (result.controls.size() >= kMaxControls)
                return fail(whyNot, lineNumber, "too many controls");
            // Needs the keyword, class, id, x, y, width and height, then optional flags, then the
            // quoted text last. CONTROL BUTTON 1 10 10 50 14 tabstop "OK" is nine tokens, with the
            // flag at index 7.
            if (tokens.size() < 8 || !tokens.back().quoted)
                return fail(whyNot, lineNumber,
                            "CONTROL needs a class, id, x, y, width, height and a text");
            DialogControlTemplate control;
            control.className = tokens[1].text;
            // Class names must be unquoted and match these four uppercase spellings exactly.
            if (tokens[1].quoted || (control.className != "STATIC" && control.className != "BUTTON" &&
                                     control.className != "EDIT" && control.className != "COMBOBOX"))
                return fail(whyNot, lineNumber, "unknown control class " + tokens[1].text);
            // An id of -1 is accepted, and the upper bound is 65535. Unlike the dialog itself, a
            // control may have a width or height of 0.
            if (!parseNumber(tokens[2], -1, 65535, &control.id) ||
                !parseNumber(tokens[3], -kMaxCoordinate, kMaxCoordinate, &control.x) ||
                !parseNumber(tokens[4], -kMaxCoordinate, kMaxCoordinate, &control.y) ||
                !parseNumber(tokens[5], 0, kMaxCoordinate, &control.width) ||
                !parseNumber(tokens[6], 0, kMaxCoordinate, &control.height))
                return fail(whyNot, lineNumber, "bad control id or rectangle");
            // Flags are the tokens between index 7 and the final text token. With exactly eight
            // tokens the loop body never runs.
            for (size_t i = 7; i + 1 < tokens.size(); ++i)
                if (tokens[i].quoted ||
                    !controlStyleFlag(control.className, lower(tokens[i].text), &control.style))
                    return fail(whyNot, lineNumber, "unknown " + control.className + " flag " +
                                                        tokens[i].text);
            control.text = tokens.back().text;
            result.controls.push_back(std::move(control));
        } else {
            return fail(whyNot, lineNumber, "unknown statement " + keyword);
        }
        // The last line has no '\n' after it, so the loop ends here instead of reading past the
        // text.
        if (end == all.size())
            break;
    }
    // Only reachable when every line was blank or a comment, because any other statement before
    // DIALOG has already failed.
    if (!haveDialog)
        return fail(whyNot, lineNumber, "no DIALOG statement");
    *out = std::move(result);
    return true;
}

}  // namespace platform
