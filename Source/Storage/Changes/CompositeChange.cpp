#include "Changes/CompositeChange.h"

#include <utility>

#include "Changes/ChangeList.h"
#include "Common/TaskLocal.h"

void ChwsCompositeChange::SetList(IhwsChangeList* list) {
    m_List = Ref(list);

    // Another module's list may pass the question on to one of ours that it wraps.
    const auto own = Recognize<ChwsChangeList>(list, kChangeListClassID);
    m_OwnList = own.get() == list ? own.get() : nullptr;
}

HRESULT ChwsCompositeChange::Save(IhwsOutputStream* stream) const {
    HWS_RETURN_IF_FAILED(SaveKind(stream));
    return m_List->Save(stream);
}

HRESULT ChwsCompositeChange::Load(IhwsInputStream* stream) {
    SetList(MakeRef<ChwsChangeList>().get());
    return m_List->Load(stream);
}

// Deleting a composite may destroy its list, that list's composites, and so on to any depth. Those therefore line up,
// and the outermost call deletes them one after the other.
void ChwsCompositeChange::Destroy() const {
    static HWS_TASK_LOCAL const ChwsCompositeChange* s_Waiting = nullptr;
    static HWS_TASK_LOCAL bool s_Destroying = false;

    m_NextToDestroy = std::exchange(s_Waiting, this);
    if (std::exchange(s_Destroying, true)) return;
    while (const ChwsCompositeChange* composite = s_Waiting) {
        s_Waiting = composite->m_NextToDestroy;
        delete composite;
    }
    s_Destroying = false;
}
