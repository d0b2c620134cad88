// A small session for the journal tests: a 20 × 16 proxy (6 × 5 nodes) starting displaced and
// partly frozen, strokes that change nodes or mask, and the moves back and forward, each kept
// in a live history, optionally appended to a writer, and each state remembered.
#pragma once

#include <cstring>
#include <vector>

#include "host/Journal.h"
#include "host/JournalWriter.h"

namespace smudra::journaltest {

constexpr std::int32_t kGridWidth = 6, kGridHeight = 5, kMaskWidth = 20, kMaskHeight = 16;

struct State {
    std::vector<float> nodes = std::vector<float>(2 * kGridWidth * kGridHeight, 0.0f);
    std::vector<std::uint8_t> mask = std::vector<std::uint8_t>(kMaskWidth * kMaskHeight, 255);
    MaskFlags flags;

    GridView grid() { return GridView{nodes.data(), kGridWidth, kGridHeight}; }
    MaskState maskView() { return MaskState{mask.data(), kMaskWidth, kMaskHeight, &flags}; }
    bool sameAs(const std::vector<float>& otherNodes, const std::vector<std::uint8_t>& otherMask,
                const MaskFlags& otherFlags) const {
        return otherNodes.size() == nodes.size() &&
               std::memcmp(nodes.data(), otherNodes.data(), nodes.size() * sizeof(float)) == 0 &&
               mask == otherMask && flags == otherFlags;
    }
    bool sameAs(const JournalRestore& restore) const { return sameAs(restore.nodes, restore.mask, restore.flags); }
    bool sameAs(const State& other) const { return sameAs(other.nodes, other.mask, other.flags); }
};

inline JournalKey sessionKey() {
    JournalKey key;
    for (std::size_t k = 0; k < key.contents.size(); ++k) key.contents[k] = static_cast<std::uint8_t>(7 * k + 1);
    key.filterRect = Rect{10, 20, 640, 480};
    key.gridWidth = kGridWidth;
    key.gridHeight = kGridHeight;
    key.maskWidth = kMaskWidth;
    key.maskHeight = kMaskHeight;
    return key;
}

// Drives a live session and keeps, record by record, the journal's bytes and the state after.
class Session {
public:
    explicit Session(JournalWriter* writer = nullptr) : writer_(writer) {
        // A start that is not rest: the base record, not zeros, must give it back.
        for (std::size_t k = 0; k < current.nodes.size(); ++k) current.nodes[k] = 0.125f * static_cast<float>(k % 9);
        std::memset(&current.mask[3 * kMaskWidth], 0, kMaskWidth);
        current.flags = MaskFlags{0, 0, 1, 0};
        record(encodeJournalHeader(sessionKey()));
        record(encodeJournalBase(current.grid(), current.maskView()));
    }

    // Stroke n: nodes in a 2 × 2 block that moves with n; every third stroke also a mask band.
    void stroke(int n) {
        const State before = current;
        const std::int32_t x = n % (kGridWidth - 1), y = (n / 3) % (kGridHeight - 1);
        for (std::int32_t j = y; j < y + 2; ++j)
            for (std::int32_t i = x; i < x + 2; ++i) {
                current.nodes[2 * (j * kGridWidth + i)] += 0.5f * static_cast<float>(n + 1);
                current.nodes[2 * (j * kGridWidth + i) + 1] -= 0.25f * static_cast<float>(i + n);
            }
        if (n % 3 == 2) {
            std::memset(&current.mask[(n % kMaskHeight) * kMaskWidth], 20 * (n % 12), kMaskWidth);
            current.flags.modified = 1;
            current.flags.sameAsBase = 0;
        }
        State beforeCopy = before;
        Step step = Step::capture(beforeCopy.grid(), current.grid(), Rect{0, 0, kGridWidth, kGridHeight},
                                  beforeCopy.maskView(), current.maskView());
        if (writer_ != nullptr) writer_->appendStep(step);
        record(encodeJournalStep(step));
        live.push(std::move(step));
    }
    bool back() {
        if (live.back(current.grid(), current.maskView()) == nullptr) return false;
        if (writer_ != nullptr) writer_->appendBack();
        record(encodeJournalRecord(JournalRecord::Back, {}));
        return true;
    }
    bool forward() {
        if (live.forward(current.grid(), current.maskView()) == nullptr) return false;
        if (writer_ != nullptr) writer_->appendForward();
        record(encodeJournalRecord(JournalRecord::Forward, {}));
        return true;
    }

    // The usual script: five strokes, two back, one forward, a stroke that drops the step
    // ahead, then two more.
    void play() {
        for (int n = 0; n < 5; ++n) stroke(n);
        back();
        back();
        forward();
        stroke(5);
        stroke(6);
        stroke(7);
    }

    State current;
    History live;
    std::vector<std::uint8_t> bytes;         // the journal as written so far
    std::vector<std::size_t> ends;           // byte offset after each record
    std::vector<State> states;               // the state after each record
    std::vector<std::size_t> stepsUpTo;      // step records among the first k + 1 records

private:
    void record(const std::vector<std::uint8_t>& encoded) {
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
        ends.push_back(bytes.size());
        states.push_back(current);
        const bool isStep = encoded.size() > 7 && encoded[6] == static_cast<std::uint8_t>(JournalRecord::Step);
        stepsUpTo.push_back((stepsUpTo.empty() ? 0 : stepsUpTo.back()) + (isStep ? 1 : 0));
    }

    JournalWriter* writer_;
};

}  // namespace smudra::journaltest
