#include "base/Region.h"

#include <cfloat>

#include "base/Error.h"
#include "base/HandleExport.h"
#include "base/Thread.h"
#include "base/containers/Array.h"

namespace {

// What QRgnGetSources reports is the stored source itself.
using RgnSource = QRGNSOURCE;

// A parameter found at a point; kept for the layout, unused here.
struct RgnFoundParam {
    void* param;
    int32_t sequence;
};

// The table's record: the node part, then the region.
struct RGN : TQHashObject<RGN, HASHKEY_NONE> {
    TQGrowableArray<RgnSource> source;
    TQGrowableArray<RECTF> rects;                // emptied by clearing only
    TQGrowableArray<RgnFoundParam> foundParams;  // emptied by clearing only
    RECTF bounds;                                // cache, reset by every change
    uint32_t sequence;                           // non-null rectangles combined since the clear
    int32_t changed;
};

using RgnTable = TQExportTableSyncReuse<RGN, HQRGN__*, HLOCKEDRGN__*, CCritSect>;

/// The process-wide region table, made on first use.
RgnTable& Table() {
    static RgnTable s_table;
    return s_table;
}

constexpr RECTF kDeletedRect = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};

/// True for an empty rectangle (the deleted one included, and NaN edges).
bool IsNullRect(const RECTF& r) { return !(r.minX < r.maxX) || !(r.minY < r.maxY); }

/// True when the interiors meet; touching edges do not overlap.
bool Overlaps(const RECTF& a, const RECTF& b) {
    return a.minX < b.maxX && a.minY < b.maxY && a.maxX > b.minX && a.maxY > b.minY;
}

/// True when a non-null piece lies in `r`.
bool PieceIn(const RECTF& piece, const RECTF& r) { return !IsNullRect(piece) && Overlaps(piece, r); }

bool SameRect(const RECTF& a, const RECTF& b) {
    return a.minX == b.minX && a.minY == b.minY && a.maxX == b.maxX && a.maxY == b.maxY;
}

float Min(float a, float b) { return a < b ? a : b; }

float Max(float a, float b) { return a > b ? a : b; }

/// Sets a source to the deleted entry.
void DeleteRect(RgnSource& s) {
    s.rect = kDeletedRect;
    s.param = nullptr;
    s.sequence = -1;
    s.flags = 0;
}

/// Empties the region.
void ClearRegion(RGN* rgn) {
    rgn->source.Clear();
    rgn->rects.Clear();
    rgn->foundParams.Clear();
    rgn->bounds = kDeletedRect;
    rgn->sequence = 0;
    rgn->changed = 0;
}

/// Appends a source.
void AppendSource(RGN* rgn, const RECTF& rect, void* param, int32_t sequence, uint32_t flags) {
    RgnSource* s = rgn->source.New();
    if (s != nullptr) {
        *s = RgnSource{rect, param, sequence, flags};
    }
}

/// Splits sources first..end-1 so that every piece lies wholly inside or
/// outside `r`, and appends the pieces of `r` (flag 1, plus 2 where they
/// overlap an existing source). Sources appended meanwhile are not visited.
void FragmentSourceRectangles(RGN* rgn, uint32_t first, uint32_t end, bool overlapped, const RECTF& r, void* param,
                              int32_t sequence) {
    for (uint32_t i = first; i < end; ++i) {
        const RgnSource existing = rgn->source[i];  // a copy: appends may move the array
        const RECTF& s = existing.rect;
        if (!Overlaps(r, s)) {
            continue;
        }
        if (SameRect(r, s)) {
            rgn->source[i].flags |= QRGN_SOURCE_OVERLAP;
            overlapped = true;
            continue;
        }
        const RECTF& upper = r.minY < s.minY ? r : s;
        const RECTF& lower = r.maxY > s.maxY ? r : s;
        float midMinY = Max(r.minY, s.minY);
        float midMaxY = Min(r.maxY, s.maxY);
        const RECTF pieces[5] = {
            {upper.minX, Min(r.minY, s.minY), upper.maxX, Max(r.minY, s.minY)},  // top band
            {lower.minX, Min(r.maxY, s.maxY), lower.maxX, Max(r.maxY, s.maxY)},  // bottom band
            {Min(r.minX, s.minX), midMinY, Max(r.minX, s.minX), midMaxY},        // left band
            {Min(r.maxX, s.maxX), midMinY, Max(r.maxX, s.maxX), midMaxY},        // right band
            {Max(r.minX, s.minX), midMinY, Min(r.maxX, s.maxX), midMaxY},        // middle
        };
        for (const RECTF& piece : pieces) {
            bool inR = PieceIn(piece, r);
            bool inS = PieceIn(piece, s);
            if (inR) {
                FragmentSourceRectangles(rgn, i + 1, end, overlapped || inS, piece, param, sequence);
            }
            if (inS) {
                uint32_t flags = (inR ? uint32_t(QRGN_SOURCE_OVERLAP) : 0u) |
                                 (existing.flags & ~(QRGN_SOURCE_NEW | QRGN_SOURCE_OVERLAP));
                AppendSource(rgn, piece, existing.param, existing.sequence, flags);
            }
        }
        DeleteRect(rgn->source[i]);
        return;
    }
    AppendSource(rgn, r, param, sequence,
                 overlapped ? uint32_t(QRGN_SOURCE_NEW | QRGN_SOURCE_OVERLAP) : uint32_t(QRGN_SOURCE_NEW));
}

