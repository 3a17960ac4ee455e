/*
 * The window of one level. OnCreateClient builds the outer splitter (level view left) and the
 * nested splitter (edit pane in row 0, toolbox row 1). SetEditPane, LayoutToolbox, GetToolboxView
 * and ActivateNextPane all return early until it has run. The frame also swaps the GTK notebook's
 * tab label for a box holding the title and a close button. m_pTabClose is shared by
 * ShowTabCloseButton, the destroy callback that clears it, GetTabCloseRect and the destructor.
 */
#include "editor/shell/ChildFrame.h"

#include <vector>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/icon.h>
#include <wx/menu.h>

#include "editor/shell/Menus.h"
#include "editor/shell/SplitterWnd.h"

// The tabs of the document windows are a GTK notebook's (wx's MDI on GTK): their close
// buttons are GTK's own.
#include <gtk/gtk.h>

namespace lithoscope {

namespace {
// The level view's starting width, given to pane 0 of the outer splitter in OnCreateClient.
constexpr int kLevelViewWidth = 250;

// A click on a tab's close button closes that window, once GTK is done with the click.
void OnTabCloseClicked(GtkButton*, gpointer data) {
    auto* frame = static_cast<CChildFrame*>(data);
    // The close is deferred to the wx event loop, so the frame is not closed from inside the
    // signal of a button its own tab holds.
    frame->CallAfter([frame] { frame->Close(); });
}
}  // namespace

// A 32x32 white square with a 24x24 square inset by 4 pixels, red for kTrailingDataIcon and blue
// for any other id.
wxIcon DocumentIcon(int iconId) {
    wxBitmap bitmap(32, 32);
    {
        // The block ends the memory DC before the bitmap is copied into the icon, so the bitmap is
        // no longer selected into it.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetBrush(iconId == kTrailingDataIcon ? *wxRED_BRUSH : *wxBLUE_BRUSH);
        dc.SetPen(*wxBLACK_PEN);
        dc.DrawRectangle(4, 4, 24, 24);
    }
    wxIcon icon;
    icon.CopyFromBitmap(bitmap);
    return icon;
}

CChildFrame::CChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent)
    : wxDocMDIChildFrame(doc, view, parent, wxID_ANY, doc ? doc->GetUserReadableName() : wxString(),
                         wxDefaultPosition, wxSize(800, 600)) {
    SetIcon(DocumentIcon(kDocumentIcon));
    // Menu 129 while a document window is active.
    wxDocManager* manager = doc ? doc->GetDocumentManager() : nullptr;
    wxMenuBar* menu = DocumentMenuBar(manager);
    // Menu 0 is kept so the destructor can take it out of the document manager's file history.
    m_pFileMenu = menu->GetMenu(0);
    SetMenuBar(menu);
    SetAcceleratorTable(MainAccelerators());
    // This may do nothing while the frame is not yet a notebook page; m_pTabClose then stays null
    // and SetTitle tries again.
    ShowTabCloseButton();
    // The window that comes to the front takes the keyboard in its level view, unless one of
    // its windows has it: otherwise its keys (Ctrl+F4, F6) reach nobody until a click.
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
        // Skip lets the framework handle the activation too; the focus check waits for a later
        // idle time, after the activation has settled.
        event.Skip();
        if (event.GetActive()) CallAfter([this] {
                if (!IsDescendant(wxWindow::FindFocus())) FocusLevelView();
            });
    });
}

void CChildFrame::SetTitle(const wxString& title) {
    // The framework puts a plain text on the tab when the title changes.
    const bool changed = title != GetTitle();
    wxDocMDIChildFrame::SetTitle(title);
    // A changed title has had the box replaced by plain text, so the box is rebuilt; an unchanged
    // title with a live button keeps the tab as it is.
    if (changed || !m_pTabClose) ShowTabCloseButton();
}

void CChildFrame::ShowTabCloseButton() {
    wxMDIParentFrame* parent = GetMDIParent();
    const wxWindow* client = parent ? parent->GetClientWindow() : nullptr;
    // Nothing happens unless the main frame's client window is a GTK notebook and both widgets
    // exist.
    if (!client || !client->m_widget || !m_widget || !GTK_IS_NOTEBOOK(client->m_widget)) return;
    GtkNotebook* book = GTK_NOTEBOOK(client->m_widget);
    // The frame must already be a page of that notebook.
    if (gtk_notebook_page_num(book, m_widget) < 0) return;
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    GtkWidget* label = gtk_label_new(GetTitle().utf8_str());
    GtkWidget* button = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_MENU);
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    // Clicking the button does not take the keyboard focus.
    gtk_widget_set_focus_on_click(button, FALSE);
    gtk_widget_set_tooltip_text(button, "Close this window");
    g_signal_connect(button, "clicked", G_CALLBACK(OnTabCloseClicked), this);
    // When GTK destroys the button, ForgetTabClose clears the pointer, so no dead widget is used
    // later.
    g_signal_connect(button, "destroy", G_CALLBACK(ForgetTabClose), this);
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
    gtk_widget_show_all(box);
    gtk_notebook_set_tab_label(book, m_widget, box);
    m_pTabClose = button;
}

