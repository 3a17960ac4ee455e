// Mesh, moveable, sprite and tile nodes: menus, object files and textures.
#include "editor/tree/NodeHandlers.h"

#include <algorithm>
#include <exception>
#include <new>

#include <wx/menu.h>
#include <wx/utils.h>

#include "editor/common/EditorMessages.h"
#include "editor/common/ModalHook.h"
#include "editor/common/PaneInterfaces.h"
#include "editor/dialogs/DlgObjects.h"
#include "level/Anim.h"
#include "level/Exchange.h"
#include "level/FairyExport.h"
#include "level/GameCatalog.h"
#include "level/TrAnimData.h"
#include "level/TrLevel.h"
#include "level/TrLstMsh.h"
#include "level/TrLstSpr.h"
#include "level/TrMvb.h"
#include "platform/Files.h"
#include "platform/Messages.h"

namespace lithoscope {

namespace {

// The open dialog's picture filter, in the same "||"-ended form as the other filters here, used by
// both texture-replacing paths below.
const char kPictureFilter[] =
    "Gfx files (*.tga;*.bmp;*.gif)|*.tga;*.bmp;*.gif|Others (*.fli;*.flc;*.cel)|*.fli;*.flc;*.cel||";
const char kTgaFilter[] = "TGA files (*.tga)|*.tga||";

// When the path lacks the full extension word, every short form becomes the full one.
std::string CompleteExtension(std::string path, const std::string& shortForm,
                              const std::string& fullForm) {
    // A path already holding the full form anywhere is returned unchanged, so "x.trsmh" stays
    // "x.trsmh".
    if (path.find(fullForm) != std::string::npos) return path;
    // Each search restarts past the inserted full form, which itself begins with the short form
    // and would otherwise be matched again: "a.trm" with ".trm" and ".trmvb" becomes "a.trmvb",
    // and the next search starts at 1 + 6 = 7, beyond the end.
    for (size_t at = path.find(shortForm); at != std::string::npos;
         at = path.find(shortForm, at + fullForm.size()))
        path.replace(at, shortForm.size(), fullForm);
    return path;
}

// The reason is appended after a blank line only when the writer gave one.
void ReportWriteFailure(const std::string& path, const std::string& error) {
    ShowError("Could not write the file " + path + (error.empty() ? std::string() : ":\n\n" + error));
}

// The size shown is the one the caller read from the object before the attempt; the casts to long
// match the %ld conversions.
void ReportReplaceFailure(uint32_t width, uint32_t height, const std::string& why) {
    ShowError(StrFormat(
        "Could not replace the texture. Please, make sure that:\n\n    - your graphic file is a "
        "valid one\n    - your texture is %ldx%ld",
        long(width), long(height)) + (why.empty() ? std::string() : "\n\n" + why));
}

}  // namespace

// The error is shown first, then every message in order with its own icon; the returned changed
// flag lets callers mark the document modified only when the level really changed.
bool ShowExchangeResult(const ExchangeResult& result) {
    if (!result.error.empty()) ShowError(result.error);
    for (const ExchangeMessage& m : result.messages) ShowMessage(m.text, kEditorCaption, MsgButtons::Ok, m.icon);
    return result.changed;
}

namespace {

// Marks the node modified with a pane refresh, then shows it again under its current name.
void Refresh(CHandleBase& node) {
    node.OnModified(true);
    node.ShowInPane(node.GetName());
}

}  // namespace

// The node's text with "/" made "-", as a proposed file name.
static std::string ProposedName(const CHandleBase& node) {
    // A node named "Lara/Head" proposes "Lara-Head", as "/" would be read as a directory
    // separator.
    std::string name = node.GetName();
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
}

// Returns an empty string when the user cancels, which every caller treats as "do nothing".
std::string AskSavePath(const CHandleBase& node, const std::string& filter, const std::string& ext) {
    SaveFileRequest request;
    // The proposed name always carries the extension, e.g. "Lara-Head.tga" for ext "tga".
    request.initialPath = ProposedName(node) + "." + ext;
    // MFC filters end with "||"; the chooser takes wx's form.
    request.filter = filter;
    while (!request.filter.empty() && request.filter.back() == '|') request.filter.pop_back();
    std::string path = ChooseSaveFile(nullptr, request);
    // The extension is added only when the chosen file name itself has no dot; a dot in a
    // directory name does not count, as only FileNameOf's part is searched.
    if (!path.empty() && FileNameOf(path).find('.') == std::string::npos) path += "." + ext;
    return path;
}

// A function-local static, so the query exists from its first use, and an empty query means no
// animation is known.
static CurrentAnimationQuery& AnimationQuery() {
    static CurrentAnimationQuery query;
    return query;
}

// Installs the new query and hands back the one it replaced, so a caller can put it back later.
CurrentAnimationQuery SetCurrentAnimationQuery(CurrentAnimationQuery query) {
    CurrentAnimationQuery previous = std::move(AnimationQuery());
    AnimationQuery() = std::move(query);
    return previous;
}

// A sprite node's object is taken as a sprite list and any other node's as a moveable; both are
// reached through their CTrObjGfx base, so the texture code is shared.
bool ExportObjectTexture(CHandleBase& node, const std::string& chosenPath) {
    auto* gfx = static_cast<CTrObjGfx*>(node.GetType() == HandleTypeSprite
                                            ? static_cast<CTrObjGfx*>(static_cast<CTrLstSpr*>(node.GetObject()))
                                            : static_cast<CTrObjGfx*>(static_cast<CTrMvb*>(node.GetObject())));
    // A node whose object is gone exports nothing and asks for no file.
    if (!gfx) return false;
    std::string path = chosenPath.empty() ? AskSavePath(node, kTgaFilter, "tga") : chosenPath;
    if (path.empty()) return false;
    wxBusyCursor wait;
    std::string error;
    // The picture is written as TGA; a failure shows the path and the writer's reason.
    if (!gfx->ExportTga(path, false, &error)) {
        ReportWriteFailure(path, error);
        return false;
    }
    return true;
}

// Picks the object the same way as ExportObjectTexture, then loads the chosen picture over its
// texture.
bool ReplaceObjectTexture(CHandleBase& node, const std::string& chosenPath) {
    CTrObjGfx* gfx = node.GetType() == HandleTypeSprite
                         ? static_cast<CTrObjGfx*>(static_cast<CTrLstSpr*>(node.GetObject()))
                         : static_cast<CTrObjGfx*>(static_cast<CTrMvb*>(node.GetObject()));
    if (!gfx) return false;
    std::string path = chosenPath.empty() ? ChooseOpenFile(kPictureFilter) : chosenPath;
    if (path.empty()) return false;
    wxBusyCursor wait;
    std::string why;
    bool ok = false;
    // A thrown exception is turned into the reason text, so it ends in the same failure message as
    // a refused picture.
    try {
        ok = gfx->ReplaceTexture(path, &why);
    } catch (const std::exception& e) {
        why = ExceptionText(e);
    }
    if (!ok) {
        // The message names the texture's own width and height, the size the picture has to match.
        ReportReplaceFailure(gfx->width, gfx->height, why);
        return false;
    }
    // Only a successful replacement marks the document modified and redraws the pane.
    Refresh(node);
    return true;
}

// ---- CHandleMesh ----

CHandleMesh::CHandleMesh(CNodeTree* tree, void* object, bool isStatic, int32_t meshIndex)
    : CHandleBase(tree, object, EditPaneMesh), m_bStatic(isStatic), m_nMeshIndex(isStatic ? 0 : meshIndex) {}

// The node owns its menu, so it is freed with the node.
CHandleMesh::~CHandleMesh() { ReleaseContextMenu(); }

// Only a static-mesh node's object is a CTrStatMsh; for a moveable's mesh this is null.
CTrStatMsh* CHandleMesh::StaticMesh() const {
    return m_bStatic ? static_cast<CTrStatMsh*>(m_pObject) : nullptr;
}
// The reverse of StaticMesh: a moveable's mesh node has the whole moveable as its object, and the
// mesh is picked by m_nMeshIndex.
CTrMvb* CHandleMesh::Moveable() const {
    return m_bStatic ? nullptr : static_cast<CTrMvb*>(m_pObject);
}

// Builds a separate one-mesh list from the moveable's mesh at m_nMeshIndex, so the file and
// texture code for lists can serve a single moveable mesh; null for a static mesh or an index
// outside the moveable's meshes.
std::unique_ptr<CTrLstMsh> CHandleMesh::OneMeshList() const {
    CTrMvb* mvb = Moveable();
    if (!mvb || m_nMeshIndex < 0 || uint32_t(m_nMeshIndex) >= mvb->meshCount()) return nullptr;
    return std::make_unique<CTrLstMsh>(*mvb, m_nMeshIndex, 0, 0);
}

// Any earlier menu is freed first, so at most one menu per node exists; m_pMenu keeps ownership.
wxMenu* CHandleMesh::CreateContextMenu() {
    ReleaseContextMenu();
    m_pMenu = new wxMenu;
    if (m_bStatic) {
        // Static meshes and a moveable's meshes use separate command ids for the same actions;
        // OnCommand maps each pair to one method, and "&&" shows a single "&" in the menu text.
        AppendCommand(*m_pMenu, 32804, "Clear mesh");
        AppendCommand(*m_pMenu, 32802, "Export to 3DS");
        AppendCommand(*m_pMenu, 32803, "Import from 3DS");
        AppendCommand(*m_pMenu, 32805, "Export as .TRSMH");
        AppendCommand(*m_pMenu, 32806, "Import from .TRSMH");
        AppendCommand(*m_pMenu, 32812, "Export texture as .TGA");
        AppendCommand(*m_pMenu, 32813, "Load && replace texture");
        AppendCommand(*m_pMenu, 32832, "Delete");
    } else {
        AppendCommand(*m_pMenu, 32786, "Clear mesh");
        AppendCommand(*m_pMenu, 32780, "Export to 3DS");
        AppendCommand(*m_pMenu, 32781, "Import from 3DS");
        AppendCommand(*m_pMenu, 32791, "Export as .TRMSH");
        AppendCommand(*m_pMenu, 32792, "Import from .TRMSH");
        AppendCommand(*m_pMenu, 32838, "Export texture as .TGA");
        AppendCommand(*m_pMenu, 32839, "Load && replace texture");
    }
    return m_pMenu;
}

void CHandleMesh::ReleaseContextMenu() {
    delete m_pMenu;
    m_pMenu = nullptr;
}

void CHandleMesh::OnCommand(int id) {
    switch (id) {
    // Both id sets lead to the same handler, which picks the static or moveable path from
    // m_bStatic.
    case 32786: case 32804: ClearMesh(); break;
    case 32791: case 32805: ExportMeshFile(); break;
    case 32792: case 32806: ImportMeshFile(nullptr); break;
    case 32838: case 32812: ExportMeshTexture(); break;
    case 32839: case 32813: ReplaceMeshTexture(); break;
    // Delete exists only for static meshes; a moveable's mesh goes with its moveable.
    case 32832: if (m_bStatic) DeleteStaticMesh(); break;
    case 32780: case 32802: ExportMesh3ds(); break;
    case 32781: case 32803: ImportMesh3ds(); break;
    default: break;
    }
}

void CHandleMesh::ShowInPane(const std::string&) {
    if (IEditPane* pane = GetEditPane()) pane->SetHandle(this);
}

// The pane is told that the object changed in place before the document is marked modified.
void CHandleMesh::OnModified(bool refreshPane) {
    if (refreshPane) ObjectChangedInPlace();
    SetModified();
}

// Only a static mesh takes its label and icon from the catalog, looked up by game, level name and
// object id.
void CHandleMesh::ShowCatalogName() {
    CTrStatMsh* mesh = m_bStatic ? StaticMesh() : nullptr;
    if (!mesh) return;  // a moveable's mesh is named by its place
    const CatalogStaticMeshEntry e = GetCatalog().GetStaticMeshEntry(GetGameIndex(), GetLevelName(), mesh->objectId);
    SetLabel(e.name, e.icon);
}

// Both the static mesh and the moveable are handled as a mesh list; a static mesh's index is
// always 0.
void CHandleMesh::ClearMesh() {
    auto* list = static_cast<CTrLstMsh*>(m_bStatic ? static_cast<CTrLstMsh*>(StaticMesh())
                                                   : static_cast<CTrLstMsh*>(Moveable()));
    // The unsigned cast also rejects a negative index: -1 becomes 4294967295, which no mesh count
    // reaches.
    if (!list || uint32_t(m_nMeshIndex) >= list->meshCount()) return;
    list->ClearMesh(unsigned(m_nMeshIndex));
    Refresh(*this);
}

bool CHandleMesh::ExportMeshFile(const std::string& chosenPath) {
    const std::string ext = m_bStatic ? "trsmh" : "trmsh";
    std::string path = chosenPath;
    if (path.empty()) {
        path = AskSavePath(*this,
                           m_bStatic ? "TR Static Mesh files (*.trsmh)|*.trsmh||"
                                     : "TR Mesh files (*.trmsh)|*.trmsh||",
                           ext);
        if (path.empty()) return false;
    }
    // A chosen path is completed too, so "head.trm" is saved as "head.trmvb"-style full form: here
    // "head.trm" becomes "head.trmsh".
    path = CompleteExtension(path, m_bStatic ? ".trs" : ".trm", "." + ext);
    wxBusyCursor wait;
    std::string error;
    bool ok = false;
    if (m_bStatic) {
        ok = StaticMesh() && StaticMesh()->SaveFile(path, &error);
    } else {
        // A moveable's mesh is written as a one-mesh list, the same form its import reads back.
        auto one = OneMeshList();
        ok = one && one->SaveFile(path, &error);
    }
    if (!ok) ReportWriteFailure(path, error);
    return ok;
}

// Same split as ExportMeshFile: the static mesh writes its own texture, a moveable's mesh the page
// of its one-mesh list.
bool CHandleMesh::ExportMeshTexture(const std::string& chosenPath) {
    std::string path = chosenPath.empty() ? AskSavePath(*this, kTgaFilter, "tga") : chosenPath;
    if (path.empty()) return false;
    wxBusyCursor wait;
    std::string error;
    bool ok = false;
    if (m_bStatic) {
        ok = StaticMesh() && StaticMesh()->ExportTga(path, false, &error);
    } else {
        auto one = OneMeshList();
        ok = one && one->ExportTga(path, false, &error);
    }
    if (!ok) ReportWriteFailure(path, error);
    return ok;
}

bool CHandleMesh::ReplaceMeshTexture(const std::string& chosenPath) {
    std::string path = chosenPath.empty() ? ChooseOpenFile(kPictureFilter) : chosenPath;
    if (path.empty()) return false;
    wxBusyCursor wait;
    bool ok = false;
    // The reported size starts at 0 and is replaced by the object's size as soon as one is found,
    // so a missing object still gives a message.
    uint32_t w = 0, h = 0;
    std::string why;
    try {
        if (m_bStatic) {
            if (CTrStatMsh* sm = StaticMesh()) {
                w = sm->width;
                h = sm->height;
                ok = sm->ReplaceTexture(path, &why);
            }
        } else if (CTrMvb* mvb = Moveable()) {
            w = mvb->width;
            h = mvb->height;
            auto one = OneMeshList();
            if (one) {
                // The picture is of the mesh's own page, as its export wrote it.
                w = one->width;
                h = one->height;
                // The picture replaces the texture of the one-mesh copy, whose mesh 0 is then
                // written back over the moveable's mesh at m_nMeshIndex; both steps have to
                // succeed.
                ok = one->ReplaceTexture(path, &why) && mvb->ReplaceMesh(*one, 0, unsigned(m_nMeshIndex));
            }
        }
    } catch (const std::exception& e) {
        // Any exception in either step counts as a failed replacement, with its text as the
        // reason.
        ok = false;
        why = ExceptionText(e);
    }
    if (!ok) {
        ReportReplaceFailure(w, h, why);
        return false;
    }
    Refresh(*this);
    return true;
}

// A given source is a static mesh taken directly, with no file chooser; the pane is shown again
// whether or not the level changed.
void CHandleMesh::ImportMeshFile(CTrStatMsh* source) {
    if (source) {
        if (CTrStatMsh* sm = StaticMesh())
            if (ShowExchangeResult(lithoscope::ImportStaticMesh(*m_pLevel, *sm, *source))) OnModified(true);
        ShowInPane(m_szName);
        return;
    }
    // With no source, the user picks a file of the node's kind and the load runs in
    // ImportMeshFileFrom.
    std::string path = ChooseOpenFile(m_bStatic ? "TR Static Mesh files (*.trsmh)|*.trsmh||"
                                                    : "TR Mesh files (*.trmsh)|*.trmsh||");
    if (!path.empty()) ImportMeshFileFrom(path);
}

// A load failure becomes the result's error, so ShowExchangeResult reports it and returns false,
// leaving the document unmodified.
void CHandleMesh::ImportMeshFileFrom(const std::string& path) {
    wxBusyCursor wait;
    ExchangeResult result;
    ObjectFileFailure failure;
    if (CTrStatMsh* sm = StaticMesh()) {
        if (auto loaded = CTrStatMsh::LoadFile(path, &failure))
            result = lithoscope::ImportStaticMesh(*m_pLevel, *sm, *loaded);
        else
            result.error = ObjectImportFailureText("static mesh", failure);
    } else if (CTrMvb* mvb = Moveable()) {
        // A moveable's mesh is read as a mesh list and put in at m_nMeshIndex.
        if (auto loaded = CTrLstMsh::LoadFile(path, &failure))
            result = ImportMesh(*m_pLevel, *mvb, unsigned(m_nMeshIndex), *loaded);
        else
            result.error = ObjectImportFailureText("mesh", failure);
    }
    if (ShowExchangeResult(result)) OnModified(true);
    ShowInPane(m_szName);
}

void CHandleMesh::DeleteStaticMesh() {
    CTrStatMsh* sm = StaticMesh();
    // Nothing happens unless the user confirms.
    if (!sm || !Confirm("Are you sure you want to delete this static mesh ?")) return;
    // The pane gives up what it holds of the mesh before the level deletes it.
    if (IEditPane* pane = GetEditPane()) pane->ReleaseResources();
    const ExchangeResult result = lithoscope::DeleteStaticMesh(*m_pLevel, *sm);
    if (!ShowExchangeResult(result)) {
        ShowInPane(m_szName);  // refused: it stays, shown again
        return;
    }
    // With the object gone, every later call on this node finds a null StaticMesh and returns
    // early.
    m_pObject = nullptr;  // deleted
    OnModified(false);
    // Refilling the collection comes last, after this node no longer touches the mesh.
    RepopulateCollection(HandleTypeStaticMeshes);
}

// Used after a mesh was replaced from outside this node.
void CHandleMesh::ShowReplaced() {
    OnModified(true);
    ShowInPane(m_szName);
}

// ---- CHandleMoveable ----

CHandleMoveable::CHandleMoveable(CNodeTree* tree, CTrMvb* moveable)
    : CHandleBase(tree, moveable, EditPaneMoveable) {}

// As for a mesh node, the menu is owned by the node.
CHandleMoveable::~CHandleMoveable() { ReleaseContextMenu(); }

// The node's object is the moveable itself; null once it has been deleted.
CTrMvb* CHandleMoveable::Moveable() const { return static_cast<CTrMvb*>(m_pObject); }

// Frees any earlier menu first, as for mesh nodes.
wxMenu* CHandleMoveable::CreateContextMenu() {
    ReleaseContextMenu();
    m_pMenu = new wxMenu;
    AppendCommand(*m_pMenu, 32788, "Clear meshes");
    AppendCommand(*m_pMenu, 32825, "Remove sounds");
    AppendCommand(*m_pMenu, 32834, "Delete");
    AppendCommand(*m_pMenu, 32797, "Export to 3DS");
    AppendCommand(*m_pMenu, 32787, "Import from 3DS");
    AppendCommand(*m_pMenu, 32841, "Export to Fairy");
    AppendCommand(*m_pMenu, 32798, "Export as .TRMVB");
    AppendCommand(*m_pMenu, 32799, "Import from .TRMVB");
    AppendCommand(*m_pMenu, 32814, "Export texture as .TGA");
    AppendCommand(*m_pMenu, 32815, "Load && replace texture");
    return m_pMenu;
}

void CHandleMoveable::ReleaseContextMenu() {
    delete m_pMenu;
    m_pMenu = nullptr;
}

// The texture commands use the shared helpers, which take a non-sprite node's object as a
// moveable.
void CHandleMoveable::OnCommand(int id) {
    switch (id) {
    case 32788: ClearMoveableMeshes(); break;
    case 32825: RemoveMoveableSounds(); break;
    case 32834: DeleteMoveable(); break;
    case 32841: ExportMoveableFairy(); break;
    case 32798: ExportMoveableFile(); break;
    case 32799: ImportMoveableFile(nullptr); break;
    case 32814: ExportObjectTexture(*this); break;
    case 32815: ReplaceObjectTexture(*this); break;
    case 32797: ExportMoveable3ds(); break;
    case 32787: ImportMoveable3ds(); break;
    default: break;
    }
}

// A repopulation adds nothing, and children are made only for level versions 1 to 4.
void CHandleMoveable::Populate(bool repopulate) {
    CTrMvb* mvb = Moveable();
    if (repopulate || !mvb || m_pLevel->version < 1 || m_pLevel->version > 4) return;
    // Each child shares the moveable and has its mesh index; for i = 2 and firstMesh = 10 the
    // label is "Mesh_002 (#0012)".
    for (uint32_t i = 0; i < mvb->meshCount(); ++i)
        InsertChild(new CHandleMesh(m_pTree, mvb, false, int32_t(i)),
                    StrFormat("Mesh_%.3d (#%.4d)", int(i), int(i) + int(mvb->firstMesh)), 0, false);
}

void CHandleMoveable::ShowInPane(const std::string&) {
    if (IEditPane* pane = GetEditPane()) pane->SetHandle(this);
}

void CHandleMoveable::OnModified(bool refreshPane) {
    if (refreshPane) ObjectChangedInPlace();
    SetModified();
}

void CHandleMoveable::ShowCatalogName() {
    CTrMvb* mvb = Moveable();
    if (!mvb) return;
    // The moveable's description follows its id, as a load would give it: the collection
    // names it from there when it fills again, and its body and companion come from it.
    std::unique_ptr<CatalogMoveableEntry> entry =
        GetCatalog().GetMoveableEntry(GetGameIndex(), GetLevelName(), mvb->objectId);
    // Compared before the fields are overwritten, so it tells whether body or companion actually
    // change.
    const bool companions = mvb->useBodyFrom != entry->useBodyFrom || mvb->showWith != entry->showWith;
    mvb->useBodyFrom = entry->useBodyFrom;
    mvb->showWith = entry->showWith;
    // The label is set before the entry is moved into the moveable; after the move, entry no
    // longer holds it.
    SetLabel(entry->name, entry->icon);
    mvb->SetCatalogEntry(std::move(entry));
    // The pane showing it draws the new body and companion.
    if (companions && m_pTree && m_hItem.IsOk() && m_pTree->GetSelection() == m_hItem) ShowInPane(m_szName);
}

void CHandleMoveable::ClearMoveableMeshes() {
    CTrMvb* mvb = Moveable();
    if (!mvb) return;
    // Every mesh is cleared in place, so the mesh children keep valid indices.
    for (uint32_t i = 0; i < mvb->meshCount(); ++i) mvb->ClearMesh(i);
    Refresh(*this);
}

void CHandleMoveable::RemoveMoveableSounds() {
    CTrMvb* mvb = Moveable();
    if (!mvb) return;
    // The result's messages are shown, and the node is refreshed either way.
    ShowExchangeResult(lithoscope::RemoveMoveableSounds(*m_pLevel, *mvb));
    Refresh(*this);
}

void CHandleMoveable::DeleteMoveable() {
    CTrMvb* mvb = Moveable();
    // Nothing happens unless the user confirms.
    if (!mvb || !Confirm("Are you sure you want to delete this moveable ?")) return;
    // The pane gives up what it holds of the moveable before the level deletes it.
    if (IEditPane* pane = GetEditPane()) pane->ReleaseResources();
    // The mesh children point at the moveable: they go before it does.
    if (m_bExpanded) DeleteChildren();
    const ExchangeResult result = lithoscope::DeleteMoveable(*m_pLevel, *mvb);
    if (!ShowExchangeResult(result)) {
        // A refused delete leaves the moveable in place, so the children removed above are built
        // again.
        RebuildMeshChildren();
        ShowInPane(m_szName);  // refused: it stays, shown again
        return;
    }
    // With the object gone, every later call on this node finds a null Moveable and returns early.
    m_pObject = nullptr;  // deleted
    OnModified(false);
    // The repopulation comes last as it may delete this node.
    RepopulateCollection(HandleTypeMoveables);
}

// The query gives a one-based animation number, and 0 or less means none: shown 3 gives index 2,
// and no query gives 0.
int CHandleMoveable::CurrentAnimation() const {
    const int shown = AnimationQuery() ? AnimationQuery()(m_pFrame) : 0;
    return shown > 0 ? shown - 1 : 0;
}

// The animation is picked before the file; cancelling either ends the command with nothing
// written.
bool CHandleMoveable::ExportMoveableFairy(const std::string& chosenPath) {
    CTrMvb* mvb = Moveable();
    if (!mvb) return false;
    CExportMvbl picker(mvb->animations.get(), CurrentAnimation(), DialogParent());
    if (RunModalDialog(picker) != wxID_OK) return false;
    const int anim = picker.m_nSelectedAnim;
    std::string path = chosenPath.empty()
                           ? AskSavePath(*this, "Fairy files (*.fkeys)|*.fkeys||", "fkeys")
                           : chosenPath;
    if (path.empty()) return false;
    wxBusyCursor wait;
    std::string error;
    if (!ExportMoveableFkeys(mvb, path, m_pLevel, anim, &error)) {
        ReportWriteFailure(path, error);
        return false;
    }
    return true;
}

// Returns false on a cancelled chooser, a missing moveable or a failed write.
bool CHandleMoveable::ExportMoveableFile(const std::string& chosenPath) {
    CTrMvb* mvb = Moveable();
    if (!mvb) return false;
    std::string path = chosenPath.empty()
                           ? AskSavePath(*this, "TR Moveable files (*.trmvb)|*.trmvb||", "trmvb")
                           : chosenPath;
    if (path.empty()) return false;
    // "run.trm" becomes "run.trmvb"; a path already holding ".trmvb" is left as it is.
    path = CompleteExtension(path, ".trm", ".trmvb");
    wxBusyCursor wait;
    std::string error;
    if (!mvb->SaveFile(path, &error)) {
        ReportWriteFailure(path, error);
        return false;
    }
    return true;
}

void CHandleMoveable::ImportMoveableFile(CTrMvb* source) {
    CTrMvb* mvb = Moveable();
    if (!mvb) return;
    // A given source is imported with default MoveableParts and no dialogs; the node is refreshed
    // only when the level changed.
    if (source) {
        const ExchangeResult result = ImportMoveable(*m_pLevel, *mvb, *source, MoveableParts(), &GetCatalog());
        if (result.changed) ShowReplaced();
        ShowExchangeResult(result);
        return;
    }
    // The parts to import are chosen before the file; cancelling either does nothing.
    CImportData choices(DialogParent());
    if (RunModalDialog(choices) != wxID_OK) return;
    std::string path = ChooseOpenFile("TR moveable files (*.trmvb)|*.trmvb||");
    if (!path.empty())
        ImportMoveableFileFrom(path, choices.GetMeshes(), choices.GetAnimations(),
                               choices.m_nKeepDummies != 0);
}

// Does nothing on a collapsed node; the flag is cleared while Populate runs and set again
// afterwards.
void CHandleMoveable::RebuildMeshChildren() {
    if (!m_bExpanded) return;
    m_bExpanded = false;
    Populate(false);
    m_bExpanded = true;
}

void CHandleMoveable::ImportMoveableFileFrom(const std::string& path, bool meshes, bool animations,
                                             bool keepDummies) {
    CTrMvb* mvb = Moveable();
    if (!mvb) return;
    wxBusyCursor wait;
    ObjectFileFailure failure;
    // A load failure is shown with its reason, and the level is not touched.
    auto loaded = CTrMvb::LoadFile(path, &failure);
    if (!loaded) {
        ShowError(ObjectImportFailureText("moveable", failure));
        return;
    }
    MoveableParts parts;
    parts.meshes = meshes;
    parts.animations = animations;
    parts.keepDummies = keepDummies;
    const ExchangeResult result = ImportMoveable(*m_pLevel, *mvb, *loaded, parts, &GetCatalog());
    // Whether meshes were asked for decides whether the mesh children are rebuilt.
    if (result.changed) ShowReplaced(meshes);
    ShowExchangeResult(result);
}

void CHandleMoveable::ShowReplaced(bool meshesChanged) {
    // Mesh children hold indices into the old meshes.
    if (meshesChanged && m_bExpanded) {
        // Children are rebuilt only when meshes were replaced and the node is expanded, since they
        // index the moveable's meshes.
        DeleteChildren();
        RebuildMeshChildren();
    }
    {
        wxBusyCursor wait;
        // Named, in every window, by the catalog's entry for the id it now has.
        ObjectIdChanged();
    }
    // Marks the document modified and redraws the pane once the id-based names are in place.
    Refresh(*this);
}

// ---- makers ----

CHandleBase* CreateMoveableNode(CNodeTree* tree, CTrMvb* moveable) {
    return new CHandleMoveable(tree, moveable);
}
// A static mesh node always uses mesh index 0.
CHandleBase* CreateStaticMeshNode(CNodeTree* tree, CTrStatMsh* mesh) {
    return new CHandleMesh(tree, mesh, true, 0);
}

}  // namespace lithoscope
