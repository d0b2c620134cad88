// A region as a list of disjoint rectangles: enough for update regions and clipping, where the
// lists stay short.
#pragma once

#include "platform/Types.h"

#include <vector>

namespace platform {

class Region {
public:
    Region() = default;
    explicit Region(const Bounds& bounds) { add(bounds); }

    bool isEmpty() const { return rects_.empty(); }
    const std::vector<Bounds>& rects() const { return rects_; }
    Bounds boundingBox() const;
    void clear() { rects_.clear(); }

    void add(const Bounds& bounds);
    void add(const Region& other);
    void subtract(const Bounds& bounds);
    void intersect(const Bounds& bounds);
    void intersect(const Region& other);
    void offset(int32_t dx, int32_t dy);
    bool contains(Point p) const;

private:
    std::vector<Bounds> rects_;
};

}  // namespace platform