void CChildFrame::ForgetTabClose(void* button, void* frame) {
    auto* self = static_cast<CChildFrame*>(frame);
    // Compared with the current button, so a destroy from an older button does not clear a newer
    // one.
    if (self->m_pTabClose == button) self->m_pTabClose = nullptr;
}

wxRect CChildFrame::GetTabCloseRect() const {
    auto* button = static_cast<GtkWidget*>(m_pTabClose);
    // An empty rectangle is returned unless the button exists, is visible and has a GdkWindow.
    GdkWindow* window = button && gtk_widget_is_visible(button) ? gtk_widget_get_window(button) : nullptr;
    if (!window) return wxRect();
    GtkAllocation at;
    gtk_widget_get_allocation(button, &at);
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    // The allocation is relative to the button's GdkWindow, whose screen origin is added: origin
    // (100,50) and allocation (20,3) give a rectangle at (120,53).
    return wxRect(x + at.x, y + at.y, at.width, at.height);
}

CChildFrame::~CChildFrame() {
    // Both handlers connected with this are removed, so a button that outlives the frame calls
    // into neither.
    if (m_pTabClose) g_signal_handlers_disconnect_by_data(m_pTabClose, this);
    // The menu leaves the file history only while a document manager exists.
    if (wxDocManager* manager = wxDocManager::GetDocumentManager())
        if (m_pFileMenu) manager->FileHistoryRemoveMenu(m_pFileMenu);
}

bool CChildFrame::OnCreateClient(wxWindow* levelWindow) {
    m_pLevelWindow = levelWindow;
    m_pOuterSplitter = new ST_SplitterWnd(0);
    // The level window is reparented into the outer splitter's pane 0.
    m_pOuterSplitter->CreateStaticPanes(
        this, [levelWindow](wxWindow* parent) { levelWindow->Reparent(parent); return levelWindow; },
        PaneViewFactory(), true, wxID_ANY);
    // The nested splitter fills outer pane 1, with the empty edit pane in its row 0.
    m_pNestedSplitter = m_pOuterSplitter->CreateNestedSplitter(
        1, [this](wxWindow* parent) { return m_pEditPane = CreateEditPane(EditPaneEmpty, parent); },
        PaneViewFactory(), false);
    auto toolbox = [](int kind) {
        return [kind](wxWindow* parent) { return CreateToolboxView(kind, parent); };
    };
    // Each index is the view's place among row 1's views, which GetToolboxView and LayoutToolbox
    // look up.
    m_nMeshToolbox = m_pNestedSplitter->AddPaneView(1, toolbox(EditPaneMesh));
    m_nMoveableToolbox = m_pNestedSplitter->AddPaneView(1, toolbox(EditPaneMoveable));
    m_nSpriteToolbox = m_pNestedSplitter->AddPaneView(1, toolbox(EditPaneSprite));
    // The toolbox row starts hidden and keeps its own height when shown.
    m_pNestedSplitter->SetFixedPane(1);
    m_pNestedSplitter->TogglePaneHidden(1);
    m_pOuterSplitter->SetPaneInfo(0, kLevelViewWidth, 1);
    m_pOuterSplitter->RecalcLayout();
    m_nEditPaneKind = EditPaneEmpty;
    return true;
}

int CChildFrame::GetEditPane(CEditPaneBase** pane) const {
    // pane may be null when only the kind is wanted.
    if (pane) *pane = m_pEditPane;
    return m_nEditPaneKind;
}

// Null once OnClose has cleared the frame's view.
CLithoscopeView* CChildFrame::GetLevelView() const { return GetView() ? m_pLevelView : nullptr; }

void CChildFrame::FocusLevelView() {
    if (GetLevelView() && m_pLevelWindow) m_pLevelWindow->SetFocus();
}

wxWindow* CChildFrame::GetToolboxView(int kind) const {
    if (!m_pNestedSplitter) return nullptr;
    int index = -1;
    switch (kind) {
        case EditPaneMesh: index = m_nMeshToolbox; break;
        case EditPaneMoveable: index = m_nMoveableToolbox; break;
        case EditPaneSprite: index = m_nSpriteToolbox; break;
        default: return nullptr;
    }
    const auto& views = m_pNestedSplitter->GetPaneViews(1);
    // An index that is negative or past row 1's views gives null.
    return index >= 0 && size_t(index) < views.size() ? views[size_t(index)] : nullptr;
}

