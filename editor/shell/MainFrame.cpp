/*
 * Builds and runs the editor's MDI main window. Create sets up the menu bar, a toolbar, a
 * four-pane status bar, the accelerators and the command bindings, and must succeed before the
 * other methods are useful. Three toggles, the object toolbox, manual camera and axis display,
 * live in member flags. Each setter stores its flag, mirrors it into the matching toolbar check
 * button and pushes it to the child frames or the active level view, while update-UI handlers
 * mirror the same flags into menu checks. An idle handler keeps the lock-key panes and the title
 * current, and the option commands copy settings into modal dialogs and write them back only on
 * OK.
 */
#include "editor/shell/MainFrame.h"

#include <algorithm>

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "batch/AppSettings.h"
#include "editor/common/CommandIds.h"
#include "editor/common/ModalHook.h"
#include "editor/dialogs/DlgOptions.h"
#include "editor/shell/ChildFrame.h"
#include "editor/shell/LithoscopeView.h"
#include "level/GameCatalog.h"

namespace lithoscope {

namespace {

// A 16 by 15 button face with a letter, for the buttons without a stock picture.
wxBitmap LetterButton(const char* letter) {
    // The fixed 16 by 15 size matches the tool bitmap size set in Create, so letter faces line up
    // with the stock pictures.
    wxBitmap bitmap(16, 15);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxLIGHT_GREY_BRUSH);
    dc.Clear();
    dc.SetTextForeground(*wxBLACK);
    dc.SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
    dc.DrawText(letter, 3, 0);
    // The bitmap is deselected from the memory DC before it is returned, because wx cannot draw a
    // bitmap elsewhere while it is still selected into a DC.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// Stock art is requested at the same 16 by 15 size as the letter faces.
wxBitmap Stock(const wxArtID& id) { return wxArtProvider::GetBitmap(id, wxART_TOOLBAR, wxSize(16, 15)); }

}  // namespace

// The background colour starts as light grey and lives on the frame, not in the settings object;
// only the display options dialog changes it.
CMainFrame::CMainFrame() : m_crBackground(MakeRgb(192, 192, 192)) {}

bool CMainFrame::Create(wxDocManager* manager, const wxString& title) {
    // If the base creation fails, Create stops at once and builds nothing else.
    if (!wxDocMDIParentFrame::Create(manager, nullptr, wxID_ANY, title, wxDefaultPosition,
                                     wxSize(1024, 768)))
        return false;
    // On a small screen the window fits it.
    const wxRect screen = wxGetClientDisplayRect();
    // The size is capped by the work area, e.g. a 1280 by 720 work area gives a 1024 by 720
    // window.
    SetSize(std::min(1024, screen.width), std::min(768, screen.height));
    SetMenuBar(CreateMenu128(manager));

    // Toolbar 128, buttons 16 by 15, by position.
    m_pToolBar = CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL | wxTB_DOCKABLE);
    if (!m_pToolBar) return false;
    m_pToolBar->SetToolBitmapSize(wxSize(16, 15));
    m_pToolBar->AddTool(wxID_NEW, "New", Stock(wxART_NEW), "New");
    m_pToolBar->AddTool(wxID_OPEN, "Open", Stock(wxART_FILE_OPEN), "Open");
    m_pToolBar->AddTool(wxID_SAVE, "Save", Stock(wxART_FILE_SAVE), "Save");
    m_pToolBar->AddSeparator();
    m_pToolBar->AddTool(wxID_CUT, "Cut", Stock(wxART_CUT), "Cut");
    m_pToolBar->AddTool(wxID_COPY, "Copy", Stock(wxART_COPY), "Copy");
    m_pToolBar->AddTool(wxID_PASTE, "Paste", Stock(wxART_PASTE), "Paste");
    m_pToolBar->AddSeparator();
    m_pToolBar->AddTool(wxID_PRINT, "Print", Stock(wxART_PRINT), "Print");
    m_pToolBar->AddSeparator();
    m_pToolBar->AddTool(wxID_ABOUT, "About", Stock(wxART_HELP), "About");
    m_pToolBar->AddSeparator();
    // CheckButton finds tools by position, and separators count as positions, so these three check
    // tools sit at positions 12, 13 and 14; adding or removing a tool in front of them moves those
    // positions.
    m_pToolBar->AddCheckTool(ID_VIEW_TOOLBOX, "Object toolbox", LetterButton("T"), wxNullBitmap,
                             "Toggle object toolbox", "Show or hide the object toolbox");
    m_pToolBar->AddCheckTool(ID_MANUAL_CAMERA, "Manual camera", LetterButton("C"), wxNullBitmap,
                             "Camera mode", "Switch to manual camera mode");
    m_pToolBar->AddCheckTool(ID_SHOW_AXIS, "Show axis", LetterButton("A"), wxNullBitmap,
                             "Show axis", "Show origin plane and coordinates axis");
    // Tools take effect only after Realize, so the initial check states are applied after it,
    // taken from the member flags.
    if (!m_pToolBar->Realize()) return false;
    CheckButton(kToolboxButtonPos, m_bToolboxShown);
    CheckButton(kManualCameraButtonPos, m_bManualCamera);
    CheckButton(kShowAxisButtonPos, m_bShowAxis);

