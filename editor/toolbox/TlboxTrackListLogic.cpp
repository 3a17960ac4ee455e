/*
 * Finds the track that a list page shows and keeps a row list's selection valid after a row is
 * deleted or moved. ShownTrack turns the page's 1-based animation number into the moveable's
 * 0-based track index, and gives null for animation 0, a missing moveable or list, or a track of
 * another class.
 */
#include "editor/toolbox/TlboxTrackListLogic.h"

#include <utility>

#include "level/TrAnimData.h"
#include "level/TrMvb.h"

namespace lithoscope {

CTRAnimTrack* ShownTrack(const CTrMvb* moveable, int anim) {
    if (!moveable || !moveable->animations || anim <= 0) return nullptr;
    return dynamic_cast<CTRAnimTrack*>(moveable->animations->GetTrack(anim - 1));
}

void CTlboxRowList::DeleteAndReselect(int row) {
    if (row < 0 || row >= Count()) return;
    rows_.erase(rows_.begin() + row);
    // The same index now points at the row that followed; deleting the last row selects the new
    // last one, and deleting the only row leaves -1.
    selection_ = row < Count() ? row : Count() - 1;
}

bool CTlboxRowList::MoveSelected(bool up) {
    const int i = selection_;
    const int target = up ? i - 1 : i + 1;
    // With no selection (-1) nothing moves, and neither does a move past either end: moving row 0
    // up gives target -1, which is refused.
    if (i < 0 || target < 0 || target >= Count()) return false;
    std::swap(rows_[size_t(i)], rows_[size_t(target)]);
    selection_ = target;
    return true;
}

}  // namespace lithoscope
