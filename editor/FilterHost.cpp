// Record filling and the callback bodies of the host.
#include "editor/FilterHost.h"

#include <cassert>
#include <cstring>

namespace smudra::editor {

namespace {

// The one host that the C trampolines forward to. activate sets it; deactivate or that host's
// destructor clears it.
FilterHost* gActiveHost = nullptr;

// Version written into every procedure table and descriptor this host builds. It is also the only
// version acquireSuite and releaseSuite accept.
constexpr int32_t kVersionOne = 1;

}  // namespace

// C-callable trampolines: the protocol's procedures carry no context, so each one forwards to
// the active host and answers "bad parameters" (or nothing) when none is active.
struct HostProcedures {
    static FilterHost* host() { return gActiveHost; }

    static HostResult allocate(int32_t size, BufferId* outId) {
        return host() ? host()->allocateBuffer(size, outId) : HostResult(kResultBadParameters);
    }
    // The flag byte passed with lock is ignored.
    static void* lock(BufferId id, uint8_t) { return host() ? host()->lockBuffer(id) : nullptr; }
    static void unlock(BufferId id) {
        if (host()) host()->unlockBuffer(id);
    }
    static void free(BufferId id) {
        if (host()) host()->freeBuffer(id);
    }
    static int32_t space() { return host() ? host()->bufferSpace() : 0; }

    static HostHandle newHandle(int32_t size) { return host() ? host()->newHandle(size) : nullptr; }
    static void disposeHandle(HostHandle handle) {
        if (host()) host()->disposeHandle(handle);
    }
    static int32_t handleSize(HostHandle handle) { return host() ? host()->handleSize(handle) : 0; }
    static HostResult setHandleSize(HostHandle handle, int32_t size) {
        return host() ? host()->setHandleSize(handle, size) : HostResult(kResultBadParameters);
    }
    static void* lockHandle(HostHandle handle, uint8_t) {
        return host() ? host()->lockHandle(handle) : nullptr;
    }
    // Unlocking a handle does nothing. The address from lockHandle stays in use until the handle
    // is resized or disposed.
    static void unlockHandle(HostHandle) {}

    static HostResult getProperty(FourCC signature, FourCC key, int32_t index, intptr_t* simple,
                                  HostHandle* complex) {
        return host() ? host()->getProperty(signature, key, index, simple, complex)
                      : HostResult(kResultBadParameters);
    }

    static DescriptorToken openDescriptor() { return host() ? host()->openDescriptor() : 0; }
    static HostResult closeDescriptor(DescriptorToken token, DescriptorHandle* out) {
        return host() ? host()->closeDescriptor(token, out) : HostResult(kResultBadParameters);
    }
    static HostResult putInteger(DescriptorToken token, FourCC key, int32_t value) {
        return host() ? host()->putInteger(token, key, value) : HostResult(kResultBadParameters);
    }

    static HostResult readPixels(ChannelReadPort port, const ChannelScaling* scaling,
                                 const Rect32* writeRect, const PixelMemoryDesc* destination,
                                 Rect32* wroteRect) {
        // The reported rectangle is zeroed first, so an early refusal leaves the caller with an
        // empty result.
        if (wroteRect != nullptr) *wroteRect = Rect32{0, 0, 0, 0};
        // The set lookup comes before port->forWriting, so an unknown pointer is never
        // dereferenced. Only read ports are accepted here.
        if (!host() || !host()->knownPort(port) || port->forWriting || scaling == nullptr ||
            writeRect == nullptr || destination == nullptr)
            return kResultBadParameters;
        // The optional read observer sees the source and destination rectangles before the copy is
        // made.
        if (host()->settings_.channelRead)
            host()->settings_.channelRead(scaling->sourceRect, scaling->destinationRect);
        return readChannel(*port, *scaling, *writeRect, *destination, wroteRect);
    }
    static HostResult writePixels(ChannelWritePort port, const Rect32* writeRect,
                                  const PixelMemoryDesc* source) {
        if (!host() || !host()->knownPort(port) || !port->forWriting || writeRect == nullptr ||
            source == nullptr)
            return kResultBadParameters;
        return writeChannel(*port, *writeRect, *source);
    }
    // Answers the first read port over the same channel as the given write port, so a filter can
    // read back the channel it writes. Anything other than a known write port is refused.
    static HostResult readPortForWritePort(ChannelReadPort* outReadPort, ChannelWritePort port) {
        if (outReadPort == nullptr) return kResultBadParameters;
        *outReadPort = nullptr;
        if (!host() || !host()->knownPort(port) || !port->forWriting) return kResultBadParameters;
        for (const auto& candidate : host()->ports_) {
            if (!candidate->forWriting && candidate->channel == port->channel) {
                *outReadPort = candidate.get();
                return kResultNoError;
            }
        }
        return kResultBadParameters;
    }

