// Document planes and the commit of the plug-in's pending writes.
#include "editor/Document.h"

namespace smudra::editor {

// Channels are held through unique_ptr, so the returned reference stays valid when later additions
// reallocate the vector.
Channel& Document::addChannel(ChannelRole role, int16_t type, std::string name,
                              std::vector<uint8_t> pixels) {
    auto channel = std::make_unique<Channel>();
    channel->role = role;
    channel->channelType = type;
    channel->name = std::move(name);
    channel->pixels = std::move(pixels);
    channels.push_back(std::move(channel));
    return *channels.back();
}

// The returned pointers do not own their channels and follow insertion order.
std::vector<Channel*> Document::channelsWithRole(ChannelRole role) const {
    std::vector<Channel*> found;
    for (const auto& channel : channels)
        if (channel->role == role) found.push_back(channel.get());
    return found;
}

const Channel* Document::selection() const {
    for (const auto& channel : channels)
        if (channel->role == ChannelRole::Selection) return channel.get();
    return nullptr;
}

bool Document::hasPendingWrites() const {
    for (const auto& channel : channels)
        if (!channel->pending.empty()) return true;
    return false;
}

void Document::commitPendingWrites() {
    // When storeAppliesSelection is set, mask stays null. Otherwise the selection is passed to
    // commitInto only for channels with the same pixel count, and the rest get nullptr.
    const Channel* mask = storeAppliesSelection ? nullptr : selection();
    for (auto& channel : channels) {
        if (channel->pending.empty()) continue;
        const bool blend = mask != nullptr && mask->pixels.size() == channel->pixels.size();
        channel->pending.commitInto(channel->pixels, blend ? mask->pixels.data() : nullptr);
    }
}

void Document::discardPendingWrites() {
    for (auto& channel : channels) channel->pending.clear();
}

// lockedTransparency matters only when a transparency channel exists, and in each pair the second
// value marks a selection.
int16_t Document::filterCase() const {
    const bool hasSelection = selection() != nullptr;
    if (channelsWithRole(ChannelRole::Transparency).empty()) return hasSelection ? 2 : 1;
    if (lockedTransparency) return hasSelection ? 7 : 6;
    return hasSelection ? 5 : 4;
}

}  // namespace smudra::editor