/// Removes the sources the mode leaves out, then clears the combine flags.
void ProcessBooleanOperation(RGN* rgn, uint32_t mode) {
    for (uint32_t i = 0; i < rgn->source.Count(); ++i) {
        RgnSource& s = rgn->source[i];
        uint32_t f = s.flags;
        bool remove = false;
        switch (mode) {
            case QRGN_AND: remove = !(f & QRGN_SOURCE_OVERLAP); break;
            case QRGN_XOR: remove = (f & QRGN_SOURCE_OVERLAP) != 0; break;
            case QRGN_DIFF: remove = (f & (QRGN_SOURCE_NEW | QRGN_SOURCE_OVERLAP)) != 0; break;
            case QRGN_COPY: remove = (f & QRGN_SOURCE_NEW) != 0; break;
            default: break;
        }
        if (remove) {
            DeleteRect(s);
        }
    }
    for (uint32_t i = 0; i < rgn->source.Count(); ++i) {
        rgn->source[i].flags &= ~(QRGN_SOURCE_NEW | QRGN_SOURCE_OVERLAP);
    }
}

/// Drops null sources by moving the last source into their place.
void OptimizeSource(RGN* rgn) {
    uint32_t i = 0;
    while (i < rgn->source.Count()) {
        if (IsNullRect(rgn->source[i].rect)) {
            uint32_t last = rgn->source.Count() - 1;
            rgn->source[i] = rgn->source[last];
            rgn->source.SetCount(last);
        } else {
            ++i;
        }
    }
}

/// The fatal report of a failed argument check; the caller then returns.
void ReportArg(int line, const char* expression) {
    QErrDisplayError(QERR_ASSERTION, "QRgn", line, expression, false, 1);
    QErrSetLastError(QERR_INVALID_PARAM);
}

/// True when both a handle and a rectangle are given; otherwise false after
/// the report of the missing one, at HANDLELINE or the line after it.
bool HandleAndRectGiven(const HQRGN__* handle, const RECTF* rect, int handleLine) {
    if (handle == nullptr) {
        ReportArg(handleLine, "handle");
        return false;
    }
    if (rect == nullptr) {
        ReportArg(handleLine + 1, "rect");
        return false;
    }
    return true;
}

/// The region behind the handle with the table's shared lock held in TOKEN,
/// or null with the lock given back.
RGN* LockRegion(RgnTable& table, HQRGN__* handle, HLOCKEDRGN__** token) {
    table.SyncEnterLock(token, 0);
    RGN* rgn = table.Ptr(handle);
    if (rgn == nullptr) {
        table.SyncLeaveLock(*token);
    }
    return rgn;
}

}  // namespace