    // Non-zero tells the filter to stop; the answer comes from settings_.abortRequested.
    static uint8_t abort() { return host() && host()->settings_.abortRequested() ? 1 : 0; }
    // Progress is passed on only when total is positive and done is not negative. done is clamped
    // to total, so (150, 100) is reported as (100, 100).
    static void progress(int32_t done, int32_t total) {
        if (host() && host()->settings_.progress && total > 0 && done >= 0)
            host()->settings_.progress(done < total ? done : total, total);
    }
    static void advanceState() {}

    static SuiteResult acquireSuite(const char* name, int32_t version, const void** suite) {
        return host() ? host()->acquireSuite(name, version, suite) : SuiteResult(kResultSuiteMissing);
    }
    static SuiteResult releaseSuite(const char* name, int32_t version) {
        return host() ? host()->releaseSuite(name, version) : SuiteResult(kResultSuiteMissing);
    }

    // Mouse-tracking suite.
    static void beginSampling() {}
    static void endSampling() {}
    static uint8_t penAvailable() { return host() && host()->settings_.penSuite ? 1 : 0; }
    static SuiteResult readState(PenState* state) {
        if (state == nullptr || !host()) return kResultBadParameters;
        std::memset(state, 0, sizeof *state);
        const int16_t pressure = host()->settings_.penPressure();
        // A pressure outside 0..255 is reported as -1: 300 becomes -1 and 128 stays 128. Every
        // other field stays zero from the memset.
        state->penPressure = pressure >= 0 && pressure <= 255 ? pressure : int16_t(-1);
        return 0;
    }

    // Colour-space suite.
    static SuiteResult convertToDisplay(int32_t space, const uint8_t* source, uint8_t* destination,
                                        int32_t count) {
        return host() ? host()->colors_.convert(space, source, destination, count)
                      : HostResult(kResultBadParameters);
    }

