#ifndef BASE_REGION_H
#define BASE_REGION_H

// Regions: sets of axis-aligned float rectangles behind a handle, combined
// with boolean modes. Each stored rectangle (a source) keeps the caller's
// parameter and a sequence number, so a region remembers which caller
// rectangle each of its parts came from. Sources are split along the edges of
// every rectangle combined with them but never merged.
//
// Every region lives in one process-wide export table; every operation takes
// the table's one lock, so regions may be used from several threads. A handle
// not in the table is no error: combining does nothing and the bounds keep
// their start values.

#include <cstdint>

// A rectangle in normalised window coordinates (0 to 1, y upwards). Null when
// minX >= maxX or minY >= maxY.
struct RECTF {
    float minX;
    float minY;
    float maxX;
    float maxY;
};

struct HQRGN__;
struct HLOCKEDRGN__;

// Combine modes: the region is the first operand, the rectangle the second.
enum : uint32_t {
    QRGN_AND = 1,        // intersection
    QRGN_OR = 2,         // union: the rectangle is added as it is
    QRGN_XOR = 3,        // exclusive or
    QRGN_DIFF = 4,       // region minus rectangle
    QRGN_COPY = 5,       // the region, split along the rectangle's edges
    QRGN_PARAMONLY = 6,  // the rectangle is kept for its parameter, outside the bounds
};

// Flags of a stored source.
enum : uint32_t {
    QRGN_SOURCE_NEW = 0x1,            // piece of the rectangle being combined
    QRGN_SOURCE_OVERLAP = 0x2,        // piece where it overlaps an existing source
    QRGN_SOURCE_PARAMONLY = 0x10000,  // left out of the bounding rectangle
};

// One stored rectangle, as QRgnGetSources copies it out.
struct QRGNSOURCE {
    RECTF rect;
    void* param;
    int32_t sequence;  // -1 for a deleted entry
    uint32_t flags;
};

//                      interface
void QRgnCreate(HQRGN__** handle, uint32_t reserved);
void QRgnDelete(HQRGN__* handle);
void QRgnCombineRectf(HQRGN__* handle, const RECTF* rect, void* param, uint32_t combinemode);
void QRgnGetBoundingRectf(HQRGN__* handle, RECTF* rect);
// Copies up to maxCount sources of the region in their stored order and
// returns how many it has (0 for a handle not in the table).
uint32_t QRgnGetSources(HQRGN__* handle, QRGNSOURCE* sources, uint32_t maxCount);

#endif
