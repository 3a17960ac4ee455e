// Sprite and tile nodes: sprite files, the sprite's page, and the tiles' pixels.
#include <algorithm>

#include <wx/menu.h>
#include <wx/utils.h>

#include "editor/common/EditorMessages.h"
#include "editor/common/ModalHook.h"
#include "editor/common/PaneInterfaces.h"
#include "editor/tree/NodeHandlers.h"
#include "editor/tree/TreeDrag.h"
#include "level/Exchange.h"
#include "level/GameCatalog.h"
#include "level/TilePictures.h"
#include "level/RoomSprites.h"
#include "level/TrLevel.h"
#include "level/TrLstSpr.h"
#include "platform/Messages.h"

namespace lithoscope {

// ---- CHandleSprite ----

CHandleSprite::CHandleSprite(CNodeTree* tree, CTrLstSpr* sprite, bool animated, float zoom)
    : CHandleBase(tree, sprite, EditPaneSprite), m_bAnimated(animated ? 1 : 0), m_fZoom(zoom) {}

// Releasing in the destructor deletes a menu the node still owns.
CHandleSprite::~CHandleSprite() { ReleaseContextMenu(); }

// m_pObject becomes null once the sprite is deleted, so every command that uses Sprite() checks
// for null first.
CTrLstSpr* CHandleSprite::Sprite() const { return static_cast<CTrLstSpr*>(m_pObject); }

wxMenu* CHandleSprite::CreateContextMenu() {
    // Any earlier menu is deleted first, so repeated right-clicks don't pile up menus; the node
    // owns the menu until ReleaseContextMenu or destruction.
    ReleaseContextMenu();
    m_pMenu = new wxMenu;
    // These ids are the cases OnCommand dispatches on; "&&" shows a literal ampersand in a wx menu
    // label.
    AppendCommand(*m_pMenu, 32833, "Delete");
    AppendCommand(*m_pMenu, 32808, "Export as .TRSPR");
    AppendCommand(*m_pMenu, 32809, "Import from .TRSPR");
    AppendCommand(*m_pMenu, 32816, "Export texture as .TGA");
    AppendCommand(*m_pMenu, 32817, "Load && replace texture");
    return m_pMenu;
}

void CHandleSprite::ReleaseContextMenu() {
    delete m_pMenu;
    m_pMenu = nullptr;
}

void CHandleSprite::OnCommand(int id) {
    switch (id) {
    case 32833: DeleteSprite(); break;
    case 32808: ExportSpriteFile(); break;
    // A null source makes ImportSpriteFile ask for a file.
    case 32809: ImportSpriteFile(nullptr); break;
    case 32816: ExportObjectTexture(*this); break;
    case 32817: ReplaceObjectTexture(*this); break;
    default: break;
    }
}

void CHandleSprite::ShowInPane(const std::string&) {
    if (IEditPane* pane = GetEditPane()) pane->SetHandle(this);
}

void CHandleSprite::OnModified(bool refreshPane) {
    // With refreshPane, ObjectChangedInPlace runs before the node is marked modified.
    if (refreshPane) ObjectChangedInPlace();
    SetModified();
}

void CHandleSprite::ShowCatalogName() {
    CTrLstSpr* spr = Sprite();
    if (!spr) return;
    // The display mode and zoom stay as the user has them.
    const CatalogSpriteEntry e = GetCatalog().GetSpriteEntry(GetGameIndex(), GetLevelName(), spr->objectId);
    SetLabel(e.name, e.icon);
}

bool CHandleSprite::ExportSpriteFile(const std::string& chosenPath) {
    CTrLstSpr* spr = Sprite();
    if (!spr) return false;
    std::string path =
        chosenPath.empty() ? AskSavePath(*this, "TR Sprite files (*.trspr)|*.trspr", "trspr") : chosenPath;
    if (path.empty()) return false;
    // A path without ".trspr" has each ".trs" widened to ".trspr", and the search resumes 6
    // characters on, past the inserted text; for example "a.trs" becomes "a.trspr".
    if (path.find(".trspr") == std::string::npos)
        for (size_t at = path.find(".trs"); at != std::string::npos; at = path.find(".trs", at + 6))
            path.replace(at, 4, ".trspr");
    wxBusyCursor wait;
    std::string error;
    if (!spr->SaveFile(path, &error)) {
        // The saver's own error text, when it gives one, follows after a blank line.
        ShowError("Could not write the file " + path + (error.empty() ? "" : ":\n\n" + error));
        return false;
    }
    return true;
}

void CHandleSprite::ImportSpriteFile(CTrLstSpr* source) {
    CTrLstSpr* spr = Sprite();
    if (!spr) return;
    if (source) {
        // With a source, the level exchange does the work; a changed level is reshown before the
        // exchange's messages appear.
        const ExchangeResult result = ImportSpriteList(*m_pLevel, *spr, *source);
        if (result.changed) ShowReplaced();
        ShowExchangeResult(result);
        return;
    }
    std::string path = ChooseOpenFile("TR Sprite files (*.trspr)|*.trspr||");
    if (!path.empty()) ImportSpriteFileFrom(path);
}

void CHandleSprite::ImportSpriteFileFrom(const std::string& path) {
    CTrLstSpr* spr = Sprite();
    if (!spr) return;
    wxBusyCursor wait;
    ObjectFileFailure failure;
    // The loaded list goes in as the source, so a file import takes the same exchange path as a
    // direct import.
    auto loaded = CTrLstSpr::LoadFile(path, &failure);
    if (!loaded) {
        ShowError(ObjectImportFailureText("sprite", failure));
        return;
    }
    ImportSpriteFile(loaded.get());
}

void CHandleSprite::DeleteSprite() {
    CTrLstSpr* spr = Sprite();
    if (!spr || !Confirm(SpriteDeleteQuestion(*m_pLevel, *spr))) return;
    // The pane's resources are released before the level drops the list; on refusal ShowInPane
    // hands the pane this node again.
    if (IEditPane* pane = GetEditPane()) pane->ReleaseResources();
    const ExchangeResult result = DeleteSpriteList(*m_pLevel, *spr);
    if (!ShowExchangeResult(result)) {
        ShowInPane(m_szName);  // refused: it stays, shown again
        return;
    }
    // From here on, every command on this node returns early.
    m_pObject = nullptr;  // deleted
    OnModified(false);
    // The sprites collection is rebuilt, so it no longer lists this node's list.
    RepopulateCollection(HandleTypeSprites);
}

void CHandleSprite::ShowReplaced() {
    // It carries the new list's id: named for it in every window.
    ObjectIdChanged();
    // This refreshes the pane's copy and marks the level modified before the node is shown again.
    OnModified(true);
    ShowInPane(m_szName);
}

// ---- CHandleTile ----

CHandleTile::CHandleTile(CNodeTree* tree, void* object, int tileKind)
    : CHandleBase(tree, object, EditPaneTile), m_nTileKind(tileKind) {}

// As for sprites, the node owns its menu and deletes it here.
CHandleTile::~CHandleTile() { ReleaseContextMenu(); }

wxMenu* CHandleTile::CreateContextMenu() {
    ReleaseContextMenu();
    m_pMenu = new wxMenu;
    AppendCommand(*m_pMenu, 32772, "Export as TGA");
    AppendCommand(*m_pMenu, 32774, "Load && replace");
    return m_pMenu;
}

void CHandleTile::ReleaseContextMenu() {
    delete m_pMenu;
    m_pMenu = nullptr;
}

void CHandleTile::OnCommand(int id) {
    // Any other id is ignored.
    if (id == 32772) ExportTileTga();
    else if (id == 32774) ReplaceTile();
}

void CHandleTile::ShowInPane(const std::string&) {
    if (IEditPane* pane = GetEditPane()) pane->SetHandle(this);
}

// sameTree is not used; dropping onto a node that is not a tile does nothing, because CopyTileTo
// needs a tile target.
void CHandleTile::DropOnto(CHandleBase* target, bool) { CopyTileTo(target); }

void CHandleTile::CopyTileTo(CHandleBase* target) {
    // The target must be another tile node; a drop onto itself returns.
    auto* to = dynamic_cast<CHandleTile*>(target);
    if (!to || to == this) return;
    // The qualified name calls the namespace function, not this member; both kinds are passed so
    // that each object is read as its kind says.
    lithoscope::CopyTileTo(m_pObject, m_nTileKind, to->m_pObject, to->m_nTileKind, to);
}

bool CHandleTile::ExportTileTga(const std::string& chosenPath) {
    if (!m_pObject) return false;
    std::string path = chosenPath.empty() ? AskSavePath(*this, "TGA files (*.tga)|*.tga", "tga") : chosenPath;
    if (path.empty()) return false;
    wxBusyCursor wait;
    // An empty result means the file was written; any other text is the error shown.
    const std::string problem = lithoscope::ExportTileTga(m_pObject, m_nTileKind, path);
    if (!problem.empty()) {
        ShowError(problem);
        return false;
    }
    return true;
}

bool CHandleTile::ReplaceTile(const std::string& chosenPath) {
    if (!m_pObject) return false;
    std::string path = chosenPath.empty()
                           ? ChooseOpenFile("Gfx files (*.tga;*.bmp;*.gif)|*.tga;*.bmp;*.gif|"
                                                "Others (*.fli;*.flc;*.cel)|*.fli;*.flc;*.cel||")
                           : chosenPath;
    if (path.empty()) return false;
    wxBusyCursor wait;
    // The same convention applies: empty text means the pixels were replaced.
    const std::string problem = ReplaceTileFromPicture(m_pObject, m_nTileKind, path);
    if (!problem.empty()) {
        ShowError(problem);
        return false;
    }
    // Only a successful replace reshows the pane and marks the level modified.
    ShowInPane(m_szName);
    SetModified();
    return true;
}

CHandleBase* CreateSpriteNode(CNodeTree* tree, CTrLstSpr* sprite, bool animated, int32_t zoom) {
    // The integer zoom becomes the float m_fZoom, and animated is stored as 1 or 0.
    return new CHandleSprite(tree, sprite, animated, float(zoom));
}
CHandleBase* CreateTileNode(CNodeTree* tree, TrPackedChunk* chunk, int tileKind) {
    // The chunk is kept as an untyped object; m_nTileKind decides how it is read.
    return new CHandleTile(tree, chunk, tileKind);
}

}  // namespace lithoscope