    // The suite tables are static, so the pointers acquireSuite hands out do not depend on any one
    // host. Their functions still reach the active host through host().
    static constexpr MouseTrackingSuite kMouseSuite{beginSampling, endSampling, penAvailable,
                                                    readState};
    static constexpr ColorSpaceSuite kColorSuite{convertToDisplay};
};

// Every procedure table and descriptor that record_ points to is a member of this object. The host
// must therefore stay at one address while a plug-in can hold those pointers.
FilterHost::FilterHost(Document& document, HostSettings settings)
    : document_(document), settings_(std::move(settings)), colors_(document.iccProfile) {
    platformData_.hostWindow = settings_.hostWindow;

    // The leading 1 in each table is its version.
    bufferProcs_ = BufferProcs{1, HostProcedures::allocate, HostProcedures::lock,
                               HostProcedures::unlock, HostProcedures::free, HostProcedures::space};
    handleProcs_ = HandleProcs{1,
                               HostProcedures::newHandle,
                               HostProcedures::disposeHandle,
                               HostProcedures::handleSize,
                               HostProcedures::setHandleSize,
                               HostProcedures::lockHandle,
                               HostProcedures::unlockHandle};
    propertyProcs_ = PropertyProcs{1, HostProcedures::getProperty};
    portProcs_ = ChannelPortProcs{1, HostProcedures::readPixels, HostProcedures::writePixels,
                                  HostProcedures::readPortForWritePort};
    writeDescriptorProcs_ = WriteDescriptorProcs{1, HostProcedures::openDescriptor,
                                                 HostProcedures::closeDescriptor,
                                                 HostProcedures::putInteger};
    descriptorParams_ = DescriptorParams{1, 0, 0, nullptr, &writeDescriptorProcs_};
    basicSuite_ = BasicSuite{HostProcedures::acquireSuite, HostProcedures::releaseSuite};

    // Builds the channel lists and port records that record_.documentInfo will point to.
    buildDocumentDescription();

    const Rect32& filter = document_.filterRect;
    record_.serialNumber = 0;
    record_.abortProc = HostProcedures::abort;
    record_.progressProc = HostProcedures::progress;
    record_.parameters = nullptr;
    // Each edge of the 32-bit filter rectangle is cast to 16 bits for the record's rectangle, in
    // top, left, bottom, right order.
    record_.filterRect = Rect16{static_cast<int16_t>(filter.top), static_cast<int16_t>(filter.left),
                                static_cast<int16_t>(filter.bottom),
                                static_cast<int16_t>(filter.right)};
    record_.bufferSpace = 0;
    record_.imageMode = static_cast<int16_t>(document_.imageMode);
    record_.filterCase = document_.filterCase();
    record_.platformData = &platformData_;
    record_.bufferProcs = &bufferProcs_;
    record_.handleProcs = &handleProcs_;
    record_.propertyProcs = &propertyProcs_;
    record_.displayPixels = settings_.displayPixels;
    record_.advanceState = HostProcedures::advanceState;
    record_.descriptorParameters = &descriptorParams_;
    record_.channelPortProcs = &portProcs_;
    record_.documentInfo = &documentDesc_;
    record_.basicSuite = &basicSuite_;

    // The about record shares the platform data and the basic suite with the main record.
    aboutRecord_.platformData = &platformData_;
    aboutRecord_.basicSuite = &basicSuite_;
}

// Clears the global only when it still points here, so trampolines called after destruction find
// no host.
FilterHost::~FilterHost() {
    if (gActiveHost == this) gActiveHost = nullptr;
}

void FilterHost::activate() {
    // Activating the same host twice is allowed. Activating while a different host is active trips
    // the assert.
    assert(gActiveHost == nullptr || gActiveHost == this);
    gActiveHost = this;
}

void FilterHost::deactivate() {
    if (gActiveHost == this) gActiveHost = nullptr;
}

FilterHost* FilterHost::active() { return gActiveHost; }

// Builds a singly linked list of descriptors for one role, in the document's channel order. Each
// channel gets a read port, and a write port when it may be written. The host owns the ports and
// descriptors in ports_ and descriptors_, and portSet_ records every port for knownPort. Returns
// null when no channel has the role.
ChannelDesc* FilterHost::buildList(ChannelRole role) {
    ChannelDesc* head = nullptr;
    ChannelDesc* tail = nullptr;
    // With locked transparency, transparency channels get no write port and are never marked as
    // targets, so the filter can read them but not change them.
    const bool lockedTransparency = role == ChannelRole::Transparency && document_.lockedTransparency;
    for (Channel* channel : document_.channelsWithRole(role)) {
        auto readPort = std::make_unique<ChannelPortRec>(
            ChannelPortRec{channel, document_.width, document_.height, false});
        std::unique_ptr<ChannelPortRec> writePort;
        if (channel->writable && !lockedTransparency) {
            writePort = std::make_unique<ChannelPortRec>(
                ChannelPortRec{channel, document_.width, document_.height, true});
        }
        auto descriptor = std::make_unique<ChannelDesc>();
        descriptor->version = kVersionOne;
        descriptor->next = nullptr;
        descriptor->port = readPort.get();
        // Bounds cover the whole document, in top, left, bottom, right order: height before width.
        descriptor->bounds = Rect32{0, 0, document_.height, document_.width};
        descriptor->depth = 8;
        descriptor->target = channel->targeted && !lockedTransparency ? 1 : 0;
        descriptor->shown = 1;
        descriptor->channelType = channel->channelType;
        // The name points into the channel's own string, so it depends on that string staying
        // unchanged.
        descriptor->name = channel->name.c_str();
        descriptor->writePort = writePort.get();
        portSet_.insert(readPort.get());
        ports_.push_back(std::move(readPort));
        if (writePort) {
            portSet_.insert(writePort.get());
            ports_.push_back(std::move(writePort));
        }
        if (tail != nullptr) tail->next = descriptor.get();
        else head = descriptor.get();
        tail = descriptor.get();
        descriptors_.push_back(std::move(descriptor));
    }
    return head;
}

void FilterHost::buildDocumentDescription() {
    documentDesc_.version = kVersionOne;
    documentDesc_.imageMode = document_.imageMode;
    documentDesc_.depth = 8;
    documentDesc_.bounds = Rect32{0, 0, document_.height, document_.width};
    documentDesc_.targetCompositeChannels = buildList(ChannelRole::Composite);
    documentDesc_.targetTransparency = buildList(ChannelRole::Transparency);
    documentDesc_.targetLayerMask = buildList(ChannelRole::LayerMask);
    documentDesc_.alphaChannels = buildList(ChannelRole::Alpha);
    documentDesc_.selection = buildList(ChannelRole::Selection);
}

// Matches by address, so only pointers that buildList created on this host pass.
bool FilterHost::knownPort(const ChannelPortRec* port) const {
    return port != nullptr && portSet_.count(port) != 0;
}

// ---- Buffers and handles ---------------------------------------------------------------------

HostResult FilterHost::allocateBuffer(int32_t size, BufferId* outId) {
    if (outId == nullptr) return kResultBadParameters;
    *outId = 0;
    if (size < 0) return kResultBadParameters;
    // Buffers and handles share one count against kMaxHostMemory. For example, with the limit
    // minus 10 bytes already held, a request for 11 fails with out of memory.
    if (heldBytes_ + size > kMaxHostMemory) return kResultOutOfMemory;
    try {
        const BufferId id = nextBufferId_++;
        buffers_[id].resize(static_cast<size_t>(size));
        // heldBytes_ is raised only after the resize succeeds, so a bad_alloc leaves the count as
        // it was.
        heldBytes_ += size;
        *outId = id;
        return kResultNoError;
    } catch (const std::bad_alloc&) {
        return kResultOutOfMemory;
    }
}

void* FilterHost::lockBuffer(BufferId id) {
    auto found = buffers_.find(id);
    if (found == buffers_.end()) return nullptr;
    // A zero-sized buffer still answers a distinct, non-null address.
    if (found->second.empty()) found->second.reserve(1);
    return found->second.data();
}

// Unlocking a buffer does nothing; the address from lockBuffer stays in use until freeBuffer.
void FilterHost::unlockBuffer(BufferId) {}

void FilterHost::freeBuffer(BufferId id) {
    auto found = buffers_.find(id);
    if (found == buffers_.end()) return;
    // Subtracts the size that was counted at allocation, so the shared count drops back by exactly
    // that amount.
    heldBytes_ -= static_cast<int64_t>(found->second.size());
    buffers_.erase(found);
}

// Clamped because the protocol reports space as a 32-bit value.
int32_t FilterHost::bufferSpace() const {
    const int64_t left = kMaxHostMemory - heldBytes_;
    return left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left);
}

