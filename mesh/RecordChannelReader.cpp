// Channel reads over the host's filter record.
#include <algorithm>

#include "mesh/ChannelReader.h"
#include "sdk/FilterRecord.h"

namespace smudra {

// Answers null when the record or its document info is absent; otherwise the document's selection
// pointer as the host holds it, which may itself be null.
const ChannelDesc* RecordChannelReader::selection() const {
    if (record_ == nullptr || record_->documentInfo == nullptr) return nullptr;
    return record_->documentInfo->selection;
}

// On false nothing is stored, so the channel and rectangles of the previous call stay in place.
bool RecordChannelReader::beginRead(const ChannelDesc& channel, const Rect& imageRect) {
    if (record_ == nullptr || record_->basicSuite == nullptr || record_->channelPortProcs == nullptr ||
        record_->channelPortProcs->readPixelsProc == nullptr)
        return false;
    channel_ = &channel;
    // The host reads the filter rectangle, shifted where the document's first composite
    // channel starts above or left of the origin, onto the image rectangle: no scaling.
    std::int32_t offsetX = 0;
    std::int32_t offsetY = 0;
    if (record_->documentInfo != nullptr && record_->documentInfo->targetCompositeChannels != nullptr) {
        const Rect32& composite = record_->documentInfo->targetCompositeChannels->bounds;
        // Only negative origins shift the source. For example, composite left −10 gives offsetX
        // −10, and left 5 gives 0.
        offsetX = std::min(composite.left, 0);
        offsetY = std::min(composite.top, 0);
    }
    const Rect16& filter = record_->filterRect;
    // Rect takes x, y, width, height. Filter (left 2, top 3, right 12, bottom 8) with offset (−10,
    // 0) becomes {−8, 3, 10, 5}.
    sourceRect_ = Rect{filter.left + offsetX, filter.top + offsetY, filter.right - filter.left,
                       filter.bottom - filter.top};
    destinationRect_ = imageRect;
    return true;
}

RowSpan RecordChannelReader::readRow(std::int32_t row, std::int32_t left, std::int32_t right,
                                     std::uint8_t* bytes, std::int32_t rowBytes) {
    ChannelScaling scaling{};
    // Rect32 takes top, left, bottom, right, so x/y and width/height are reordered here.
    scaling.sourceRect = Rect32{sourceRect_.y, sourceRect_.x, sourceRect_.bottom(), sourceRect_.right()};
    scaling.destinationRect = Rect32{destinationRect_.y, destinationRect_.x, destinationRect_.bottom(),
                                     destinationRect_.right()};
    // One byte per pixel: the row stride is rowBytes·8 bits and each column is 8 bits deep.
    PixelMemoryDesc memory{bytes, rowBytes * 8, 8, 0, 8};
    const Rect32 readRect{row, left, row + 1, right};
    // Starts empty, so a host that reports nothing gives an empty span.
    Rect32 wrote{0, 0, 0, 0};
    record_->channelPortProcs->readPixelsProc(channel_->port, &scaling, &readRect, &memory, &wrote);
    return RowSpan{wrote.top, wrote.left, wrote.bottom, wrote.right};
}

}  // namespace smudra
