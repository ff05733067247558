#ifndef UI_WIDGETS_CSIMPLEMOVIEFRAME_H
#define UI_WIDGETS_CSIMPLEMOVIEFRAME_H

// The movie frame: the interface's handle for a full-window movie. The
// graphics device plays the movie (with its captions) over the whole window;
// the frame draws nothing, runs no OnUpdate, and tells scripts when the
// movie has finished.

#include <cstdint>

#include "ui/CSimpleFrame.h"

struct MOVIECAPTION;
template <class T>
class TQGrowableArray;

class CSimpleMovieFrame : public CSimpleFrame {
public:
    //                  interface
    explicit CSimpleMovieFrame(CSimpleFrame* parent);
    ~CSimpleMovieFrame() override;
    int LookupScriptMethod(lua_State* L, const char* name) override;
    void LoadXML_Scripts(const XMLNode* node, CStatus* status) override;
    void OnLayerUpdate(float elapsedSec) override;
    void OnFrameRender(CRenderBatch* batch, uint32_t layer) override;
    using CSimpleFrame::OnFrameRender;

    // Plays the file until it ends or is stopped, then runs OnMovieFinished.
    int StartMovie(const char* file, const TQGrowableArray<MOVIECAPTION>* captions, uint32_t);
    void StopMovie();

    static void RegisterScriptMethods();
    static void UnregisterScriptMethods();
    static FRAMESCRIPTMETHODTABLE s_scriptMethods;

private:
    int32_t m_onMovieFinished = FRAMESCRIPT_NOHANDLER;
    int32_t m_onMovieShowSubtitle = FRAMESCRIPT_NOHANDLER;
    int32_t m_onMovieHideSubtitle = FRAMESCRIPT_NOHANDLER;
};

CSimpleFrame* Create_SimpleMovieFrame(CSimpleFrame* parent);

#endif
