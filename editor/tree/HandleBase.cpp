// The node protocol's base behaviour and the tree as the nodes see it.
#include "editor/tree/HandleBase.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <wx/menu.h>

#include "editor/common/CommandIds.h"
#include "editor/common/EditorHost.h"
#include "editor/common/LevelDocument.h"
#include "editor/common/PaneInterfaces.h"
#include "level/GameCatalog.h"
#include "level/TrLevel.h"
#include "level/TrLstMsh.h"
#include "level/TrLstSpr.h"
#include "level/TrMvb.h"

namespace lithoscope {

// The caption is read as UTF-8.
void AppendCommand(wxMenu& menu, int resourceId, const char* text) {
    menu.Append(WxCommand(resourceId), wxString::FromUTF8(text));
}

void CTableMenu::AppendTableItem(wxMenu& menu, int command, const wxString& text) {
    // Each item's id is kTableMenuFirstId plus its position in commands_, so the third item gets
    // kTableMenuFirstId + 2; CommandOf maps that id back.
    menu.Append(kTableMenuFirstId + int(commands_.size()), text);
    commands_.push_back(command);
}

bool CTableMenu::CommandOf(int menuId, int* command) const {
    // The lower bound is checked first, so the subtraction is never negative when it is converted
    // to size_t; with three commands, the id kTableMenuFirstId + 3 is refused.
    if (menuId < kTableMenuFirstId || size_t(menuId - kTableMenuFirstId) >= commands_.size()) return false;
    *command = commands_[size_t(menuId - kTableMenuFirstId)];
    return true;
}

namespace {
// Submenus are filled into the same table, so ids stay unique across the whole menu tree; an entry
// without a submenu and with a negative command adds nothing.
void FillCatalogMenu(CTableMenu& table, wxMenu& into, const CatalogMenu& menu) {
    for (const CatalogMenuEntry& entry : menu.entries) {
        wxString caption = wxString::FromUTF8(entry.caption.c_str());
        if (entry.submenu) {
            auto* sub = new wxMenu;
            FillCatalogMenu(table, *sub, *entry.submenu);
            into.AppendSubMenu(sub, caption);
        } else if (entry.command >= 0) {
            table.AppendTableItem(into, entry.command, caption);
        }
    }
}
}  // namespace

CTableMenu* BuildCatalogMenu(const CatalogMenu& menu) {
    auto* result = new CTableMenu;
    // The new table is both the id table and the top menu; the caller owns it.
    FillCatalogMenu(*result, *result, menu);
    return result;
}

// Other types have no collection node and give null.
CHandleBase* CNodeTree::GetCollection(int32_t collectionType) const {
    switch (collectionType) {
    case HandleTypeMoveables: return m_pMoveablesNode;
    case HandleTypeStaticMeshes: return m_pStaticMeshesNode;
    case HandleTypeSprites: return m_pSpritesNode;
    default: return nullptr;
    }
}

CHandleBase::CHandleBase(CNodeTree* tree, void* object, int paneKind)
    : m_pTree(tree),
      m_pLevel(tree ? tree->GetLevel() : nullptr),
      m_szName(),
      m_pFrame(tree ? tree->GetFrame() : nullptr),
      m_pObject(object),
      m_bExpanded(false),
      m_nPaneKind(paneKind) {}

CHandleBase::~CHandleBase() = default;

void CHandleBase::SetModified() {
    if (m_pTree) m_pTree->SetDocumentModified();
}

void CHandleBase::SetName(const std::string& text) {
    // A text longer than the buffer keeps only its first sizeof(m_szName) - 1 bytes, leaving room
    // for the terminating zero.
    size_t n = std::min(text.size(), sizeof(m_szName) - 1);
    std::memcpy(m_szName, text.data(), n);
    m_szName[n] = 0;
}

IEditPane* CHandleBase::GetEditPane() const {
    if (!m_pFrame) return nullptr;
    // The frame's current pane belongs to this node only while it shows this node's pane kind;
    // otherwise this gives null.
    return m_pFrame->GetEditPaneKind() == m_nPaneKind ? m_pFrame->GetCurrentEditPane() : nullptr;
}

// The node's window, then every other window of its document.
static std::vector<IChildFrame*> DocumentFrames(const CHandleBase& node) {
    // The node's own frame comes first, and each further frame is added once, even when several
    // trees share it.
    std::vector<IChildFrame*> frames{node.GetFrame()};
    if (ILevelDocument* doc = node.GetDocument())
        for (ILevelTree* tree : doc->GetLevelTrees())
            if (IChildFrame* frame = tree ? ChildFrameOf(tree->GetWindow()) : nullptr)
                if (std::find(frames.begin(), frames.end(), frame) == frames.end()) frames.push_back(frame);
    return frames;
}

void CHandleBase::ObjectChangedInPlace() {
    // The pane's textures are released before every frame is told of the change.
    if (IEditPane* pane = GetEditPane()) pane->ReleaseTextures();
    for (IChildFrame* frame : DocumentFrames(*this)) ObjectChangedInFrame(frame, m_pObject);
}

void CHandleBase::ObjectIdChanged() {
    // The node's own tree comes first, then each other tree of the document once; windows that are
    // not a CNodeTree are skipped.
    std::vector<CNodeTree*> trees{m_pTree};
    if (ILevelDocument* doc = GetDocument())
        for (ILevelTree* tree : doc->GetLevelTrees())
            if (auto* t = tree ? dynamic_cast<CNodeTree*>(tree->GetWindow()) : nullptr)
                if (std::find(trees.begin(), trees.end(), t) == trees.end()) trees.push_back(t);
    const void* object = m_pObject;
    for (CNodeTree* tree : trees) {
        if (!tree) continue;
        // The node of a moveable, static mesh or sprite is a child of its collection.
        for (CHandleBase* collection : {tree->m_pMoveablesNode, tree->m_pStaticMeshesNode, tree->m_pSpritesNode}) {
            if (!collection || !collection->m_hItem.IsOk()) continue;
            wxTreeItemIdValue cookie;
            for (wxTreeItemId c = tree->GetFirstChild(collection->m_hItem, cookie); c.IsOk();
                 c = tree->GetNextChild(collection->m_hItem, cookie)) {
                CHandleBase* node = tree->GetNode(c);
                // Every node in every tree that refers to the object takes the catalog name, not
                // only this node.
                if (node && node->GetObject() == object) node->ShowCatalogName();
            }
        }
    }
    // Each window's toolbox bound to it shows the new id and name.
    for (IChildFrame* frame : DocumentFrames(*this)) ObjectRenamedInFrame(frame, object);
}

void CHandleBase::SetLabel(const std::string& text, int icon) {
    SetName(text);
    // The name is stored even when the node has no tree item yet.
    if (!m_pTree || !m_hItem.IsOk()) return;
    m_pTree->SetItemText(m_hItem, wxString::FromUTF8(text.c_str()));
    m_pTree->SetItemImage(m_hItem, icon);
    // The icon is set for the selected state as well, so selecting the item keeps its icon.
    m_pTree->SetItemImage(m_hItem, icon, wxTreeItemIcon_Selected);
}

void CHandleBase::SwitchEditPane() {
    if (m_pFrame) m_pFrame->SetEditPane(m_nPaneKind);
}

// Object id of a child of a collection (the collection's type tells the object's class).
namespace {
// The collection's type alone tells the class cast to; a node without an object gives -1.
int32_t ObjectIdOf(int32_t collectionType, const CHandleBase& node) {
    if (!node.m_pObject) return -1;
    switch (collectionType) {
    case HandleTypeMoveables: return static_cast<CTrMvb*>(node.m_pObject)->objectId;
    case HandleTypeStaticMeshes: return static_cast<CTrStatMsh*>(node.m_pObject)->objectId;
    case HandleTypeSprites: return static_cast<CTrLstSpr*>(node.m_pObject)->objectId;
    default: return -1;
    }
}
}  // namespace

CHandleBase* CHandleBase::FindChildNode(int32_t objectId) const {
    if (!m_pTree || !m_hItem.IsOk()) return nullptr;
    const int32_t type = GetType();
    // Only the three collections have children with object ids; any other node gives null.
    if (type != HandleTypeMoveables && type != HandleTypeStaticMeshes && type != HandleTypeSprites)
        return nullptr;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = m_pTree->GetFirstChild(m_hItem, cookie); c.IsOk();
         c = m_pTree->GetNextChild(m_hItem, cookie)) {
        CHandleBase* node = m_pTree->GetNode(c);
        // Placeholder children are skipped, since they hold no object.
        if (node && node->GetType() != HandleTypeEmpty && ObjectIdOf(type, *node) == objectId)
            return node;
    }
    return nullptr;
}