    // Message pane, Caps Lock, Num Lock, Scroll Lock.
    wxStatusBar* status = CreateStatusBar(4);
    if (!status) return false;
    // -1 lets the message pane take the remaining width; the three lock panes get 40 pixels each
    // and are filled by UpdateIndicators.
    const int widths[4] = {-1, 40, 40, 40};
    status->SetStatusWidths(4, widths);
    status->SetStatusText("Ready", 0);
    // Skip lets other idle handlers still run after this one.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        e.Skip();
        UpdateIndicators();
    });

    SetAcceleratorTable(MainAccelerators());

    // All these ids go to OnCommand, which switches on the event id.
    for (int id : {int(ID_VIEW_TOOLBOX), int(ID_MANUAL_CAMERA), int(ID_SHOW_AXIS),
                   int(ID_OPTIONS_LEVEL_PATHS), int(ID_OPTIONS_DISPLAY), int(ID_OPTIONS_SOUND),
                   int(ID_VIEW_TOOLBAR), int(ID_VIEW_STATUS_BAR), int(ID_WINDOW_CASCADE),
                   int(ID_WINDOW_TILE), int(ID_WINDOW_ARRANGE), int(ID_WINDOW_NEW),
                   int(ID_WINDOW_CLOSE), int(ID_NEXT_PANE), int(ID_PREV_PANE)})
        Bind(wxEVT_MENU, &CMainFrame::OnCommand, this, id);
    // Only the three toggles and the two bar-visibility items get check marks.
    for (int id : {int(ID_VIEW_TOOLBOX), int(ID_MANUAL_CAMERA), int(ID_SHOW_AXIS),
                   int(ID_VIEW_TOOLBAR), int(ID_VIEW_STATUS_BAR)})
        Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateCheck, this, id);
    // Commands without a handler are shown disabled.
    for (int id : {int(wxID_NEW), int(ID_MISC_DEBUG), int(ID_MERGE_LEVEL), int(wxID_UNDO),
                   int(wxID_CUT), int(wxID_COPY), int(wxID_PASTE), int(wxID_PRINT),
                   int(wxID_PREVIEW)})
        Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateDisabled, this, id);
    // What needs a document window.
    for (int id : {int(ID_WINDOW_NEW), int(ID_WINDOW_CLOSE), int(ID_NEXT_PANE), int(ID_PREV_PANE)})
        Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(GetActiveChild() != nullptr); }, id);
    return true;
}

// Returns false when there is no toolbar or no tool at that position, so a missing tool looks the
// same as an unchecked one.
bool CMainFrame::IsButtonChecked(int position) const {
    if (!m_pToolBar) return false;
    const wxToolBarToolBase* tool = m_pToolBar->GetToolByPos(position);
    return tool && tool->IsToggled();
}

// A position with no tool is ignored; ToggleTool takes an id, so the tool's id is looked up from
// its position first.
void CMainFrame::CheckButton(int position, bool checked) {
    if (!m_pToolBar) return;
    if (const wxToolBarToolBase* tool = m_pToolBar->GetToolByPos(position))
        m_pToolBar->ToggleTool(tool->GetId(), checked);
}

// When store is false the show argument is not used: the stored flag is re-applied to the button
// and to every live child frame, which refreshes the layout without changing the setting.
void CMainFrame::ShowToolbox(bool show, bool store) {
    if (store) m_bToolboxShown = show;
    CheckButton(kToolboxButtonPos, m_bToolboxShown);
    for (CChildFrame* child : ChildFrames()) child->LayoutToolbox(m_bToolboxShown);
}

// Only the active level view receives the mode; with none active, the flag and the button still
// change.
void CMainFrame::SetManualCamera(bool manual) {
    m_bManualCamera = manual;
    CheckButton(kManualCameraButtonPos, m_bManualCamera);
    if (CLithoscopeView* view = GetActiveLevelView()) view->SetManualCamera(manual);
}

void CMainFrame::SetShowAxis(bool show) {
    m_bShowAxis = show;
    CheckButton(kShowAxisButtonPos, m_bShowAxis);
    if (CLithoscopeView* view = GetActiveLevelView()) view->SetShowAxis(show);
}

