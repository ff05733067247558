// Copies of model instances: a copy shares the file's data and gets its own
// instance data; a copy of a model that still loads waits for it through a
// duplicate command in the source's queue, so it sees exactly what was
// queued on the source before it.

#include "model/build/Model.h"
#include "model/build/ModelCommands.h"

CModel::CModel(CModel& source, uint32_t copyDepth) : CModel() {
    depth = copyDepth;
    shared = reinterpret_cast<CModelShared*>(HandleDuplicate(reinterpret_cast<HOBJECT__*>(source.shared)));
    if (source.state == CMODEL_LOADED) {
        state = CMODEL_LOADED;
        FinishDuplication(&source);
    } else {
        sourceModel = ModelHandleCreate(&source);
        state = CMODEL_DUP_WAIT_CREATE;
    }
}

void CModel::FinishDuplication(CModel* source) {
    if (source == nullptr || source->state != CMODEL_LOADED || source->data == nullptr) {
        return;
    }
    bool waiting = state != CMODEL_LOADED;
    if (state == CMODEL_DUP_WAIT_KEEPANIM) {
        source->data->m_flags |= MODEL_FLAG_DUP_KEEPANIM;
    }
    CModelBase* copy;
    if (source->data->IsComplex()) {
        copy = new (__FILE__, __LINE__) CModelComplex(*static_cast<CModelComplex*>(source->data), depth);
    } else {
        copy = new (__FILE__, __LINE__) CModelSimple(*static_cast<CModelSimple*>(source->data));
    }
    source->data->m_flags &= ~MODEL_FLAG_DUP_KEEPANIM;
    isDefault = source->isDefault;
    if (!waiting) {
        data = copy;
        return;
    }
    // The slot held the source reference, which the replay closes.
    sourceModel = nullptr;
    data = copy;
    if (copy->m_anim != nullptr && state == CMODEL_DUP_WAIT_CREATE) {
        ProcessAnimReorders(copy, CreateNodeRecord(createNode));
    }
    state = CMODEL_LOADED;
    if (createNode != nullptr) {
        FreeCreateNode(createNode);
        createNode = nullptr;
    }
    ExecuteQueuedActions(this);
}

HMODEL__* ModelDuplicate(HMODEL__* handle, uint32_t options) {
    CModel* source = ModelFromHandle(handle);
    return ModelDuplicateAt(handle, options, source != nullptr ? source->depth : 0);
}

HMODEL__* ModelDuplicateAt(HMODEL__* handle, uint32_t options, uint32_t depth) {
    CModel* source = ModelFromHandle(handle);
    if (source == nullptr) {
        return nullptr;
    }
    bool loaded = source->state == CMODEL_LOADED;
    if (loaded && (options & 1)) {
        source->data->m_flags |= MODEL_FLAG_DUP_KEEPANIM;
    }
    auto* copy = new (__FILE__, __LINE__) CModel(*source, depth);
    if (copy->state != CMODEL_LOADED) {
        copy->state = (options & 1) ? CMODEL_DUP_WAIT_KEEPANIM : CMODEL_DUP_WAIT;
    }
    if (loaded) {
        source->data->m_flags &= ~MODEL_FLAG_DUP_KEEPANIM;
    }
    HMODEL__* result = ModelHandleCreate(copy);
    if (copy->state != CMODEL_LOADED) {
        EnqueueModelCommand(source, MODQ_DUPLICATE, result);
    }
    return result;
}
