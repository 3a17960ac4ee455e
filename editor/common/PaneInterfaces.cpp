/*
 * Routes the tree's news to a document window's panes. ChildFrameOf climbs the parent chain to the
 * nearest IChildFrame, and the three broadcasts hand a deleted node, a changed object or a renamed
 * object to the frame's views.
 */
#include "editor/common/PaneInterfaces.h"

#include <wx/window.h>

namespace lithoscope {

IChildFrame* ChildFrameOf(const wxWindow* window) {
    // The walk starts with window itself and returns null when no ancestor is a child frame.
    for (const wxWindow* w = window; w; w = w->GetParent())
        if (auto* frame = dynamic_cast<const IChildFrame*>(w)) return const_cast<IChildFrame*>(frame);
    return nullptr;
}

void ForgetHandleInFrame(IChildFrame* frame, CHandleBase* node) {
    // A null frame or node does nothing.
    if (!frame || !node) return;
    if (IEditPane* pane = frame->GetCurrentEditPane()) pane->ForgetHandle(node);
    // Only kinds 2 to 4 have toolbox views; a missing view, or one that is no IPaneToolbox, is
    // skipped.
    for (int kind = EditPaneMesh; kind <= EditPaneSprite; ++kind)
        if (auto* toolbox = dynamic_cast<IPaneToolbox*>(frame->GetToolboxView(kind))) toolbox->ForgetNode(node);
}

void ObjectChangedInFrame(IChildFrame* frame, const void* object) {
    if (!frame || !object) return;
    for (int kind = EditPaneMesh; kind <= EditPaneSprite; ++kind)
        if (auto* toolbox = dynamic_cast<IPaneToolbox*>(frame->GetToolboxView(kind))) toolbox->ObjectChanged(object);
}

void ObjectRenamedInFrame(IChildFrame* frame, const void* object) {
    if (!frame || !object) return;
    for (int kind = EditPaneMesh; kind <= EditPaneSprite; ++kind)
        if (auto* toolbox = dynamic_cast<IPaneToolbox*>(frame->GetToolboxView(kind))) toolbox->ObjectRenamed(object);
}

}  // namespace lithoscope