// Collects the MDI client's children that are CChildFrame and not already being deleted, so a
// window in the middle of closing is never laid out again. Without a client window the list is
// empty.
std::vector<CChildFrame*> CMainFrame::ChildFrames() const {
    std::vector<CChildFrame*> frames;
    const wxWindow* client = GetClientWindow();
    if (!client) return frames;
    for (wxWindow* w : client->GetChildren())
        if (auto* child = dynamic_cast<CChildFrame*>(w))
            if (!child->IsBeingDeleted()) frames.push_back(child);
    return frames;
}

// Walks the child frames using m_nChildWalk, where -1 means not started. With two frames,
// successive calls return frames[0], frames[1] and then nullptr, which resets the walk so the next
// call gives frames[0] again. The list is re-read on every call, so a frame closed during the walk
// shifts the later ones down by one.
CChildFrame* CMainFrame::GetNextChildFrame() {
    const std::vector<CChildFrame*> frames = ChildFrames();
    m_nChildWalk = m_nChildWalk < 0 ? 0 : m_nChildWalk + 1;
    if (size_t(m_nChildWalk) >= frames.size()) {
        m_nChildWalk = -1;
        return nullptr;
    }
    return frames[size_t(m_nChildWalk)];
}

// The dialog fields are ints holding bool settings, and any nonzero value is read back as true.
// Cancel leaves both the frame colour and the settings untouched.
void CMainFrame::OnOptionsDisplay() {
    CLithoscopeSettings& app = EditorHost()->GetSettings();
    CDlgDisplayOpt dialog(this);
    dialog.m_crBackground = m_crBackground;
    dialog.m_nFriendlyNames = app.m_bShowFriendlyNamesInTreeview;
    dialog.m_nIcons = app.m_bShowIconInFrontOfItemInTreeview;
    dialog.m_nRealMeshes = app.m_bShowRealMeshes;
    dialog.m_nAssociatedMoveable = app.m_bShowAssociatedMoveable;
    if (RunModalDialog(dialog) != wxID_OK) return;
    m_crBackground = dialog.m_crBackground;
    // The colour and tree icons reach a level view only when ActivateLevelView returns one; the
    // settings below are stored either way.
    if (CLithoscopeView* view = ActivateLevelView()) {
        view->SetBackgroundColor(m_crBackground);
        view->ShowTreeIcons(dialog.m_nIcons != 0);
    }
    app.SetShowFriendlyNamesInTreeview(dialog.m_nFriendlyNames != 0);
    app.SetShowIconInFrontOfItemInTreeview(dialog.m_nIcons != 0);
    app.SetShowRealMeshes(dialog.m_nRealMeshes != 0);
    app.SetShowAssociatedMoveable(dialog.m_nAssociatedMoveable != 0);
}

void CMainFrame::OnOptionsLevelPaths() {
    CGameCatalog& catalog = EditorCatalog();
    CDiagLevelPath dialog(this);
    // Each field shows the data path of the game that LevelPathFieldGame maps it to.
    for (int f = 0; f < kLevelPathFields; ++f) dialog.m_paths[size_t(f)] = catalog.DataPath(LevelPathFieldGame(f));
    if (RunModalDialog(dialog) != wxID_OK) return;
    // The paths are written back grouped by game index, so a field whose game lies outside 0 to
    // kLevelPathFields minus one is not stored, and when two fields map to one game the later
    // field wins.
    for (int game = 0; game < kLevelPathFields; ++game)
        for (int f = 0; f < kLevelPathFields; ++f)
            if (LevelPathFieldGame(f) == game) catalog.SetDataPath(game, dialog.m_paths[size_t(f)]);
}

void CMainFrame::OnOptionsSound() {
    CLithoscopeSettings& app = EditorHost()->GetSettings();
    CDlgSoundOpt dialog(this);
    dialog.m_nUncompressedSounds = app.m_bSaveUncompressedSounds;
    if (RunModalDialog(dialog) != wxID_OK) return;
    app.SetSaveUncompressedSounds(dialog.m_nUncompressedSounds != 0);
}

