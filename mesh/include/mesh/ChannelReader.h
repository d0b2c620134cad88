// How a freeze mask reads host channels: the document's selection, and rows of a channel read
// onto the proxy's image rectangle. The mask itself knows no host record.
#pragma once

#include <cstdint>

#include "core/Rect.h"

struct ChannelDesc;
struct FilterRecord;

namespace smudra {

// Columns and rows a read wrote: [left, right) × [top, bottom), proxy pixels.
struct RowSpan {
    std::int32_t top = 0;
    std::int32_t left = 0;
    std::int32_t bottom = 0;
    std::int32_t right = 0;
};

class ChannelReader {
public:
    virtual ~ChannelReader() = default;

    // The document's selection channel; null when there is none.
    virtual const ChannelDesc* selection() const = 0;
    // Prepares reads of `channel` onto `imageRect` (proxy pixels); false when the host offers no
    // way to read channels.
    virtual bool beginRead(const ChannelDesc& channel, const Rect& imageRect) = 0;
    // Reads row `row`, columns [left, right), of the channel begun last into `bytes` (byte k is
    // column left + k; `rowBytes` bytes are there). Answers what the host reports as written.
    virtual RowSpan readRow(std::int32_t row, std::int32_t left, std::int32_t right,
                            std::uint8_t* bytes, std::int32_t rowBytes) = 0;
};

// The reader over a host's filter record: the selection from its document, rows through its
// channel-port read procedure, the filter rectangle scaled onto the image rectangle. A null
// record has no selection and cannot read.
class RecordChannelReader final : public ChannelReader {
public:
    explicit RecordChannelReader(const FilterRecord* record = nullptr) : record_(record) {}

    const ChannelDesc* selection() const override;
    bool beginRead(const ChannelDesc& channel, const Rect& imageRect) override;
    RowSpan readRow(std::int32_t row, std::int32_t left, std::int32_t right, std::uint8_t* bytes,
                    std::int32_t rowBytes) override;

private:
    const FilterRecord* record_;
    const ChannelDesc* channel_ = nullptr;
    Rect sourceRect_;       // top-left, size: the filter rectangle, shifted by the composite
    Rect destinationRect_;  // the image rectangle
};

}  // namespace smudra
