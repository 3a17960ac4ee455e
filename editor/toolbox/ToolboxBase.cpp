/*
 * Builds the toolbox views and their tabbed pages. A view makes its sheet on the first initial
 * update and fills it through CreatePages. BindObject and ForgetNode pass through m_binding and
 * then refresh every page with UpdatePages, telling each page whether the object changed. A tab
 * switch reports to the owner, which records that page as current and refreshes it. Pages send
 * edits back through the owner to the bound node (MarkModified, ObjectIdChanged), and the Object
 * Id edit compares the level's ids before and after a change.
 */
#include "editor/toolbox/ToolboxBase.h"

#include <memory>

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "editor/panes/EditGfx.h"
#include "editor/toolbox/TlboxControls.h"
#include "editor/common/EditorHost.h"
#include "editor/common/EditorMessages.h"
#include "editor/tree/HandleBase.h"
#include "editor/view3d/GlWindow.h"
#include "level/ObjectIds.h"

namespace lithoscope {

// ---- CToolboxItfBase ----

CToolboxItfBase::CToolboxItfBase(wxWindow* sheet, CToolboxBase* owner, const wxString& title)
    : wxScrolledWindow(sheet, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxTAB_TRAVERSAL),
      m_pOwner(owner),
      m_strTitle(title) {
    SetScrollRate(8, 8);
}

void CToolboxItfBase::OnSetActive() {
    // Goes through the owner so that the page is recorded as current before it refreshes.
    if (m_pOwner) m_pOwner->OnPageActivated(this);
}

void CToolboxItfBase::FinishLayout(wxSizer* sizer) {
    auto* outer = new wxBoxSizer(wxVERTICAL);
    // The 4-pixel border wraps the page's own sizer; FitInside then sets the scrolled area from
    // the sizer, so scrollbars appear once the page is smaller than its controls.
    outer->Add(sizer, 1, wxALL | wxEXPAND, 4);
    SetSizer(outer);
    FitInside();
}

CTlboxEdit* CToolboxItfBase::NewObjectIdEdit(wxWindow* parent, int width,
                                             std::function<bool(const std::string&)> set,
                                             std::function<void()> showValues) {
    // set and showValues are captured by value, so they live as long as the edit's callback.
    return new CTlboxEdit(parent, width, [this, set, showValues](const std::string& text) {
        // An id another object of the kind holds is taken, and said at once.
        const CHandleBase* node = m_pOwner ? m_pOwner->GetNode() : nullptr;
        const CTrLevel* level = node ? node->GetLevel() : nullptr;
        // The snapshot is taken before set runs, so TellNewlySharedIds can compare the ids from
        // before the change; without a level there is no snapshot and no message.
        std::unique_ptr<ObjectIdSnapshot> ids;
        if (level) ids = std::make_unique<ObjectIdSnapshot>(*level);
        if (set(text)) {
            // The tree renames the node first, then the page refreshes, then the message about
            // shared ids follows.
            m_pOwner->ObjectIdChanged();
            Update(false);
            if (ids) TellNewlySharedIds(*level, *ids);
        } else {
            showValues();
        }
    });
}

wxSize CToolboxItfBase::DoGetBestSize() const {
    // What the controls need; the page scrolls when it gets less.
    return GetSizer() ? GetSizer()->GetMinSize() : wxScrolledWindow::DoGetBestSize();
}

// ---- CToolboxSheet ----

CToolboxSheet::CToolboxSheet(CToolboxBase* owner) : m_pOwner(owner) {}

bool CToolboxSheet::Create(wxWindow* parent) {
    if (!wxNotebook::Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNB_TOP)) return false;
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CToolboxSheet::OnPageChanged, this);
    return true;
}

void CToolboxSheet::AddPages(int count, CToolboxItfBase** pages) {
    for (int i = 0; i < count; ++i) {
        if (!pages[i]) continue;
        m_pages.push_back(pages[i]);
        // The third argument selects a page only while the sheet is still empty, so the first
        // non-null page becomes the shown tab; null entries are skipped and not stored.
        AddPage(pages[i], pages[i]->GetTitle(), GetPageCount() == 0);
    }
}

CToolboxItfBase* CToolboxSheet::GetActiveToolboxPage() const {
    const int sel = GetSelection();
    // A page that is not a CToolboxItfBase also gives null.
    return sel == wxNOT_FOUND ? nullptr : dynamic_cast<CToolboxItfBase*>(GetPage(size_t(sel)));
}

