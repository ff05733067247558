#ifndef MODEL_BUILD_MODELPARTS_H
#define MODEL_BUILD_MODELPARTS_H

// The parts of a complex instance that other model modules run: its
// animation instance, particle and ribbon emitters and cameras, as model
// building creates, copies and releases them.

#include <cstdint>

#include "model/build/Model.h"

//                      interface
// A new instance sharing the source's animation data; flag bit 0 resets the
// copied playback status only in part.
HANIM__* AnimDuplicate(HANIM__* source, uint32_t flags);
HCAMERA__* CameraDuplicate(HCAMERA__* source);
// The emitters and ribbons of `from` copied into `to`, an instance `depth`
// links below a caller's model: each particle geometry model becomes a copy
// of its own one level deeper, none past the depth limit.
void ModelCopyEmitters(CModelComplex& to, const CModelComplex& from, uint32_t depth);
void ModelReleaseEmitters(CModelComplex& model);

#endif