// Each handle is keyed by its own record's address, so the pointer the filter gets back is also
// the map key. Unknown pointers fail the lookup in the other handle methods.
HostHandle FilterHost::newHandle(int32_t size) {
    if (size < 0 || heldBytes_ + size > kMaxHostMemory) return nullptr;
    try {
        auto handle = std::make_unique<HostHandleRec>();
        handle->bytes.resize(static_cast<size_t>(size));
        heldBytes_ += size;
        HostHandleRec* key = handle.get();
        handles_[key] = std::move(handle);
        return key;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void FilterHost::disposeHandle(HostHandle handle) {
    auto found = handles_.find(handle);
    if (found == handles_.end()) return;
    heldBytes_ -= static_cast<int64_t>(found->second->bytes.size());
    handles_.erase(found);
}

// An unknown handle reports size 0.
int32_t FilterHost::handleSize(HostHandle handle) {
    auto found = handles_.find(handle);
    return found == handles_.end() ? 0 : static_cast<int32_t>(found->second->bytes.size());
}

HostResult FilterHost::setHandleSize(HostHandle handle, int32_t size) {
    auto found = handles_.find(handle);
    if (found == handles_.end() || size < 0) return kResultBadParameters;
    // growth can be negative. Shrinking from 100 to 40 gives -60, which always passes the limit
    // check and lowers heldBytes_.
    const int64_t growth = int64_t(size) - int64_t(found->second->bytes.size());
    if (heldBytes_ + growth > kMaxHostMemory) return kResultOutOfMemory;
    try {
        found->second->bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return kResultOutOfMemory;
    }
    heldBytes_ += growth;
    return kResultNoError;
}

void* FilterHost::lockHandle(HostHandle handle) {
    auto found = handles_.find(handle);
    if (found == handles_.end()) return nullptr;
    // As with buffers, an empty handle is given capacity, so data() still returns an address.
    if (found->second->bytes.empty()) found->second->bytes.reserve(1);
    return found->second->bytes.data();
}

// ---- Properties ------------------------------------------------------------------------------

HostResult FilterHost::getProperty(FourCC signature, FourCC key, int32_t index,
                                   intptr_t* simpleValue, HostHandle* complexValue) {
    // The complex output is cleared first, so any refusal leaves it null.
    if (complexValue != nullptr) *complexValue = nullptr;
    if (signature != SDK_SIGNATURE) return kResultBadParameters;
    // Three simple properties are answered from settings_: the cursor kind as stored, and tool
    // tips and keep-mesh as 0 or 1.
    if (key == SDK_PROP_PAINT_CURSOR_KIND || key == SDK_PROP_TOOL_TIPS || key == SDK_PROP_KEEP_MESH) {
        if (simpleValue == nullptr) return kResultBadParameters;
        *simpleValue = key == SDK_PROP_PAINT_CURSOR_KIND ? settings_.paintCursorKind
                       : key == SDK_PROP_TOOL_TIPS       ? (settings_.toolTips ? 1 : 0)
                                                         : (settings_.keepMesh ? 1 : 0);
        return kResultNoError;
    }
    if (key == SDK_PROP_INTERFACE_COLOURS) {
        // One colour per index in a new handle: a zero byte, then red, green and blue, so the
        // filter's two little-endian words p, q give red p >> 8, green q & 255, blue q >> 8.
        uint8_t rgb[3];
        if (complexValue == nullptr || !settings_.interfaceColour ||
            !settings_.interfaceColour(index, rgb))
            return kResultBadParameters;
        // These 4 bytes count against the host limit. The handle stays in handles_ until it is
        // disposed through the handle procedures.
        HostHandle handle = newHandle(4);
        if (handle == nullptr) return kResultOutOfMemory;
        uint8_t* bytes = static_cast<uint8_t*>(lockHandle(handle));
        bytes[0] = 0;
        bytes[1] = rgb[0];
        bytes[2] = rgb[1];
        bytes[3] = rgb[2];
        *complexValue = handle;
        return kResultNoError;
    }
    // Any other key under the right signature is refused.
    return kResultBadParameters;
}

// ---- Scripting descriptors ---------------------------------------------------------------------

DescriptorToken FilterHost::openDescriptor() {
    // Tokens come from an increasing counter; subscripting creates an empty key list for the new
    // token.
    const DescriptorToken token = nextToken_++;
    openDescriptors_[token];
    return token;
}

HostResult FilterHost::putInteger(DescriptorToken token, FourCC key, int32_t value) {
    auto found = openDescriptors_.find(token);
    if (found == openDescriptors_.end()) return kResultBadParameters;
    // Each descriptor holds at most kMaxDescriptorKeys pairs; further puts fail with out of
    // memory.
    if (static_cast<int32_t>(found->second.size()) >= kMaxDescriptorKeys) return kResultOutOfMemory;
    found->second.emplace_back(key, value);
    return kResultNoError;
}

// Packs the pairs into a new handle, then moves them into lastDescriptor_ and sets
// descriptorClosed_; the token is no longer usable afterwards. Two keys give a 16-byte handle,
// with the keys at offsets 0 and 8 and the values at 4 and 12.
HostResult FilterHost::closeDescriptor(DescriptorToken token, DescriptorHandle* outDescriptor) {
    auto found = openDescriptors_.find(token);
    if (found == openDescriptors_.end() || outDescriptor == nullptr) return kResultBadParameters;
    // The handle holds the keys as (key, value) pairs of 32-bit integers.
    const size_t keys = found->second.size();
    HostHandle handle = newHandle(static_cast<int32_t>(keys * 8));
    if (handle == nullptr) return kResultOutOfMemory;
    auto* bytes = static_cast<uint8_t*>(lockHandle(handle));
    for (size_t i = 0; i < keys; ++i) {
        // memcpy keeps the host's byte order for both key and value.
        std::memcpy(bytes + i * 8, &found->second[i].first, 4);
        std::memcpy(bytes + i * 8 + 4, &found->second[i].second, 4);
    }
    // Only the most recently closed descriptor is kept; closing another one replaces it.
    lastDescriptor_ = std::move(found->second);
    openDescriptors_.erase(found);
    descriptorClosed_ = true;
    *outDescriptor = handle;
    return kResultNoError;
}

// ---- Suites ----------------------------------------------------------------------------------

SuiteResult FilterHost::acquireSuite(const char* name, int32_t version, const void** suite) {
    if (suite != nullptr) *suite = nullptr;
    if (name == nullptr || suite == nullptr || version != kVersionOne) return kResultSuiteMissing;
    // The mouse-tracking suite is offered only when settings_.penSuite is set; the colour-space
    // suite is always offered.
    if (std::strcmp(name, SDK_MOUSE_TRACKING_SUITE) == 0 && settings_.penSuite) {
        *suite = &HostProcedures::kMouseSuite;
    } else if (std::strcmp(name, SDK_COLOR_SPACE_SUITE) == 0) {
        *suite = &HostProcedures::kColorSuite;
    } else {
        return kResultSuiteMissing;
    }
    // Each successful acquire adds one hold under its name and releaseSuite removes one, so
    // acquires that were never released leave heldSuiteCount above zero.
    ++suiteHolds_[name];
    return 0;
}

SuiteResult FilterHost::releaseSuite(const char* name, int32_t version) {
    if (name == nullptr || version != kVersionOne) return kResultSuiteMissing;
    auto found = suiteHolds_.find(name);
    // A release with no hold left is refused, so a count never goes below zero.
    if (found == suiteHolds_.end() || found->second == 0) return kResultSuiteMissing;
    --found->second;
    return 0;
}

// Sums the holds that are still open across all suite names.
int32_t FilterHost::heldSuiteCount() const {
    int32_t held = 0;
    for (const auto& [name, count] : suiteHolds_) held += count;
    return held;
}

}  // namespace smudra::editor
