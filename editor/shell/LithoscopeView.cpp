/*
 * The wx view of one level window. OnCreate makes the CChildFrame and an empty form panel that
 * becomes the level view pane. OnInitialUpdate then fills the form with a level tree once the
 * document has a level, and most other methods forward to the tree or to the frame's current edit
 * pane. The tree comes from a replaceable factory, and a CFileTree is made when the factory is
 * empty or gives null. The free functions find the view of the active document window.
 */
#include "editor/shell/LithoscopeView.h"

#include <exception>

#include <wx/app.h>
#include <wx/sizer.h>
#include <wx/treectrl.h>
#include <wx/utils.h>

#include "editor/common/WxStrings.h"
#include "editor/panes/EditPane.h"
#include "editor/shell/ChildFrame.h"
#include "editor/tree/LevelTree.h"
#include "level/TrLevel.h"
#include "platform/Files.h"

namespace lithoscope {

wxIMPLEMENT_DYNAMIC_CLASS(CLithoscopeView, wxView);

namespace {

LevelTreeFactory& TreeFactory() {
    // Created on first use; empty until SetLevelTreeFactory installs one.
    static LevelTreeFactory f;
    return f;
}

}  // namespace

// Returns the factory it replaces so a caller can put it back.
LevelTreeFactory SetLevelTreeFactory(LevelTreeFactory factory) {
    LevelTreeFactory previous = std::move(TreeFactory());
    TreeFactory() = std::move(factory);
    return previous;
}

CLithoscopeView::~CLithoscopeView() = default;

bool CLithoscopeView::OnCreate(wxDocument* doc, long flags) {
    auto* main = dynamic_cast<wxMDIParentFrame*>(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    // Fails when the top window is not an MDI parent frame.
    if (!main) return false;
    m_pFrame = new CChildFrame(doc, this, main);
    // The frame learns its view so GetLevelView answers.
    m_pFrame->SetLevelView(this);
    SetFrame(m_pFrame);
    // The form view: an empty child window that the tree fills.
    m_pForm = new wxPanel(m_pFrame, wxID_ANY, wxDefaultPosition, wxSize(1, 1));
    m_pForm->SetSizer(new wxBoxSizer(wxVERTICAL));
    // The form is reparented into the outer splitter's left pane.
    m_pFrame->OnCreateClient(m_pForm);
    // Save is a Save As: there is always something to save, modified or not.
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, wxID_SAVE);
    m_pFrame->Show(true);
    Activate(true);
    // A second window of a modified document shows its mark too.
    OnChangeFilename();
    return true;
}

void CLithoscopeView::OnChangeFilename() {
    wxView::OnChangeFilename();
    // Windows of one document are told apart by their number: "name:1", "name:2".
    if (wxDocument* document = GetDocument(); document && m_pFrame && document->GetViews().GetCount() > 1) {
        wxString label = document->GetUserReadableName();
        label << ':' << document->GetViews().IndexOf(this) + 1;
        if (document->IsModified()) label += "*";
        m_pFrame->SetLabel(label);
    }
    ILevelDocument* doc = GetLevelDocument();
    // A document without a file name keeps the level's name.
    if (!doc || GetDocument()->GetFilename().empty()) return;
    const std::string name = StemOf(FromWx(GetDocument()->GetFilename()));
    CTrLevel& level = doc->GetLevel();
    // An empty level (version 0) is not renamed, and an equal name changes nothing.
    if (level.version == 0 || name == level.name) return;
    level.name = name;
    // Every window of the document shows the level under its new name.
    for (ILevelTree* tree : doc->GetLevelTrees()) tree->ShowLevelName();
}

bool CLithoscopeView::OnClose(bool deleteWindow) {
    // Another window still shows the document: only this one closes.
    wxDocument* doc = GetDocument();
    // With no document, or one window or fewer, this is the last view; only then does
    // wxView::OnClose run, and its false cancels the close.
    const bool lastView = !doc || doc->GetViews().size() <= 1;
    if (lastView && !wxView::OnClose(deleteWindow)) return false;
    Activate(false);
    if (deleteWindow && m_pFrame) {
        // The frame drops the view before it is destroyed, so GetLevelView gives null meanwhile;
        // m_pTree is cleared with it so later calls find no tree.
        m_pFrame->SetLevelView(nullptr);
        m_pFrame->Destroy();
        SetFrame(nullptr);
        m_pFrame = nullptr;
        m_pTree = nullptr;
    }
    return true;
}

ILevelDocument* CLithoscopeView::GetLevelDocument() const {
    return dynamic_cast<ILevelDocument*>(GetDocument());
}

void CLithoscopeView::OnInitialUpdate() {
    ILevelDocument* doc = GetLevelDocument();
    // Runs once: it returns when a tree exists already, or when there is no form or no level
    // document.
    if (!doc || !m_pForm || m_pTree) return;
    CTrLevel& level = doc->GetLevel();
    if (TreeFactory()) m_pTree = TreeFactory()(m_pForm, m_pFrame, level, doc);
    if (!m_pTree) m_pTree = new CFileTree(m_pForm, m_pFrame, level, doc);
    m_pForm->GetSizer()->Add(m_pTree->GetWindow(), 1, wxEXPAND);
    m_pForm->Layout();
    // The root is built after the tree's window is in the laid-out form.
    m_pTree->BuildRoot();
    if (m_pFrame)
        m_pFrame->SetLargeIcon(level.trailingSize() != 0 ? kTrailingDataIcon : kDocumentIcon);
}

bool CLithoscopeView::TickEditPane() {
    CEditPaneBase* pane = nullptr;
    if (!m_pFrame) return false;
    m_pFrame->GetEditPane(&pane);
    // False without a frame or a pane.
    return pane ? pane->Tick() : false;
}

bool CLithoscopeView::SaveLevel(const std::string& path) {
    // The tree saves when there is one; otherwise the level is written directly, and without a
    // level document nothing is saved.
    if (m_pTree) return m_pTree->SaveLevel(path);
    ILevelDocument* doc = GetLevelDocument();
    return doc ? SaveLevelFile(doc->GetLevel(), path) : false;
}

void CLithoscopeView::ResetAfterSave(bool repopulate) {
    if (!m_pFrame) return;
    CEditPaneBase* pane = nullptr;
    m_pFrame->GetEditPane(&pane);
    // The pane gives back its resources before the empty pane replaces it; the tree then hears its
    // selection is no longer shown.
    if (pane) pane->ReleaseResources();
    m_pFrame->SetEditPane(EditPaneEmpty);
    if (m_pTree) m_pTree->SelectionNotShown();
    if (repopulate && m_pTree) m_pTree->RepopulateExpandedCollections();
}

namespace {
CEditPaneBase* CurrentPane(CChildFrame* frame) {
    CEditPaneBase* pane = nullptr;
    if (frame) frame->GetEditPane(&pane);
    return pane;
}
}  // namespace

void CLithoscopeView::SetBackgroundColor(uint32_t rgb) {
    if (CEditPaneBase* p = CurrentPane(m_pFrame)) p->SetBackgroundColor(rgb);
}
void CLithoscopeView::SetManualCamera(bool manual) {
    // The pane's setting is the opposite flag: manual true turns the automatic camera off.
    if (CEditPaneBase* p = CurrentPane(m_pFrame)) p->SetAutomaticCamera(!manual);
}
void CLithoscopeView::SetShowAxis(bool show) {
    if (CEditPaneBase* p = CurrentPane(m_pFrame)) p->SetShowAxis(show);
}
void CLithoscopeView::ShowTreeIcons(bool show) {
    if (m_pTree) m_pTree->ShowIcons(show);
}

CLithoscopeView* GetActiveLevelView() {
    // Null unless the top window is an MDI parent whose active child is a CChildFrame that still
    // has its view.
    auto* main = dynamic_cast<wxMDIParentFrame*>(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    if (!main) return nullptr;
    auto* child = dynamic_cast<CChildFrame*>(main->GetActiveChild());
    return child ? child->GetLevelView() : nullptr;
}

CLithoscopeView* ActivateLevelView() {
    CLithoscopeView* view = GetActiveLevelView();
    // The found view is also made the active one.
    if (view) view->Activate(true);
    return view;
}

}  // namespace lithoscope
