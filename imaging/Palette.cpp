// The display palette and the interface colours.
#include "imaging/Palette.h"

#include <cstring>

#include "imaging/PicSurface.h"
#include "sdk/FilterRecord.h"

namespace smudra {
namespace {

struct Rgb {
    std::uint8_t red, green, blue;
};

// Used when any interface colour cannot be read. It holds the same values gInterfaceColours starts
// with.
constexpr Rgb kDefaultInterfaceColours[kInterfaceColourCount] = {
    {255, 255, 255}, {192, 192, 192}, {128, 128, 128}, {255, 255, 255}, {255, 255, 255},
    {192, 192, 192}, {128, 128, 128}, {0, 0, 0},       {255, 255, 255}, {255, 255, 255},
    {255, 255, 255}, {0, 0, 0},       {128, 128, 128}, {0, 0, 0},
};

// The system's default static colours: entries 0–9 and 246–255.
constexpr Rgb kStaticLow[10] = {{0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                                {0, 0, 128},   {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                                {192, 220, 192}, {166, 202, 240}};
constexpr Rgb kStaticHigh[10] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                                 {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                                 {0, 255, 255},   {255, 255, 255}};

// These sixteen colours fill palette entries 138 to 153.
constexpr Rgb kSixteenColours[16] = {
    {0, 255, 0},     {0, 128, 0},     {255, 0, 0},     {128, 0, 0},   {0, 255, 255}, {0, 128, 128},
    {255, 255, 0},   {128, 128, 0},   {255, 255, 255}, {0, 0, 0},     {192, 192, 192}, {128, 128, 128},
    {255, 0, 255},   {128, 0, 128},   {0, 0, 255},     {0, 0, 128},
};

// Key colours of the button-face bitmap: key k stands for interface colour k.
constexpr Rgb kKeyColours[16] = {
    {255, 255, 255}, {255, 255, 0}, {255, 0, 255}, {255, 0, 0},   {132, 132, 255}, {132, 132, 132},
    {132, 0, 132},   {132, 0, 0},   {0, 255, 255}, {0, 255, 0},   {0, 132, 132},   {0, 132, 0},
    {0, 0, 255},     {0, 0, 132},   {0, 0, 0},     {0, 0, 0},
};

// Written into every entry setEntry sets. The twenty static entries keep flags 0.
constexpr std::uint8_t kFlagNoCollapse = 4;

// Replaced as a whole by refreshInterfaceColours, either from the host or from the defaults.
Rgb gInterfaceColours[kInterfaceColourCount] = {
    {255, 255, 255}, {192, 192, 192}, {128, 128, 128}, {255, 255, 255}, {255, 255, 255},
    {192, 192, 192}, {128, 128, 128}, {0, 0, 0},       {255, 255, 255}, {255, 255, 255},
    {255, 255, 255}, {0, 0, 0},       {128, 128, 128}, {0, 0, 0},
};
// Filled by paletteStage; it stays all zero until the first build.
platform::PaletteEntry gEntries[256] = {};

bool equalsStatic(const platform::PaletteEntry& entry, const platform::PaletteEntry entries[256]) {
    // k jumps from 9 to 246, so only the twenty static entries are compared. Flags are ignored in
    // the comparison.
    for (int k = 0; k < 256; k = k == 9 ? 246 : k + 1) {
        const platform::PaletteEntry& s = entries[k];
        if (s.red == entry.red && s.green == entry.green && s.blue == entry.blue) return true;
    }
    return false;
}

// Nudges an entry until it differs from every static colour, so the system cannot fold it into
// one of them.
void makeDistinct(platform::PaletteEntry& entry, const platform::PaletteEntry entries[256]) {
    // Each pass moves the entry one step. For example, (128, 128, 128) matches static (128, 128,
    // 128) and, having no 255, becomes (129, 129, 129). White (255, 255, 255) becomes (254, 254,
    // 254). Red (255, 0, 0) has both a 255 and a 0, so only its blue rises, to (255, 0, 1).
    while (equalsStatic(entry, entries)) {
        const bool any255 = entry.red == 255 || entry.green == 255 || entry.blue == 255;
        const bool any0 = entry.red == 0 || entry.green == 0 || entry.blue == 0;
        if (!any255) {
            ++entry.red;
            ++entry.green;
            ++entry.blue;
        } else if (!any0) {
            --entry.red;
            --entry.green;
            --entry.blue;
        } else {
            entry.blue = entry.blue == 255 ? 254 : static_cast<std::uint8_t>(entry.blue + 1);
        }
    }
}

void setEntry(platform::PaletteEntry entries[256], int index, Rgb colour) {
    // The stored colour can end up slightly off the requested one: grey 0 at entry 10 becomes (1,
    // 1, 1).
    entries[index] = platform::PaletteEntry{colour.red, colour.green, colour.blue, kFlagNoCollapse};
    makeDistinct(entries[index], entries);
}

// Returns false when the property call fails, the handle is smaller than 4 bytes, or locking
// yields null. Whenever the property call hands back a handle, it is disposed.
bool readInterfaceColour(const FilterRecord& record, std::int32_t index, Rgb& colour) {
    HostHandle handle = nullptr;
    intptr_t simple = 0;
    if (record.propertyProcs->getPropertyProc(SDK_SIGNATURE, SDK_PROP_INTERFACE_COLOURS, index, &simple,
                                              &handle) != 0 ||
        handle == nullptr)
        return false;
    const HandleProcs* handles = record.handleProcs;
    bool ok = false;
    if (handles->getSizeProc != nullptr && handles->lockProc != nullptr && handles->getSizeProc(handle) >= 4) {
        const auto* bytes = static_cast<const std::uint8_t*>(handles->lockProc(handle, 0));
        if (bytes != nullptr) {
            // Two 16-bit little-endian words p and q: red p >> 8, green q & 255, blue q >> 8.
            const unsigned p = bytes[0] | bytes[1] << 8;
            const unsigned q = bytes[2] | bytes[3] << 8;
            colour = Rgb{static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(q & 255),
                         static_cast<std::uint8_t>(q >> 8)};
            ok = true;
            if (handles->unlockProc != nullptr) handles->unlockProc(handle);
        }
    }
    handles->disposeProc(handle);
    return ok;
}

}  // namespace

void refreshInterfaceColours(const FilterRecord* record) {
    Rgb read[kInterfaceColourCount];
    // All or nothing: a null record, a missing proc, or the first unreadable index stops the loop
    // and installs the defaults.
    bool complete = record != nullptr && record->propertyProcs != nullptr &&
                    record->propertyProcs->getPropertyProc != nullptr && record->handleProcs != nullptr &&
                    record->handleProcs->disposeProc != nullptr;
    for (std::int32_t k = 0; complete && k < kInterfaceColourCount; ++k)
        complete = readInterfaceColour(*record, k, read[k]);
    std::memcpy(gInterfaceColours, complete ? read : kDefaultInterfaceColours, sizeof gInterfaceColours);
}

std::uint32_t interfaceColour(std::int32_t index) {
    // An out-of-range index yields 0.
    if (index < 0 || index >= kInterfaceColourCount) return 0;
    const Rgb& c = gInterfaceColours[index];
    return platform::rgb(c.red, c.green, c.blue);
}

std::int32_t keyColourIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // The first match wins. Black appears twice in kKeyColours, so it always maps to
    // kInterfaceColourBase + 14.
    for (int k = 0; k < 16; ++k)
        if (kKeyColours[k].red == red && kKeyColours[k].green == green && kKeyColours[k].blue == blue)
            return kInterfaceColourBase + k;
    return kUnknownColourIndex;
}

void buildPaletteEntries(const FilterRecord* record, platform::PaletteEntry entries[256]) {
    // The layout is: 0–9 and 246–255 from the system palette or the fallback tables; 10–137 greys
    // 0, 2, …, 254; 138–153 the sixteen colours; then the interface colours from
    // kInterfaceColourBase.
    std::memset(entries, 0, sizeof(platform::PaletteEntry) * 256);
    if (!surface::systemPalette(entries)) {
        for (int k = 0; k < 10; ++k) {
            entries[k] = platform::PaletteEntry{kStaticLow[k].red, kStaticLow[k].green, kStaticLow[k].blue, 0};
            entries[246 + k] =
                platform::PaletteEntry{kStaticHigh[k].red, kStaticHigh[k].green, kStaticHigh[k].blue, 0};
        }
    }
    // Clears the static entries' flags even when the system palette supplied other flags.
    for (int k = 0; k < 10; ++k) entries[k].flags = entries[246 + k].flags = 0;
    for (int k = 0; k < 128; ++k) {
        const auto grey = static_cast<std::uint8_t>(2 * k);
        setEntry(entries, 10 + k, Rgb{grey, grey, grey});
    }
    for (int k = 0; k < 16; ++k) setEntry(entries, 138 + k, kSixteenColours[k]);
    // Also refreshes gInterfaceColours, which interfaceColour reads from then on.
    refreshInterfaceColours(record);
    for (int k = 0; k < kInterfaceColourCount; ++k) setEntry(entries, kInterfaceColourBase + k, gInterfaceColours[k]);
}

const platform::PaletteEntry* paletteEntries() { return gEntries; }

void paletteStage(std::int32_t stage, const FilterRecord* record) {
    // Stages 1 and 5 rebuild and install the palette, stage 2 passes null to replacePalette, and
    // any other stage does nothing.
    if (stage == 1 || stage == 5) {
        buildPaletteEntries(record, gEntries);
        surface::replacePalette(gEntries);
    } else if (stage == 2) {
        surface::replacePalette(nullptr);
    }
}

}  // namespace smudra