void CHandleBase::Expand(const wxTreeItemId& item) {
    if (!m_pTree || !item.IsOk()) return;
    // previous tells Populate whether the node had already been expanded.
    bool previous = m_bExpanded;
    if (!m_bExpanded) {
        m_bExpanded = true;
        m_hItem = item;
        wxTreeItemIdValue cookie;
        wxTreeItemId first = m_pTree->GetFirstChild(item, cookie);
        // On the first expansion, the placeholder added by InsertChild is removed before Populate
        // adds the real children.
        if (first.IsOk() && m_pTree->GetNode(first) &&
            m_pTree->GetNode(first)->GetType() == HandleTypeEmpty) {
            m_pTree->DeleteNodes(first, true, false);
            m_pTree->Delete(first);
        }
    }
    // The name is refreshed from the item's text at every expansion.
    SetName(m_pTree->GetItemText(item).utf8_str().data());
    Populate(previous);
}

void CHandleBase::Select(bool kindChanged, const std::string& text) {
    SetName(text);
    // The pane kind is switched before the node is shown, so the node is drawn into the matching
    // pane; focus then returns to the level view.
    if (kindChanged) SwitchEditPane();
    ShowInPane(text);
    if (IMainWindow* main = MainWindow()) main->ShowToolbox(false, false);
    if (m_pFrame) m_pFrame->FocusLevelView();
}

