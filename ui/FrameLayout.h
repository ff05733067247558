#ifndef UI_FRAMELAYOUT_H
#define UI_FRAMELAYOUT_H

// The frame layout file: frames the user moved or sized keep their place
// from one run to the next. At shutdown the game interface has the account
// data service write one block of lines per placed frame (name, level, and
// the left and top edges of a movable frame, the size of a resizable one, in
// interface units without the frame's scale); at start it reads them back
// and places the named frames again.

#include <cstdint>

struct HOSFILE__;
class CSimpleFrame;
class CSimpleTop;

// One block of the file as read: level -1 and X, Y, W or H 0 were not given.
struct PLACEDFRAME {
    char name[128];
    int32_t level;
    int32_t x;
    int32_t y;
    int32_t w;
    int32_t h;
};

//                      interface
// The frame whose top edge Y is measured from (the game interface's parent
// frame); null measures from the top of the UI root.
void FrameLayoutSetParentFrame(CSimpleFrame* frame);
// The writer given to the account data service: blocks into `second`, the
// parameter is the UI root.
void SavePlacedFrames(HOSFILE__* first, HOSFILE__* second, void* param);
int PlacedFrameCallback(CSimpleFrame* frame, void* file);
// The reader given to the account data service: places the frames the
// second file names.
void LoadPlacedFrames(HOSFILE__* first, HOSFILE__* second, void* param);
// Calls `block` for every block of the text; returns the number of blocks.
uint32_t FrameLayoutParse(const char* text, uint32_t size, void (*block)(const PLACEDFRAME& frame, void* param),
                          void* param);
// Places one frame from its block (level, position, size, user-placed).
void FrameLayoutApply(const PLACEDFRAME& block, CSimpleTop* top);
// Interface units of a screen-unit length at a scale, and back.
float FrameLayoutToUnits(float length, float scale);
float FrameLayoutFromUnits(float units);

#endif
