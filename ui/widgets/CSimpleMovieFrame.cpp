// The movie frame: playback through the device, and the finish handler;
// its script method is in MovieFrameMethods.cpp.

#include "ui/widgets/CSimpleMovieFrame.h"

#include <lua.hpp>

#include "base/Quarn.h"
#include "gx/Gx.h"
#include "ui/FrameScript.h"
#include "ui/widgets/CSimpleHyperlinkedFrame.h"

FRAMESCRIPTMETHODTABLE CSimpleMovieFrame::s_scriptMethods;

CSimpleFrame* Create_SimpleMovieFrame(CSimpleFrame* parent) { return new CSimpleMovieFrame(parent); }

CSimpleMovieFrame::CSimpleMovieFrame(CSimpleFrame* parent) : CSimpleFrame(parent) {}

CSimpleMovieFrame::~CSimpleMovieFrame() {
    int32_t* slots[] = {&m_onMovieFinished, &m_onMovieShowSubtitle, &m_onMovieHideSubtitle};
    WidgetReleaseHandlers(slots, 3);
}

int CSimpleMovieFrame::LookupScriptMethod(lua_State* L, const char* name) {
    if (FrameScript_Object::LookupScriptMethod(L, name, s_scriptMethods)) {
        return 1;
    }
    return CSimpleFrame::LookupScriptMethod(L, name);
}

void CSimpleMovieFrame::LoadXML_Scripts(const XMLNode* node, CStatus* status) {
    CSimpleFrame::LoadXML_Scripts(node, status);
    static const char* const kNames[] = {"OnMovieFinished", "OnMovieShowSubtitle", "OnMovieHideSubtitle"};
    int32_t* slots[] = {&m_onMovieFinished, &m_onMovieShowSubtitle, &m_onMovieHideSubtitle};
    WidgetCompileHandlers(this, node, kNames, slots, 3);
}

// The frame's own OnUpdate never runs and it draws none of its regions.
void CSimpleMovieFrame::OnLayerUpdate(float) {}

void CSimpleMovieFrame::OnFrameRender(CRenderBatch*, uint32_t) {}

// Without a graphics device nothing plays; the movie counts as ended.
int CSimpleMovieFrame::StartMovie(const char* file, const TQGrowableArray<MOVIECAPTION>* captions, uint32_t) {
    if (g_theGxDevicePtr != nullptr && file != nullptr) {
        GxDevPlayMovie(file, const_cast<TQGrowableArray<MOVIECAPTION>*>(captions));
    }
    StopMovie();
    return 1;
}

void CSimpleMovieFrame::StopMovie() {
    if (m_onMovieFinished != FRAMESCRIPT_NOHANDLER) {
        FrameScript_Execute(m_onMovieFinished, this);
    }
}
