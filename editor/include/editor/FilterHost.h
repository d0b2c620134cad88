// The host side of one filter invocation: fills the FilterRecord for a document (geometry,
// channel lists and ports, buffer/handle/property/descriptor procedures, abort, progress,
// display pixels, the basic suite with the mouse-tracking and colour-space suites) and answers
// every callback. The protocol's procedures carry no context, so one host is active at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "editor/ChannelPorts.h"
#include "editor/ColorConverter.h"
#include "editor/Document.h"
#include "sdk/FilterRecord.h"

struct HostHandleRec {
    std::vector<uint8_t> bytes;
};

namespace smudra::editor {

struct HostSettings {
    int32_t paintCursorKind = kPaintCursorBrushSize;  // answered for the paint-cursor property
    bool toolTips = true;
    bool keepMesh = false;  // answered for the keep-mesh property: the editor takes the mesh
    bool penSuite = true;  // false: the mouse-tracking suite is absent (--no-pen)
    intptr_t hostWindow = 0;
    // Current pen pressure 0–255, or −1 when the input source has none.
    std::function<int16_t()> penPressure = [] { return int16_t(-1); };
    // True once the user asked to stop (Escape, Ctrl+C).
    std::function<bool()> abortRequested = [] { return false; };
    // Progress of a long operation; null shows nothing.
    std::function<void(int32_t done, int32_t total)> progress;
    // Interface colour `index` (0–13) as red, green, blue; false when the index is unknown.
    std::function<bool(int32_t index, uint8_t rgb[3])> interfaceColour;
    // Told of every scaled channel read the plug-in asks for (source and destination of its
    // scaling); null tells no one.
    std::function<void(const Rect32& source, const Rect32& destination)> channelRead;
    // Draws a pixel map into a platform drawing context; null answers "service missing".
    DisplayPixelsProc displayPixels = nullptr;
};

// Limits on what a plug-in may ask the host to hold; generous for any image here, and they stop
// a runaway request from exhausting the machine.
inline constexpr int64_t kMaxHostMemory = int64_t(1) << 30;
inline constexpr int32_t kMaxDescriptorKeys = 4096;

class FilterHost {
public:
    FilterHost(Document& document, HostSettings settings);
    ~FilterHost();
    FilterHost(const FilterHost&) = delete;
    FilterHost& operator=(const FilterHost&) = delete;

    FilterRecord* record() { return &record_; }
    // The about selector's record (platform data and basic suite only).
    AboutRecord* aboutRecord() { return &aboutRecord_; }
    Document& document() { return document_; }

    // Makes this host the one the procedures answer for; only one may be active.
    void activate();
    void deactivate();
    static FilterHost* active();

    // What the plug-in left behind, for checks and messages.
    int32_t liveHandleCount() const { return static_cast<int32_t>(handles_.size()); }
    int32_t liveBufferCount() const { return static_cast<int32_t>(buffers_.size()); }
    int32_t heldSuiteCount() const;
    const std::vector<std::pair<FourCC, int32_t>>& lastDescriptor() const { return lastDescriptor_; }
    bool descriptorWritten() const { return descriptorClosed_; }

private:
    void buildDocumentDescription();
    ChannelDesc* buildList(ChannelRole role);

    // Procedure bodies (the static trampolines in the .cpp call these on the active host).
    friend struct HostProcedures;
    HostResult allocateBuffer(int32_t size, BufferId* outId);
    void* lockBuffer(BufferId id);
    void unlockBuffer(BufferId id);
    void freeBuffer(BufferId id);
    int32_t bufferSpace() const;
    HostHandle newHandle(int32_t size);
    void disposeHandle(HostHandle handle);
    int32_t handleSize(HostHandle handle);
    HostResult setHandleSize(HostHandle handle, int32_t size);
    void* lockHandle(HostHandle handle);
    HostResult getProperty(FourCC signature, FourCC key, int32_t index, intptr_t* simpleValue,
                           HostHandle* complexValue);
    DescriptorToken openDescriptor();
    HostResult closeDescriptor(DescriptorToken token, DescriptorHandle* outDescriptor);
    HostResult putInteger(DescriptorToken token, FourCC key, int32_t value);
    SuiteResult acquireSuite(const char* name, int32_t version, const void** suite);
    SuiteResult releaseSuite(const char* name, int32_t version);
    bool knownPort(const ChannelPortRec* port) const;

    Document& document_;
    HostSettings settings_;
    ColorConverter colors_;

    FilterRecord record_{};
    AboutRecord aboutRecord_{};
    PlatformData platformData_{};
    BufferProcs bufferProcs_{};
    HandleProcs handleProcs_{};
    PropertyProcs propertyProcs_{};
    ChannelPortProcs portProcs_{};
    WriteDescriptorProcs writeDescriptorProcs_{};
    DescriptorParams descriptorParams_{};
    BasicSuite basicSuite_{};
    DocumentDesc documentDesc_{};
    std::vector<std::unique_ptr<ChannelDesc>> descriptors_;
    std::vector<std::unique_ptr<ChannelPortRec>> ports_;
    std::set<const ChannelPortRec*> portSet_;

    std::map<BufferId, std::vector<uint8_t>> buffers_;
    BufferId nextBufferId_ = 1;
    int64_t heldBytes_ = 0;
    std::map<HostHandleRec*, std::unique_ptr<HostHandleRec>> handles_;
    std::map<DescriptorToken, std::vector<std::pair<FourCC, int32_t>>> openDescriptors_;
    DescriptorToken nextToken_ = 1;
    std::vector<std::pair<FourCC, int32_t>> lastDescriptor_;
    bool descriptorClosed_ = false;
    std::map<std::string, int32_t> suiteHolds_;
};

}  // namespace smudra::editor
