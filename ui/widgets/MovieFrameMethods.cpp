// Script methods of the movie frame.

#include <lua.hpp>

#include "ui/FrameScript.h"
#include "ui/widgets/CSimpleMovieFrame.h"
#include "ui/widgets/WidgetScript.h"

namespace {

// Gives scripts one method on a movie frame, StopMovie, which passes straight to the frame and
// returns nothing; the table below feeds s_scriptMethods.
int Movie_StopMovie(lua_State* L) {
    This<CSimpleMovieFrame>(L)->StopMovie();
    return 0;
}

const FrameScript_Method kMovieMethods[] = {
    {"StopMovie", Movie_StopMovie},
};

}  // namespace

// The count comes from the array, so new rows are picked up.
void CSimpleMovieFrame::RegisterScriptMethods() {
    FrameScript_Object::FillScriptMethodTable(kMovieMethods, int(sizeof kMovieMethods / sizeof kMovieMethods[0]),
                                              s_scriptMethods);
}

void CSimpleMovieFrame::UnregisterScriptMethods() { FrameScript_Object::EmptyScriptMethodTable(s_scriptMethods); }