void CChildFrame::SetEditPane(int kind) {
    if (!m_pNestedSplitter) return;
    m_nEditPaneKind = kind;
    // A kind without a pane of its own shows the empty one: the pane is never missing.
    CEditPaneBase* pane = CreateEditPane(kind, m_pNestedSplitter);
    if (!pane) pane = new CEditEmpty(m_pNestedSplitter);
    // The old window is destroyed only after the splitter and m_pEditPane hold the new one.
    wxWindow* old = m_pNestedSplitter->GetPaneWindow(0);
    m_pNestedSplitter->ReplacePaneWindow(0, pane);
    m_pEditPane = pane;
    if (old) old->Destroy();
    // Kinds 0 and 5 have no toolbox, so the row is hidden; LayoutToolbox(false) also clears the
    // user's choice, which is put back.
    if (kind == EditPaneEmpty || kind == EditPaneSounds) {
        const bool kept = m_bToolboxShown;
        LayoutToolbox(false);
        m_bToolboxShown = kept;  // a later toggle still knows the user's choice
    }
    m_pNestedSplitter->RecalcLayout();
}

void CChildFrame::LayoutToolbox(bool show) {
    // The request is recorded first, even when no splitter exists yet.
    m_bToolboxShown = show;
    if (!m_pNestedSplitter) return;
    ST_SplitterWnd& nested = *m_pNestedSplitter;
    if (!EditPaneHasToolbox(m_nEditPaneKind)) {
        // TogglePaneHidden flips the row, so it is called only when the row is visible.
        if (!nested.IsPaneHidden(1)) nested.TogglePaneHidden(1);
        return;
    }
    const int index = m_nEditPaneKind == EditPaneMesh       ? m_nMeshToolbox
                      : m_nEditPaneKind == EditPaneMoveable ? m_nMoveableToolbox
                                                            : m_nSpriteToolbox;
    // Without a view of that kind the row stays hidden.
    if (index < 0) show = false;
    // The row is flipped only when its hidden state equals show, that is, when it disagrees with
    // the request.
    if (nested.IsPaneHidden(1) == show) nested.TogglePaneHidden(1);
    if (!show) return;
    const int h = MeasureToolboxHeight(GetToolboxView(m_nEditPaneKind));
    const int total = nested.GetClientSize().y;
    // With a toolbox 100 high in a splitter 600 high, row 0 gets 485 and row 1 gets SetPaneInfo(1,
    // 115, 100).
    nested.SetPaneInfo(0, total - h - 15, 1);
    nested.SetPaneInfo(1, h + 15, h);
    // The row shows the view of the pane's kind only after its size is set.
    nested.SwitchPaneView(1, index);
}

void CChildFrame::ActivateNextPane(bool previous) {
    if (!m_pOuterSplitter || !m_pNestedSplitter) return;
    std::vector<wxWindow*> panes;
    if (wxWindow* level = m_pOuterSplitter->GetPaneWindow(0)) panes.push_back(level);
    if (m_pEditPane) panes.push_back(m_pEditPane);
    if (!m_pNestedSplitter->IsPaneHidden(1))
        if (wxWindow* toolbox = m_pNestedSplitter->GetPaneWindow(1)) panes.push_back(toolbox);
    if (panes.empty()) return;
    // The pane holding the focus now; none: the walk starts before the first.
    int current = -1;
    // Climbs from the focused window to find the pane that holds it.
    for (wxWindow* w = wxWindow::FindFocus(); w && current < 0; w = w->GetParent())
        for (size_t i = 0; i < panes.size(); ++i)
            if (panes[i] == w) current = int(i);
    const int n = int(panes.size());
    // With n = 3 and current 2, forward gives 0 and back gives (2+2)%3 = 1; adding n-1 instead of
    // subtracting 1 keeps the value non-negative. With no current pane, forward gives 0 and back
    // gives 2.
    const int next = current < 0 ? (previous ? n - 1 : 0) : (current + (previous ? n - 1 : 1)) % n;
    wxWindow* target = panes[size_t(next)];
    // A view's first control that takes the focus (the level view's tree).
    for (wxWindow* c : target->GetChildren())
        if (c->IsShown() && c->AcceptsFocus()) {
            target = c;
            break;
        }
    target->SetFocus();
}

void CChildFrame::SetLargeIcon(int iconId) {
    // Kept so GetLargeIcon reports the id; the icon is then redrawn for it.
    m_nLargeIcon = iconId;
    SetIcon(DocumentIcon(iconId));
}

}  // namespace lithoscope
