#pragma once
// The editor's own message boxes: every error and every yes/no question of the rooms goes
// through these, under the program's caption.
#include <string>

namespace lithoscope {

constexpr const char* kEditorCaption = "Lithoscope";

// An error box with OK.
void ShowError(const std::string& text);
struct ObjectFileFailure;
// Why an import of an object file (what: "moveable", "mesh"...) did not take it: another
// format, a file that can't be read, or a damaged one with what is wrong in it.
std::string ObjectImportFailureText(const char* what, const ObjectFileFailure& failure);

// A warning asking Yes or No; true for Yes (a box closed otherwise answers No).
bool Confirm(const std::string& text);

class CTrLevel;
class ObjectIdSnapshot;
// A warning naming the objects that share an object id since the snapshot was taken, with
// what places it; nothing when no id became shared.
void TellNewlySharedIds(const CTrLevel& level, const ObjectIdSnapshot& before);

}  // namespace lithoscope