void CToolboxSheet::UpdatePages(bool changed) {
    CEditGfxBase* pane = m_pOwner ? m_pOwner->GetPane() : nullptr;
    for (CToolboxItfBase* page : m_pages) {
        // The caption is emptied before each page refreshes, so the caption left afterwards is
        // whatever the last page in order sets or leaves.
        if (pane && pane->GetGlWindow()) pane->GetGlWindow()->SetCaption("");
        page->Update(changed);
    }
}

void CToolboxSheet::FitToParent() {
    if (GetParent()) GetParent()->Layout();
}

void CToolboxSheet::OnPageChanged(wxBookCtrlEvent& event) {
    // Skip lets the notebook's default handling run; events coming from a nested notebook carry
    // another event object and are ignored.
    event.Skip();
    if (event.GetEventObject() != this) return;
    const int sel = event.GetSelection();
    if (sel >= 0 && size_t(sel) < GetPageCount())
        if (auto* page = dynamic_cast<CToolboxItfBase*>(GetPage(size_t(sel)))) page->OnSetActive();
}

// ---- CToolboxBase ----

CToolboxBase::CToolboxBase(wxWindow* parent, int kind)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(1, 1)), kind_(kind) {}

CToolboxBase::~CToolboxBase() = default;

void CToolboxBase::OnInitialUpdate() {
    // A second call does nothing, so the pages are created only once.
    if (m_pSheet) return;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_pSheet = new CToolboxSheet(this);
    if (!m_pSheet->Create(this)) {
        delete m_pSheet;
        // With m_pSheet null, BindObject, ForgetNode and ObjectRenamed skip every page update.
        m_pSheet = nullptr;
        sizer->Add(new wxStaticText(this, wxID_ANY, "No toolbox available"), 0, wxALL, 8);
        SetSizer(sizer);
        return;
    }
    CreatePages();
    sizer->Add(m_pSheet, 1, wxEXPAND);
    SetSizer(sizer);
    m_pSheet->FitToParent();
}

bool CToolboxBase::BindObject(CHandleBase* node, CEditGfxBase* pane) {
    IMainWindow* main = MainWindow();
    const ToolboxBindResult result =
        m_binding.Bind(node ? node->GetObject() : nullptr, main && main->IsToolboxShown());
    if (result.hideToolbox) {
        // Node, pane and binding flag keep their old values, and the pane calls again.
        main->ShowToolbox(false, true);
        return false;
    }
    m_pNode = node;
    m_pPane = pane;
    m_bLastBindChanged = result.changed;
    if (m_pSheet) {
        // The shown tab is read before the refresh and recorded as current afterwards, even when
        // no page-changed event came.
        CToolboxItfBase* active = m_pSheet->GetActiveToolboxPage();
        m_pSheet->UpdatePages(result.changed);
        if (active) m_pSheet->SetCurrentPage(active);
    }
    return true;
}

void CToolboxBase::OnPageActivated(CToolboxItfBase* page) {
    if (!page) return;
    if (m_pSheet) m_pSheet->SetCurrentPage(page);
    page->Update(false);
}

void CToolboxBase::ForgetNode(CHandleBase* node) {
    if (!node || node != m_pNode) return;
    // Its object may go with it: the pages let go of it too, and whatever comes next
    // counts as another object.
    m_pNode = nullptr;
    m_pPane = nullptr;
    // A fresh binding holds no object, so the next BindObject reports a change and the pages
    // rebuild.
    m_binding = CToolboxBinding();
    if (m_pSheet) m_pSheet->UpdatePages(true);
}

void CToolboxBase::ObjectRenamed(const void* object) {
    if (!object || !m_pNode || !m_pSheet || m_binding.Object() != object) return;
    // Update(false) refreshes values such as the id and name without rebuilding lists.
    for (CToolboxItfBase* page : m_pSheet->Pages()) page->Update(false);
}

void CToolboxBase::MarkModified() {
    if (m_pNode) m_pNode->OnModified(false);
}

void CToolboxBase::ObjectIdChanged() {
    if (m_pNode) m_pNode->ObjectIdChanged();
}

// The weak reference gives null once the pane window is destroyed, and the cast gives null for a
// window of another class.
CEditGfxBase* CToolboxBase::GetPane() const { return dynamic_cast<CEditGfxBase*>(m_pPane.get()); }

}  // namespace lithoscope