/// Creates an empty region and stores its handle (null first).
void QRgnCreate(HQRGN__** handle, uint32_t reserved) {
    if (handle == nullptr) {
        ReportArg(623, "handle");
        return;
    }
    *handle = nullptr;
    if (reserved != 0) {
        ReportArg(624, "!reserved");
        return;
    }
    RgnTable& table = Table();
    HLOCKEDRGN__* token = nullptr;
    table.SyncEnterLock(&token, 1);
    HQRGN__* h = nullptr;
    RGN* rgn = table.New(&h);
    if (rgn != nullptr) {
        ClearRegion(rgn);  // a recycled region keeps its old sources
        *handle = h;
    }
    table.SyncLeaveLock(token);
}

/// Removes a region from the table; an unknown handle does nothing.
void QRgnDelete(HQRGN__* handle) {
    if (handle == nullptr) {
        ReportArg(636, "handle");
        return;
    }
    RgnTable& table = Table();
    HLOCKEDRGN__* token = nullptr;
    RGN* rgn = table.Lock(handle, &token, 1);
    table.DeleteUnlock(rgn, token);
}

/// Combines a rectangle with its parameter into the region by `combinemode`
/// (1 to 6).
void QRgnCombineRectf(HQRGN__* handle, const RECTF* rect, void* param, uint32_t combinemode) {
    if (!HandleAndRectGiven(handle, rect, 552)) {
        return;
    }
    if (combinemode < 1) {
        ReportArg(554, "combinemode >= 1");
        return;
    }
    if (combinemode > 6) {
        ReportArg(555, "combinemode <= 6");
        return;
    }
    RgnTable& table = Table();
    HLOCKEDRGN__* token = nullptr;
    RGN* rgn = LockRegion(table, handle, &token);
    if (rgn == nullptr) {
        return;
    }
    const RECTF r = *rect;
    if (combinemode == QRGN_OR || combinemode == QRGN_PARAMONLY) {
        if (!IsNullRect(r)) {
            ++rgn->sequence;
            AppendSource(rgn, r, param, static_cast<int32_t>(rgn->sequence),
                         combinemode == QRGN_PARAMONLY ? uint32_t(QRGN_SOURCE_PARAMONLY) : 0u);
        }
    } else {
        if (!IsNullRect(r)) {
            ++rgn->sequence;
            FragmentSourceRectangles(rgn, 0, rgn->source.Count(), false, r, param, static_cast<int32_t>(rgn->sequence));
        }
        ProcessBooleanOperation(rgn, combinemode);
        OptimizeSource(rgn);
    }
    rgn->changed = 1;
    rgn->bounds = kDeletedRect;
    table.SyncLeaveLock(token);
}

/// The smallest rectangle holding every source that is not parameter-only,
/// all zeros when there is none; an unknown handle leaves the start values
/// (minima FLT_MAX, maxima -FLT_MAX).
void QRgnGetBoundingRectf(HQRGN__* handle, RECTF* rect) {
    if (!HandleAndRectGiven(handle, rect, 675)) {
        return;
    }
    RECTF b = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    *rect = b;
    RgnTable& table = Table();
    HLOCKEDRGN__* token = nullptr;
    RGN* rgn = LockRegion(table, handle, &token);
    if (rgn == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < rgn->source.Count(); ++i) {
        const RgnSource& s = rgn->source[i];
        if (s.flags & QRGN_SOURCE_PARAMONLY) {
            continue;
        }
        b.minX = Min(b.minX, s.rect.minX);
        b.minY = Min(b.minY, s.rect.minY);
        b.maxX = Max(b.maxX, s.rect.maxX);
        b.maxY = Max(b.maxY, s.rect.maxY);
    }
    table.SyncLeaveLock(token);
    if (IsNullRect(b)) {
        b = RECTF{0.0f, 0.0f, 0.0f, 0.0f};
    }
    *rect = b;
}

/// Copies up to `maxCount` sources; returns how many the region has.
uint32_t QRgnGetSources(HQRGN__* handle, QRGNSOURCE* sources, uint32_t maxCount) {
    RgnTable& table = Table();
    HLOCKEDRGN__* token = nullptr;
    table.SyncEnterLock(&token, 0);
    RGN* rgn = table.Ptr(handle);
    uint32_t count = 0;
    if (rgn != nullptr) {
        count = rgn->source.Count();
        for (uint32_t i = 0; i < count && i < maxCount && sources != nullptr; ++i) {
            sources[i] = rgn->source[i];
        }
    }
    table.SyncLeaveLock(token);
    return count;
}