// Unmatched ids are skipped so that other handlers, such as the document manager's, still see
// them.
void CMainFrame::OnCommand(wxCommandEvent& event) {
    switch (event.GetId()) {
        case ID_VIEW_TOOLBOX: ShowToolbox(!m_bToolboxShown, true); break;
        case ID_MANUAL_CAMERA: SetManualCamera(!m_bManualCamera); break;
        case ID_SHOW_AXIS: SetShowAxis(!m_bShowAxis); break;
        case ID_OPTIONS_LEVEL_PATHS: OnOptionsLevelPaths(); break;
        case ID_OPTIONS_DISPLAY: OnOptionsDisplay(); break;
        case ID_OPTIONS_SOUND: OnOptionsSound(); break;
        case ID_VIEW_TOOLBAR:
            if (m_pToolBar) {
                m_pToolBar->Show(!m_pToolBar->IsShown());
                // SendSizeEvent lays the frame out again, so the MDI client grows into the bar's
                // space or gives it back.
                SendSizeEvent();
            }
            break;
        case ID_VIEW_STATUS_BAR:
            if (wxStatusBar* s = GetStatusBar()) {
                s->Show(!s->IsShown());
                SendSizeEvent();
            }
            break;
        case ID_WINDOW_NEW: OnWindowNew(); break;
        case ID_WINDOW_CLOSE:
            // The window only; the document goes with its last window (asking to save).
            if (wxMDIChildFrame* child = GetActiveChild()) child->Close();
            break;
        case ID_NEXT_PANE:
        case ID_PREV_PANE:
            // Pane cycling works only in a CChildFrame, and ID_PREV_PANE selects the backward
            // direction.
            if (auto* child = dynamic_cast<CChildFrame*>(GetActiveChild()))
                child->ActivateNextPane(event.GetId() == ID_PREV_PANE);
            break;
        case ID_WINDOW_CASCADE: Cascade(); break;
        case ID_WINDOW_TILE: Tile(); break;
        case ID_WINDOW_ARRANGE: ArrangeIcons(); break;
        default: event.Skip(); break;
    }
}

void CMainFrame::OnUpdateCheck(wxUpdateUIEvent& event) {
    switch (event.GetId()) {
        case ID_VIEW_TOOLBOX: event.Check(m_bToolboxShown); break;
        case ID_MANUAL_CAMERA: event.Check(m_bManualCamera); break;
        case ID_SHOW_AXIS: event.Check(m_bShowAxis); break;
        case ID_VIEW_TOOLBAR: event.Check(m_pToolBar && m_pToolBar->IsShown()); break;
        case ID_VIEW_STATUS_BAR: event.Check(GetStatusBar() && GetStatusBar()->IsShown()); break;
        default: break;
    }
}

// Every id bound to this handler in Create stays greyed out in any menu or toolbar that shows it.
void CMainFrame::OnUpdateDisabled(wxUpdateUIEvent& event) { event.Enable(false); }

// Maps status panes 1, 2 and 3 to CAP, NUM and SCRL. A key that is off, or any other pane number,
// gives an empty string.
const char* LockIndicatorText(int pane, bool on) {
    static const char* const kNames[] = {"CAP", "NUM", "SCRL"};
    return on && pane >= 1 && pane <= 3 ? kNames[pane - 1] : "";
}

// An empty document name gives the bare program name; otherwise the name follows a dash.
wxString MainFrameTitle(const wxString& documentName) {
    return documentName.empty() ? wxString("Lithoscope") : "Lithoscope - " + documentName;
}

void CMainFrame::UpdateIndicators() {
    if (wxStatusBar* status = GetStatusBar()) {
        const bool locks[3] = {wxGetKeyState(WXK_CAPITAL), wxGetKeyState(WXK_NUMLOCK),
                               wxGetKeyState(WXK_SCROLL)};
        for (int pane = 1; pane <= 3; ++pane) {
            const wxString text = LockIndicatorText(pane, locks[pane - 1]);
            // Writing only on a change keeps the idle handler from resetting the panes and the
            // title on every idle pass.
            if (status->GetStatusText(pane) != text) status->SetStatusText(text, pane);
        }
    }
    wxString name;
    // With no active CChildFrame or no document, the name stays empty and the title falls back to
    // the bare program name.
    if (auto* child = dynamic_cast<CChildFrame*>(GetActiveChild()))
        if (wxDocument* doc = child->GetDocument()) name = doc->GetUserReadableName();
    const wxString title = MainFrameTitle(name);
    if (GetTitle() != title) SetTitle(title);
}

// Opens another view of the active document through the document's template. Nothing happens
// unless the active child is a CChildFrame whose document has a template.
void CMainFrame::OnWindowNew() {
    auto* child = dynamic_cast<CChildFrame*>(GetActiveChild());
    wxDocument* doc = child ? child->GetDocument() : nullptr;
    wxDocTemplate* tmpl = doc ? doc->GetDocumentTemplate() : nullptr;
    if (!tmpl) return;
    // OnInitialUpdate is called here on the new view, and only when that view is a
    // CLithoscopeView.
    if (auto* view = dynamic_cast<CLithoscopeView*>(tmpl->CreateView(doc))) view->OnInitialUpdate();
}

}  // namespace lithoscope