ILevelDocument* CHandleBase::GetDocument() const {
    return m_pTree ? m_pTree->GetDocument() : nullptr;
}

CGameCatalog& CHandleBase::GetCatalog() const { return EditorCatalog(); }

int CHandleBase::GetGameIndex() const {
    // Without a level the game index is kCatalogNoGame.
    return m_pLevel ? CGameCatalog::GameIndexFromVersion(m_pLevel->version) : kCatalogNoGame;
}

std::string CHandleBase::GetLevelName() const { return m_pLevel ? m_pLevel->name : std::string(); }

wxTreeItemId CHandleBase::InsertChild(CHandleBase* child, const std::string& text, int icon,
                                      bool withPlaceholder) {
    if (!child) return wxTreeItemId();
    // The child is deleted when it cannot be inserted, so the call takes ownership of the child
    // either way.
    if (!m_pTree || !m_hItem.IsOk()) {
        delete child;
        return wxTreeItemId();
    }
    wxTreeItemId item = m_pTree->InsertNode(m_hItem, child, text, icon);
    // The empty placeholder gives the item an expand button before its children exist; Expand
    // removes it.
    if (withPlaceholder) m_pTree->InsertNode(item, new CHandleEmpty(m_pTree), "", 0);
    return item;
}

void CHandleBase::DeleteChildren() {
    if (!m_pTree || !m_hItem.IsOk()) return;
    bool suppress = m_pTree->m_bSuppressSelChange;
    // Selection changes are suppressed while the children are deleted; the previous flag is
    // restored afterwards so that a caller's suppression is kept.
    m_pTree->m_bSuppressSelChange = true;
    m_pTree->DeleteNodes(m_hItem, true, true);
    m_pTree->m_bSuppressSelChange = suppress;
}

void CHandleBase::RepopulateCollection(int32_t collectionType) {
    if (m_pTree) m_pTree->RepopulateCollection(collectionType);
}

}  // namespace lithoscope
