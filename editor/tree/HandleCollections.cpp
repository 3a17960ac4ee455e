// Root node, the object collections and the sounds node.
#include "editor/tree/HandleCollections.h"

#include <cstdio>

#include <wx/menu.h>
#include <wx/utils.h>

#include "batch/AppSettings.h"
#include "editor/common/EditorHost.h"
#include "editor/common/EditorMessages.h"
#include "editor/common/ModalHook.h"
#include "editor/common/PaneInterfaces.h"
#include "editor/tree/NodeHandlers.h"
#include "level/GameCatalog.h"
#include "level/RoomSprites.h"
#include "level/SoundList.h"
#include "level/TrLevel.h"
#include "level/TrLstMsh.h"
#include "level/TrLstSpr.h"
#include "level/TrMvb.h"
#include "platform/Files.h"
#include "platform/Messages.h"

namespace lithoscope {

namespace {
// Accepts only a non-null level whose version lies in 1 through 4; any other version makes the
// collections show no children.
bool LevelVersionValid(const CTrLevel* level) {
    return level && level->version >= 1 && level->version <= 4;
}

// Inserts a collection under the root, with a placeholder, and expands it at once.
CHandleBase* AddCollection(CHandleBase& root, CHandleBase* node, const char* tag) {
    // The caption's text and icon come from the catalog section named by tag, for this game and
    // level name.
    CatalogCaption caption =
        root.GetCatalog().GetSectionCaption(root.GetGameIndex(), root.GetLevelName(), tag);
    wxTreeItemId item = root.InsertChild(node, caption.text, caption.icon, true);
    // An invalid item means the root has no item of its own; InsertChild has then deleted node, so
    // null is returned and the tree's collection pointer stays null.
    if (!item.IsOk()) return nullptr;
    node->m_hItem = wxTreeItemId();  // set by the first expansion
    // Runs the first expansion right away, so the collection shows its children as soon as the
    // root is built, without a click.
    node->Expand(item);
    return node;
}
}  // namespace

CHandleBase* CreateRootNode(CNodeTree* tree) { return new CHandleRootTR123(tree); }

// Builds one export file name in folder. A moveable keeps up to 20 characters of the level name,
// any other kind 19, and n is padded to at least three digits. For example, level "city", a
// moveable and n = 7 give "city_MVB007.trmvb"; n = 1234 gives "city_MVB1234.trmvb". Any kind that
// is neither moveable nor static mesh is named as a sprite.
std::string ExportAllFileName(const std::string& folder, const std::string& levelName,
                              int32_t kind, int n) {
    const char* tag = kind == TrKindMoveable ? "MVB" : kind == TrKindStaticMesh ? "SMH" : "SPR";
    const char* ext = kind == TrKindMoveable ? "trmvb" : kind == TrKindStaticMesh ? "trsmh" : "trspr";
    std::string cut = levelName.substr(0, kind == TrKindMoveable ? 20 : 19);
    char number[16];
    std::snprintf(number, sizeof number, "%.3d", n);
    return JoinPath(folder, cut + "_" + tag + number + "." + ext);
}

// ---- root ----

CHandleRootTR123::~CHandleRootTR123() { delete m_pMenu; }

void CHandleRootTR123::Populate(bool repopulate) {
    // The root is populated once; a repopulation is left to the collections themselves, so asking
    // for one here does nothing.
    if (repopulate || !m_pTree) return;
    // The tree keeps the three collection handlers so that RepopulateCollection and
    // AddResourcesFromLevel can reach them; each may be null when its insertion failed.
    m_pTree->m_pMoveablesNode = AddCollection(*this, new CHandleMoveables(m_pTree), "moveables");
    m_pTree->m_pStaticMeshesNode =
        AddCollection(*this, new CHandleStaticMeshes(m_pTree), "static_meshes");
    m_pTree->m_pSpritesNode = AddCollection(*this, new CHandleSprites(m_pTree), "sprites");
    // Only levels above version 3 get the extra tile node for the misc chunk.
    if (m_pLevel && m_pLevel->version > 3) {
        CHandleBase* tile = CreateTileNode(m_pTree, &m_pLevel->miscChunk, 1);
        InsertChild(tile, "Font & sky", GetCatalog().GetIconId("Sky"), false);
    }
    CatalogCaption sounds = GetCatalog().GetSectionCaption(GetGameIndex(), GetLevelName(), "sounds");
    InsertChild(new CHandleSounds(m_pTree), sounds.text, sounds.icon, false);
}

wxMenu* CHandleRootTR123::CreateContextMenu() {
    // Frees any popup still held from an earlier call before building the next one.
    ReleaseContextMenu();
    const CatalogMenu* popup = GetCatalog().PopupMenu(GetGameIndex());
    // No popup is shown when the catalog has none for this game.
    if (!popup) return nullptr;
    m_pMenu = BuildCatalogMenu(*popup);
    return m_pMenu;
}

void CHandleRootTR123::ReleaseContextMenu() {
    delete m_pMenu;
    m_pMenu = nullptr;
}

// The table menu has already turned the chosen item into its command number, the index of the
// edition's "Add resource" item.
void CHandleRootTR123::OnCommand(int id) { AddResourcesFromLevel(id); }

// Loads the catalog level named by the chosen item and copies each listed resource into this
// level. An object whose id already has a node takes over the source object in place; an id with
// no node becomes a new object of its collection. Every failure adds one line to a single report,
// shown at the end.
void CHandleRootTR123::AddResourcesFromLevel(int id) {
    if (!m_pTree || !m_pLevel) return;
    const int game = GetGameIndex();
    const ResourceMenuItem* item = GetCatalog().FindResourceItem(game, id);
    if (!item) return;
    const std::string folder = GetCatalog().DataPath(game);
    // An empty result means no case-insensitive match was found; the plain joined path is then
    // tried, so the load error still names a path.
    std::string path = FindFileNoCase(folder, item->file);
    if (path.empty()) path = folder + item->file;
    // The source level is owned here and freed on return; the objects taken from it are left empty
    // by their take-over.
    auto source = std::make_unique<CTrLevel>();
    if (!source->Load(path, false, true, &GetCatalog())) {
        ShowError("Can't load the level " + path + " to get the data");
        return;
    }
    // The casts rely on Populate of the root having stored these exact handler types; a collection
    // that failed to insert is null, and its resources are then skipped without an error.
    auto* moveables = static_cast<CHandleMoveables*>(m_pTree->m_pMoveablesNode);
    auto* statics = static_cast<CHandleStaticMeshes*>(m_pTree->m_pStaticMeshesNode);
    auto* sprites = static_cast<CHandleSprites*>(m_pTree->m_pSpritesNode);
    std::string errors;
    char line[512];
    for (const CatalogResource& r : item->resources) {
        // Each step looks the collections up again: a repopulation replaces their children.
        switch (r.kind) {
        case TrKindStaticMesh:
            if (CTrStatMsh* mesh = source->FindStaticMesh(r.id)) {
                // When reached through RunCommand, a repopulation asked for by an import is
                // deferred until the command ends, so the cached collections and the nodes found
                // here stay alive for the whole loop.
                CHandleBase* node = statics ? statics->FindChildNode(r.id) : nullptr;
                if (node) node->ImportMeshFile(mesh);
                else if (statics) statics->ImportNewStaticMeshFile(mesh);
            } else {
                std::snprintf(line, sizeof line, "Could not find static mesh #%ld in level %s\n",
                              long(r.id), item->file.c_str());
                errors += line;
            }
            break;
        case TrKindMoveable:
            if (CTrMvb* mvb = source->FindMoveable(r.id)) {
                CHandleBase* node = moveables ? moveables->FindChildNode(r.id) : nullptr;
                if (node) node->ImportMoveableFile(mvb);
                else if (moveables) moveables->ImportNewMoveableFile(mvb);
            } else {
                std::snprintf(line, sizeof line, "Could not find moveable #%ld in level %s\n",
                              long(r.id), item->file.c_str());
                errors += line;
            }
            break;
        case TrKindSprite:
            if (CTrLstSpr* spr = source->FindSpriteSequence(r.id)) {
                CHandleBase* node = sprites ? sprites->FindChildNode(r.id) : nullptr;
                // Only a take-over of an existing sprite sequence is checked: a non-empty refusal
                // text rejects it and joins the report, while a sequence added as new is never
                // checked.
                const std::string refused =
                    node ? SpriteResourceRefusal(*m_pLevel, *static_cast<const CTrLstSpr*>(node->GetObject()),
                                                 spr->sprites.size(), item->file)
                         : std::string();
                if (!refused.empty()) errors += refused;
                else if (node) node->ImportSpriteFile(spr);
                else if (sprites) sprites->ImportNewSpriteFile(spr);
            } else {
                std::snprintf(line, sizeof line, "Could not find sprite #%ld in level %s\n",
                              long(r.id), item->file.c_str());
                errors += line;
            }
            break;
        default: break;
        }
    }
    // The success message appears only when no resource failed or was refused.
    if (errors.empty()) ShowMessage("Resource(s) successfully added !", kEditorCaption);
    else ShowError(errors);
}

// ---- sounds ----

void CHandleSounds::ShowInPane(const std::string&) {
    // The sounds node binds itself to the pane only when the frame's current pane is of its kind.
    if (IEditPane* pane = GetEditPane()) pane->SetHandle(this);
}

// ---- collections ----

CHandleCollection::~CHandleCollection() { delete m_pMenu; }

// Called by the tree once the popup has returned, and at the start of each CreateContextMenu, so
// at most one popup is held.
void CHandleCollection::ReleaseContextMenu() {
    delete m_pMenu;
    m_pMenu = nullptr;
}

// Builds the children from the level's current object list, remembered in m_shown. A first
// population adds children without deleting; a repopulation deletes and rebuilds them. For
// example, with [A, B] shown, a re-expansion that finds [A, B] keeps the children, while [A, B, C]
// after an import rebuilds them all. An invalid version empties the list.
void CHandleCollection::Populate(bool repopulate) {
    if (!m_pTree) return;
    std::vector<void*> objects = LevelVersionValid(m_pLevel) ? CurrentObjects() : std::vector<void*>();
    // A re-expansion of unchanged children keeps them: the control may be expanding the
    // collection to show the very child it is selecting.
    if (repopulate && m_pTree->IsExpanding() && objects == m_shown) return;
    if (repopulate) DeleteChildren();
    m_shown = objects;
    if (LevelVersionValid(m_pLevel)) AddChildren();
}

namespace {
// Lists the raw pointers of an owning list in its order, null entries included; AddChildren skips
// those nulls.
template <class List>
std::vector<void*> ObjectsOf(const List& list) {
    std::vector<void*> out;
    for (const auto& p : list) out.push_back(p.get());
    return out;
}
}  // namespace

std::vector<void*> CHandleMoveables::CurrentObjects() const { return ObjectsOf(m_pLevel->moveableList); }
std::vector<void*> CHandleStaticMeshes::CurrentObjects() const {
    return ObjectsOf(m_pLevel->staticMeshList);
}
std::vector<void*> CHandleSprites::CurrentObjects() const { return ObjectsOf(m_pLevel->spriteList); }

namespace {
// The caller owns the returned menu; each collection stores it in m_pMenu until ReleaseContextMenu
// frees it.
wxMenu* CollectionMenu(std::initializer_list<std::pair<int, const char*>> items) {
    auto* menu = new wxMenu;
    for (const auto& it : items) AppendCommand(*menu, it.first, it.second);
    return menu;
}

// Runs the folder chooser when folder is empty; "" for Cancel.
std::string ExportFolder(const std::string& folder, const char* title) {
    return folder.empty() ? ChooseFolder(title) : folder;
}

// Lists every failed path, one per line, in a single error box.
void ReportFailedWrites(const std::string& failed) {
    if (!failed.empty()) ShowError("Could not write:\n" + failed);
}
}  // namespace

// A catalog entry already stored on the moveable gives its name, icon and body and display links;
// otherwise the catalog is searched by object id, and an unknown id gets an empty name and icon 0.
// The two display settings are copied onto every moveable at each population. Only moveables get a
// placeholder, so only they can be expanded.
void CHandleMoveables::AddChildren() {
    const CLithoscopeSettings& settings = EditorHost()->GetSettings();
    const bool real = settings.m_bShowRealMeshes != 0;
    const bool associated = settings.m_bShowAssociatedMoveable != 0;
    for (auto& mvb : m_pLevel->moveableList) {
        if (!mvb) continue;
        std::string name;
        int icon = 0;
        if (mvb->catalogEntry) {
            name = mvb->catalogEntry->name;
            icon = mvb->catalogEntry->icon;
            mvb->useBodyFrom = mvb->catalogEntry->useBodyFrom;
            mvb->showWith = mvb->catalogEntry->showWith;
        } else {
            auto entry = GetCatalog().GetMoveableEntry(GetGameIndex(), GetLevelName(), mvb->objectId);
            if (entry) {
                name = entry->name;
                icon = entry->icon;
            }
        }
        mvb->showRealMeshes = real ? 1 : 0;
        mvb->showAssociated = associated ? 1 : 0;
        InsertChild(CreateMoveableNode(m_pTree, mvb.get()), name, icon, true);
    }
}

wxMenu* CHandleMoveables::CreateContextMenu() {
    ReleaseContextMenu();
    m_pMenu = CollectionMenu({{CmdMoveablesImport3ds, "Import from 3DS"},
                              {CmdMoveablesImportFile, "Import from .TRMVB"},
                              {CmdMoveablesExportAll, "Export all as TRMVB"}});
    return m_pMenu;
}

void CHandleMoveables::OnCommand(int id) {
    switch (id) {
    case CmdMoveablesImport3ds: ImportNewMoveableFrom3ds(); break;
    case CmdMoveablesImportFile: ImportNewMoveableFile(nullptr); break;
    case CmdMoveablesExportAll: ExportAllMoveables(); break;
    default: break;
    }
}

// With a source, the new moveable takes it over and the source is left empty; without one, the
// user picks a .trmvb file, and Cancel or a load error leaves the level unchanged.
void CHandleMoveables::ImportNewMoveableFile(CTrMvb* source) {
    if (!m_pLevel) return;
    ObjPtr<CTrMvb> mvb(new CTrMvb);
    if (source) {
        wxBusyCursor wait;
        mvb->Clear(true);
        mvb->TakeOver(*source, true, true);
    } else {
        std::string path = ChooseOpenFile("TR Moveable files (*.trmvb)|*.trmvb||");
        if (path.empty()) return;
        wxBusyCursor wait;
        ObjectFileFailure failure;
        std::unique_ptr<CTrMvb> loaded = CTrMvb::LoadFile(path, &failure);
        if (!loaded) {
            ShowError(ObjectImportFailureText("moveable", failure));
            return;
        }
        mvb->Clear(true);
        mvb->TakeOver(*loaded, true, true);
    }
    // The catalog entry is looked up after the take-over, so it matches the imported object id.
    mvb->SetCatalogEntry(GetCatalog().GetMoveableEntry(GetGameIndex(), GetLevelName(), mvb->objectId));
    CTrMvb& taken = *mvb;
    m_pLevel->moveableList.push_back(std::move(mvb));
    // The sound steps run after the moveable has joined the level's list.
    TakeMoveableSounds(*m_pLevel, taken);
    ReportSilentSounds(*m_pLevel, taken);
    SetModified();
    // The list is refreshed last, after the level has been changed and marked modified.
    RepopulateCollection(HandleTypeMoveables);
}

// An empty chosen folder asks the user; Cancel returns false. Otherwise the result is true even
// when some writes failed, those being reported. Null entries are skipped without taking a number,
// so the files run 000, 001, … without gaps.
bool CHandleMoveables::ExportAllMoveables(const std::string& chosen) {
    if (!m_pLevel) return false;
    std::string folder = ExportFolder(chosen, "Choose a folder to save the TRMVB in:");
    if (folder.empty()) return false;
    wxBusyCursor wait;
    std::string failed;
    int n = 0;
    for (const auto& mvb : m_pLevel->moveableList) {
        if (!mvb) continue;
        std::string path = ExportAllFileName(folder, m_pLevel->name, TrKindMoveable, n++);
        if (!mvb->SaveFile(path)) failed += path + "\n";
    }
    ReportFailedWrites(failed);
    return true;
}

void CHandleStaticMeshes::AddChildren() {
    for (auto& mesh : m_pLevel->staticMeshList) {
        if (!mesh) continue;
        CatalogStaticMeshEntry e =
            GetCatalog().GetStaticMeshEntry(GetGameIndex(), GetLevelName(), mesh->objectId);
        InsertChild(CreateStaticMeshNode(m_pTree, mesh.get()), e.name, e.icon, false);
    }
}

wxMenu* CHandleStaticMeshes::CreateContextMenu() {
    ReleaseContextMenu();
    m_pMenu = CollectionMenu({{CmdStaticMeshesImport3ds, "Import from 3DS"},
                              {CmdStaticMeshesImportFile, "Import from .TRSMH"},
                              {CmdStaticMeshesExportAll, "Export all as TRSMH"}});
    return m_pMenu;
}

void CHandleStaticMeshes::OnCommand(int id) {
    switch (id) {
    case CmdStaticMeshesImport3ds: ImportNewStaticMeshFrom3ds(); break;
    case CmdStaticMeshesImportFile: ImportNewStaticMeshFile(nullptr); break;
    case CmdStaticMeshesExportAll: ExportAllStaticMeshes(); break;
    default: break;
    }
}

// Same flow as the moveable import, with no catalog or sound step: a given source is emptied into
// a new mesh, a null one leads to the .trsmh file dialog.
void CHandleStaticMeshes::ImportNewStaticMeshFile(CTrStatMsh* source) {
    if (!m_pLevel) return;
    ObjPtr<CTrStatMsh> mesh(new CTrStatMsh);
    if (source) {
        wxBusyCursor wait;
        mesh->Clear(true);
        mesh->TakeOver(*source);
    } else {
        std::string path = ChooseOpenFile("TR Static Mesh files (*.trsmh)|*.trsmh||");
        if (path.empty()) return;
        wxBusyCursor wait;
        ObjectFileFailure failure;
        std::unique_ptr<CTrStatMsh> loaded = CTrStatMsh::LoadFile(path, &failure);
        if (!loaded) {
            ShowError(ObjectImportFailureText("static mesh", failure));
            return;
        }
        mesh->Clear(true);
        mesh->TakeOver(*loaded);
    }
    m_pLevel->staticMeshList.push_back(std::move(mesh));
    SetModified();
    RepopulateCollection(HandleTypeStaticMeshes);
}

bool CHandleStaticMeshes::ExportAllStaticMeshes(const std::string& chosen) {
    if (!m_pLevel) return false;
    std::string folder = ExportFolder(chosen, "Choose a folder to save the TRSMH in:");
    if (folder.empty()) return false;
    wxBusyCursor wait;
    std::string failed;
    int n = 0;
    // Built afresh from the level's records: the level as loaded or last saved.
    for (const TrStaticMeshRecord& record : m_pLevel->staticMeshes) {
        std::string path = ExportAllFileName(folder, m_pLevel->name, TrKindStaticMesh, n++);
        // A record that cannot be built or saved counts as one failed path, and the export goes on
        // with the next record; n still advances, so each file number matches its record's index.
        try {
            CTrStatMsh mesh(record, *m_pLevel);
            if (!mesh.SaveFile(path)) failed += path + "\n";
        } catch (const std::exception&) {
            failed += path + "\n";
        }
    }
    ReportFailedWrites(failed);
    return true;
}

void CHandleSprites::AddChildren() {
    for (auto& spr : m_pLevel->spriteList) {
        if (!spr) continue;
        // The catalog entry also decides whether the sprite node is animated and its zoom.
        CatalogSpriteEntry e = GetCatalog().GetSpriteEntry(GetGameIndex(), GetLevelName(), spr->objectId);
        InsertChild(CreateSpriteNode(m_pTree, spr.get(), e.animated != 0, int32_t(e.zoom)), e.name,
                    e.icon, false);
    }
}

wxMenu* CHandleSprites::CreateContextMenu() {
    ReleaseContextMenu();
    m_pMenu = CollectionMenu({{CmdSpritesImportFile, "Import from .TRSPR"},
                              {CmdSpritesExportAll, "Export all as TRSPR"}});
    return m_pMenu;
}

void CHandleSprites::OnCommand(int id) {
    switch (id) {
    case CmdSpritesImportFile: ImportNewSpriteFile(nullptr); break;
    case CmdSpritesExportAll: ExportAllSprites(); break;
    default: break;
    }
}

// Same flow as the static mesh import, with the .trspr file dialog for a null source.
void CHandleSprites::ImportNewSpriteFile(CTrLstSpr* source) {
    if (!m_pLevel) return;
    ObjPtr<CTrLstSpr> spr(new CTrLstSpr);
    if (source) {
        wxBusyCursor wait;
        spr->Clear(true);
        spr->TakeOver(*source);
    } else {
        std::string path = ChooseOpenFile("TR Sprite files (*.trspr)|*.trspr||");
        if (path.empty()) return;
        wxBusyCursor wait;
        ObjectFileFailure failure;
        std::unique_ptr<CTrLstSpr> loaded = CTrLstSpr::LoadFile(path, &failure);
        if (!loaded) {
            ShowError(ObjectImportFailureText("sprite", failure));
            return;
        }
        spr->Clear(true);
        spr->TakeOver(*loaded);
    }
    m_pLevel->spriteList.push_back(std::move(spr));
    SetModified();
    RepopulateCollection(HandleTypeSprites);
}

// Numbered like the moveable export: only non-null sequences take a number.
bool CHandleSprites::ExportAllSprites(const std::string& chosen) {
    if (!m_pLevel) return false;
    std::string folder = ExportFolder(chosen, "Choose a folder to save the TRSPR in:");
    if (folder.empty()) return false;
    wxBusyCursor wait;
    std::string failed;
    int n = 0;
    for (const auto& spr : m_pLevel->spriteList) {
        if (!spr) continue;
        std::string path = ExportAllFileName(folder, m_pLevel->name, TrKindSprite, n++);
        if (!spr->SaveFile(path)) failed += path + "\n";
    }
    ReportFailedWrites(failed);
    return true;
}

}  // namespace lithoscope
