// Rectangle arithmetic and the rectangle-list region.
#include "Region.h"

#include <algorithm>

namespace platform {

// Each edge takes the inner of the two values. Any empty result becomes Bounds{}, so callers see a
// single form of empty.
Bounds intersect(const Bounds& a, const Bounds& b)
{
    Bounds r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
             std::min(a.bottom, b.bottom)};
    if (r.isEmpty())
        return Bounds{};
    return r;
}

// Empty boxes are ignored rather than united, so an empty default box never stretches the union
// toward the origin.
Bounds unite(const Bounds& a, const Bounds& b)
{
    if (a.isEmpty())
        return b.isEmpty() ? Bounds{} : b;
    if (b.isEmpty())
        return a;
    return Bounds{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                  std::max(a.bottom, b.bottom)};
}

Bounds offsetBounds(const Bounds& b, int32_t dx, int32_t dy)
{
    return Bounds{b.left + dx, b.top + dy, b.right + dx, b.bottom + dy};
}

namespace {

// Appends the parts of `a` outside `b` (at most four bands).
void subtractInto(const Bounds& a, const Bounds& b, std::vector<Bounds>& out)
{
    // For example, a {0,0,10,10} minus b {5,5,20,20} has overlap {5,5,10,10}. This yields the top
    // band {0,0,10,5} and the left piece {0,5,5,10}. The side pieces span only the overlap's rows,
    // so no two output pieces overlap.
    Bounds overlap = intersect(a, b);
    if (overlap.isEmpty()) {
        out.push_back(a);
        return;
    }
    if (a.top < overlap.top)
        out.push_back({a.left, a.top, a.right, overlap.top});
    if (overlap.bottom < a.bottom)
        out.push_back({a.left, overlap.bottom, a.right, a.bottom});
    if (a.left < overlap.left)
        out.push_back({a.left, overlap.top, overlap.left, overlap.bottom});
    if (overlap.right < a.right)
        out.push_back({overlap.right, overlap.top, a.right, overlap.bottom});
}

}  // namespace

// An empty region gives an empty box.
Bounds Region::boundingBox() const
{
    Bounds box;
    for (const Bounds& r : rects_)
        box = unite(box, r);
    return box;
}

void Region::add(const Bounds& bounds)
{
    if (bounds.isEmpty())
        return;
    // Keep the list disjoint: only the parts of the new box not yet covered are added.
    std::vector<Bounds> pieces{bounds};
    // Each existing rectangle cuts the remaining pieces in turn. Adding an area that is already
    // covered therefore adds nothing, and returns as soon as no piece is left.
    for (const Bounds& existing : rects_) {
        std::vector<Bounds> next;
        for (const Bounds& piece : pieces)
            subtractInto(piece, existing, next);
        pieces.swap(next);
        if (pieces.empty())
            return;
    }
    rects_.insert(rects_.end(), pieces.begin(), pieces.end());
}

void Region::add(const Region& other)
{
    for (const Bounds& r : other.rects_)
        add(r);
}

// Each rectangle can split into as many as four, so the list may grow while the covered area
// shrinks.
void Region::subtract(const Bounds& bounds)
{
    if (bounds.isEmpty())
        return;
    std::vector<Bounds> next;
    for (const Bounds& r : rects_)
        subtractInto(r, bounds, next);
    rects_.swap(next);
}

void Region::intersect(const Bounds& bounds)
{
    std::vector<Bounds> next;
    for (const Bounds& r : rects_) {
        Bounds clipped = platform::intersect(r, bounds);
        if (!clipped.isEmpty())
            next.push_back(clipped);
    }
    rects_.swap(next);
}

// The result is pairwise clipped and costs one step per pair. It stays disjoint because both lists
// are disjoint.
void Region::intersect(const Region& other)
{
    std::vector<Bounds> next;
    for (const Bounds& r : rects_)
        for (const Bounds& o : other.rects_) {
            Bounds clipped = platform::intersect(r, o);
            if (!clipped.isEmpty())
                next.push_back(clipped);
        }
    rects_.swap(next);
}

void Region::offset(int32_t dx, int32_t dy)
{
    for (Bounds& r : rects_)
        r = offsetBounds(r, dx, dy);
}

bool Region::contains(Point p) const
{
    return std::any_of(rects_.begin(), rects_.end(),
                       [p](const Bounds& r) { return r.contains(p); });
}

}  // namespace platform
