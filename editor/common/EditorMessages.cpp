/*
 * Builds the editor's message boxes on the platform ShowMessage call, each under kEditorCaption:
 * an OK error box, a Yes/No warning, the text of a failed object import, and a warning about
 * object ids that became shared.
 */
#include "editor/common/EditorMessages.h"

#include "editor/common/EditorHost.h"
#include "level/ObjectIds.h"
#include "level/TrObjects.h"
#include "platform/Messages.h"

namespace lithoscope {

void ShowError(const std::string& text) {
    ShowMessage(text, kEditorCaption, MsgButtons::Ok, MsgIcon::Error);
}

std::string ObjectImportFailureText(const char* what, const ObjectFileFailure& failure) {
    const std::string kind(what);
    // Damaged adds the reason as a bullet line, Unreadable puts it inside the sentence, and every
    // other kind is reported as a version mismatch without a reason.
    switch (failure.kind) {
    case ObjectFileFailure::Damaged:
        return "Could not import this " + kind + ": the file is damaged.\n\n - " + failure.reason;
    case ObjectFileFailure::Unreadable:
        return "Could not import this " + kind + ": " + failure.reason + ".";
    default:
        return "Could not import this " + kind + " because of a version mismatch:\n\n - the " + kind +
               " was produced with an old Lithoscope release and its format is not supported "
               "anymore !";
    }
}

bool Confirm(const std::string& text) {
    // No is the default answer, so only a clicked Yes returns true.
    return ShowMessage(text, kEditorCaption, MsgButtons::YesNo, MsgIcon::Warning, MsgAnswer::No) ==
           MsgAnswer::Yes;
}

void TellNewlySharedIds(const CTrLevel& level, const ObjectIdSnapshot& before) {
    const std::string text = before.Message(level, &EditorCatalog());
    // An empty text means no id became shared, so no box is shown.
    if (!text.empty()) ShowMessage(text, kEditorCaption, MsgButtons::Ok, MsgIcon::Warning);
}

}  // namespace lithoscope
