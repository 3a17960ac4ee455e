// Open and save of levels through the document: the level's load and save, the save
// dialog, the saving flag, the modified flag and the path after success, failure and Cancel.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include <wx/app.h>
#include <wx/filehistory.h>

#include "TestSupport.h"
#include "EditorTestSupport.h"
#include "editor/common/WxStrings.h"
#include "editor/shell/ChildFrame.h"
#include "editor/dialogs/DlgLevelProgress.h"
#include "editor/shell/EditorMain.h"
#include "editor/shell/LithoscopeApp.h"
#include "editor/shell/LithoscopeDoc.h"
#include "editor/shell/LithoscopeView.h"
#include "editor/shell/MainFrame.h"
#include "editor/common/ModalHook.h"
#include "batch/AppSettings.h"
#include "fixtures/LevelBuilder.h"
#include "level/LevelProgress.h"
#include "level/TrLevel.h"
#include "platform/Files.h"
#include "platform/Messages.h"

using namespace lithoscope;
using lithoscope::test::App;
using lithoscope::test::g_messages;

namespace {
// While not 0, every block of at least this many bytes that C++ code asks for is refused,
// as the system refuses memory it has not got: on any thread, or (the second) on every
// thread but the tests' own.
std::atomic<size_t> g_failBlocksFrom{0};
std::atomic<size_t> g_failOtherThreadsFrom{0};
const std::thread::id g_testThread = std::this_thread::get_id();
}  // namespace

// Every form but the aligned ones, which stay the library's (and the sanitizers') own pairs.
void* operator new(size_t size) {
    const size_t all = g_failBlocksFrom, others = g_failOtherThreadsFrom;
    if ((all && size >= all) || (others && size >= others && std::this_thread::get_id() != g_testThread))
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return ::operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {




// A tree that saves as the real one does and records how it was asked.
struct RecordingTree : ILevelTree {
    RecordingTree(wxWindow* parent, CTrLevel& level) : level(level), window(new wxWindow(parent, wxID_ANY)) {
        window->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
            e.Skip();
            if (e.GetWindow() == window) {
                if (live == this) live = nullptr;
                delete this;
            }
        });
        live = this;
    }
    wxWindow* GetWindow() override { return window; }
    void BuildRoot() override { ++roots; }
    bool SaveLevel(const std::string& path) override {
        savingFlagSeen = g_bSavingLevel;
        ++saves;
        return SaveLevelFile(level, path);
    }
    void ShowIcons(bool) override {}
    void RepopulateExpandedCollections() override { ++repopulated; }

    CTrLevel& level;
    wxWindow* window;
    int roots = 0, saves = 0, repopulated = 0;
    bool savingFlagSeen = false;
    static RecordingTree* live;
};
RecordingTree* RecordingTree::live = nullptr;

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousTree_ = SetLevelTreeFactory([](wxWindow* parent, CChildFrame*, CTrLevel& level,
                                               ILevelDocument*) -> ILevelTree* {
            return new RecordingTree(parent, level);
        });
        // Count the progress windows the level library opens.
        previousProgress_ = SetLevelProgressFactory([this](const std::string& kind, const std::string& title)
                                                        -> std::unique_ptr<ILevelProgress> {
            windows_.push_back(kind + ":" + title);
            return std::make_unique<CLevelProgressWindow>(kind == "save", title);
        });
        g_messages.clear();
    }
    void TearDown() override {
        App().GetDocManager()->CloseDocuments(true);
        App().ProcessIdle();
        SetLevelTreeFactory(previousTree_);
        SetLevelProgressFactory(previousProgress_);
        SetSaveFileChooser(SaveFileChooser());
        g_messages.clear();
    }
    std::string WriteFixture(const std::string& name, const test::FixtureOptions& o) {
        const std::string path = dir_.file(name);
        test::WriteFileBytes(path, test::BuildFixtureLevel(o).file);
        return path;
    }
    CLithoscopeDoc* Open(const std::string& path) {
        return dynamic_cast<CLithoscopeDoc*>(App().GetDocManager()->CreateDocument(path, wxDOC_SILENT));
    }

    test::TempDir dir_;
    std::vector<std::string> windows_;
    LevelTreeFactory previousTree_;
    LevelProgressFactory previousProgress_;
};

test::FixtureOptions Version(int v) {
    test::FixtureOptions o;
    o.version = v;
    return o;
}

}  // namespace

TEST_F(DocumentTest, OpenALevel) {
    const std::string path = WriteFixture("city.tr2", Version(2));
    CLithoscopeDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->m_bLoaded);
    EXPECT_EQ(doc->m_level.version, 2);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetPath(), path);
    EXPECT_EQ(doc->GetTitle(), "city.tr2");
    // The load showed its progress window; the tree was built once.
    ASSERT_EQ(windows_.size(), 1u);
    EXPECT_EQ(windows_[0].substr(0, 5), "load:");
    ASSERT_NE(RecordingTree::live, nullptr);
    EXPECT_EQ(RecordingTree::live->roots, 1);
    EXPECT_EQ(doc->GetLevelView()->GetChildFrame()->GetLargeIcon(), kDocumentIcon);
    // The recent files start with it.
    wxFileHistory* history = App().GetDocManager()->GetFileHistory();
    ASSERT_GT(history->GetCount(), 0u);
    EXPECT_EQ(history->GetHistoryFile(0), path);
}

// What is no level (or no file) says so each time and leaves the editor as it was: the same
// windows, tabs, menus and titles, with no level, one, two, and one level in two windows.
TEST_F(DocumentTest, FailedOpensLeaveTheEditorAsItWas) {
    const std::string junk = dir_.file("junk.phd");
    test::WriteFileBytes(junk, std::vector<uint8_t>(64, 0x11));
    std::vector<std::string> refused = {junk, junk, dir_.file("missing.tr2"), junk};
    for (const auto& l : test::RealLevelFiles())
        if (l.unsupported) refused.push_back(l.path);
    auto failedOpens = [&](const char* when) {
        test::Pump(100);
        const std::string before = test::EditorState();
        const size_t documents = App().GetDocManager()->GetDocuments().GetCount();
        for (const std::string& path : refused) {
            g_messages.clear();
            EXPECT_EQ(Open(path), nullptr) << when << " " << path;
            test::Pump(100);
            ASSERT_EQ(g_messages.shown().size(), 1u) << when << " " << path;
            EXPECT_EQ(g_messages.shown()[0].icon, MsgIcon::Error);
            EXPECT_EQ(App().GetDocManager()->GetDocuments().GetCount(), documents) << when;
            EXPECT_EQ(test::EditorState(), before) << when << " " << path;
        }
    };
    failedOpens("no level");
    EXPECT_EQ(test::EditorState(), "Lithoscope menu");
    CLithoscopeDoc* first = Open(WriteFixture("first.tr2", Version(2)));
    ASSERT_NE(first, nullptr);
    failedOpens("one level");
    // The first of two in front: a failed open brings no other tab forward.
    CLithoscopeDoc* second = Open(WriteFixture("second.tr4", Version(4)));
    ASSERT_NE(second, nullptr);
    test::Pump(100);
    first->GetLevelView()->GetChildFrame()->Activate();
    failedOpens("two levels");
    EXPECT_EQ(test::EditorState(), "first.tr2 active menu; second.tr4; Lithoscope - first.tr2");
    second->DeleteAllViews();
    App().GetMainFrame()->OnWindowNew();
    failedOpens("two windows of one level");
    EXPECT_EQ(test::EditorState(), "first.tr2:1; first.tr2:2 active menu; Lithoscope - first.tr2");
}

TEST_F(DocumentTest, TrailingDataGivesTheOtherIcon) {
    test::FixtureOptions o = Version(4);
    o.trailing = {1, 2, 3, 4, 5};
    CLithoscopeDoc* doc = Open(WriteFixture("trail.tr4", o));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetLevelView()->GetChildFrame()->GetLargeIcon(), kTrailingDataIcon);
}

TEST_F(DocumentTest, SaveUnderANewName) {
    const std::string path = WriteFixture("orig.phd", Version(1));
    const std::vector<uint8_t> original = test::ReadFileBytes(path);
    CLithoscopeDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    CChildFrame* frame = doc->GetLevelView()->GetChildFrame();
    frame->SetEditPane(EditPaneMesh);
    doc->SetModifiedFlag(true);

    // Under the other extension of Tomb Raider I: written as that name is read.
    const std::string target = dir_.file("copy.tub");
    std::string offered;
    SetSaveFileChooser([&](const SaveFileRequest& r) {
        offered = r.initialPath;
        EXPECT_EQ(r.filter, kSaveFilter);
        return target;
    });
    g_messages.Answer(MsgAnswer::Yes);  // keep the unused textures, should it ask
    windows_.clear();
    EXPECT_TRUE(doc->Save());  // Save is a Save As: the dialog shows the current path
    EXPECT_EQ(offered, path);
    ASSERT_NE(RecordingTree::live, nullptr);
    EXPECT_EQ(RecordingTree::live->saves, 1);
    EXPECT_TRUE(RecordingTree::live->savingFlagSeen);
    EXPECT_FALSE(g_bSavingLevel);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetPath(), target);
    EXPECT_EQ(doc->GetTitle(), "copy.tub");
    EXPECT_EQ(frame->GetEditPane(), EditPaneEmpty);
    EXPECT_EQ(RecordingTree::live->repopulated, 1);
    ASSERT_EQ(windows_.size(), 1u);
    EXPECT_EQ(windows_[0].substr(0, 5), "save:");
    // The new file is read as a Gold level, whole: the level a save under its own
    // extension writes. The old one is untouched.
    CTrLevel again, own;
    EXPECT_TRUE(again.Load(target, true, false));
    EXPECT_EQ(again.version, 1);
    EXPECT_EQ(again.isTub, 1);
    ASSERT_TRUE(doc->m_level.Save(dir_.file("own.phd"), 1, false, false));
    ASSERT_TRUE(own.Load(dir_.file("own.phd"), true, false));
    own.isTub = 1;
    EXPECT_EQ(test::DiffLevels(own, again), "");
    EXPECT_EQ(test::ReadFileBytes(path), original);
    EXPECT_EQ(App().GetDocManager()->GetFileHistory()->GetHistoryFile(0), target);
}

TEST_F(DocumentTest, CancelledAndFailedSavesKeepTheDocumentModified) {
    const std::string path = WriteFixture("keep.tr2", Version(3));
    const std::vector<uint8_t> original = test::ReadFileBytes(path);
    CLithoscopeDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    doc->SetModifiedFlag(true);

    // Cancel: nothing written, still modified, same path.
    SetSaveFileChooser([](const SaveFileRequest&) { return std::string(); });
    EXPECT_FALSE(doc->SaveAs());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetPath(), path);
    EXPECT_EQ(RecordingTree::live->saves, 0);

    // A folder that doesn't exist: the save fails, the user is told, nothing changes.
    SetSaveFileChooser([&](const SaveFileRequest&) { return dir_.file("no/such/folder/x.tr2"); });
    g_messages.clear();
    EXPECT_FALSE(doc->Save());
    EXPECT_FALSE(g_bSavingLevel);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetPath(), path);
    EXPECT_EQ(RecordingTree::live->repopulated, 0);

    // Over the user's own file with the write failing at the rename: the file is intact.
    SetSaveFileChooser([&](const SaveFileRequest&) { return path; });
    SetSafeWriteFault(SafeWriteFault::Rename);
    EXPECT_FALSE(doc->Save());
    SetSafeWriteFault(SafeWriteFault::None);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(test::ReadFileBytes(path), original);

    // Closing asks first; Cancel keeps the document, No lets it go unsaved.
    g_messages.clear();
    g_messages.Answer(MsgAnswer::Cancel);
    EXPECT_FALSE(doc->OnSaveModified());
    ASSERT_EQ(g_messages.shown().size(), 1u);
    EXPECT_EQ(g_messages.shown()[0].text, "Save changes to keep.tr2?");
    EXPECT_EQ(g_messages.shown()[0].buttons, MsgButtons::YesNoCancel);
    EXPECT_TRUE(doc->IsModified());
    // Yes with a cancelled save dialog: the close stops, the edits stay.
    SetSaveFileChooser([](const SaveFileRequest&) { return std::string(); });
    g_messages.Answer(MsgAnswer::Yes);
    EXPECT_FALSE(doc->OnSaveModified());
    EXPECT_TRUE(doc->IsModified());
    g_messages.Answer(MsgAnswer::No);
    EXPECT_TRUE(doc->OnSaveModified());
    EXPECT_FALSE(doc->IsModified());
}

// A save the system gives too little memory (at its first block of 64 KB or more, then of
// 128 KB, and so on until it needs none so large) says so and changes nothing: every level
// stays open, this one modified, its file whole, and it saves as a level just loaded once
// the memory is there. Memory the helping threads can't get costs nothing; a load that runs
// short is refused with the reason.
TEST_F(DocumentTest, SavesAndLoadsOutOfMemoryKeepEveryLevelOpen) {
    test::FixtureOptions o = Version(4);
    o.pageCount = 40;
    const std::string level = WriteFixture("level.tr4", o);
    const std::vector<uint8_t> old = test::ReadFileBytes(level);
    CLithoscopeDoc* doc = Open(level);
    CLithoscopeDoc* other = Open(WriteFixture("other.tr2", Version(2)));
    ASSERT_TRUE(doc && other);
    other->SetModifiedFlag(true);
    SetSaveFileChooser([&](const SaveFileRequest&) { return level; });
    int failures = 0;
    for (size_t block = size_t(64) << 10;; block *= 2) {
        doc->SetModifiedFlag(true);
        g_messages.clear();
        g_failBlocksFrom = block;
        const bool saved = doc->Save();
        g_failBlocksFrom = 0;
        if (saved) break;
        ++failures;
        ASSERT_EQ(g_messages.shown().size(), 1u) << block;
        EXPECT_EQ(g_messages.shown()[0].text, "The level can't be saved: not enough memory to build it.\n");
        EXPECT_TRUE(doc->IsModified() && other->IsModified());
        EXPECT_TRUE(test::ReadFileBytes(level) == old) << block;
    }
    EXPECT_GT(failures, 1);
    doc->SetModifiedFlag(true);
    g_failOtherThreadsFrom = 1;
    EXPECT_TRUE(doc->Save());
    g_failOtherThreadsFrom = 0;
    CTrLevel fresh;
    test::WriteFileBytes(dir_.file("old.tr4"), old);
    ASSERT_TRUE(fresh.Load(dir_.file("old.tr4"), false, false));
    ASSERT_TRUE(fresh.Save(dir_.file("expected.tr4"), 1, false, false));
    EXPECT_TRUE(test::ReadFileBytes(level) == test::ReadFileBytes(dir_.file("expected.tr4")));

    // Short of memory from the load's window opening to its closing.
    struct ShortOfMemory : ILevelProgress {
        ShortOfMemory() { g_failBlocksFrom = size_t(64) << 10; }
        ~ShortOfMemory() override { Close(); }
        void SetMainRange(uint32_t) override {}
        void SetMainPos(uint32_t) override {}
        void SetBuildRange(uint32_t) override {}
        void SetBuildPos(uint32_t) override {}
        void SetRepackRange(uint32_t) override {}
        void SetRepackPos(uint32_t) override {}
        void SetTileCounts(uint32_t, uint32_t) override {}
        void Close() override { g_failBlocksFrom = 0; }
    };
    SetLevelProgressFactory([](const std::string&, const std::string&) -> std::unique_ptr<ILevelProgress> {
        return std::make_unique<ShortOfMemory>();
    });
    g_messages.clear();
    EXPECT_EQ(Open(dir_.file("old.tr4")), nullptr);
    ASSERT_EQ(g_messages.shown().size(), 1u);
    EXPECT_EQ(g_messages.shown()[0].text, "Unknown file type !\nLevel not read: not enough memory to read it");
    App().ProcessIdle();
    EXPECT_EQ(App().GetDocManager()->GetDocuments().GetCount(), 2u);
}

TEST_F(DocumentTest, RealLevelsOpenAndUnsupportedAreRefused) {
    const auto levels = test::RealLevelFiles();
    if (levels.empty()) GTEST_SKIP() << "no real levels";
    int opened = 0;
    for (const auto& l : levels) {
        if (opened >= 3 && !l.unsupported) continue;  // a few are enough for the window side
        g_messages.clear();
        CLithoscopeDoc* doc = Open(l.path);
        if (l.unsupported) {
            EXPECT_EQ(doc, nullptr) << l.path;
        } else if (doc) {
            EXPECT_TRUE(doc->m_bLoaded);
            ++opened;
        }
        App().GetDocManager()->CloseDocuments(true);
        App().ProcessIdle();
    }
    EXPECT_GT(opened, 0);
}

TEST_F(DocumentTest, AnyFileNameReachesTheLoaderAndRecentFilesAreWrittenAtOnce) {
    // A level under an unknown extension, in upper case, opens; what is no level gets the
    // loader's own message (through the message layer, never a box of the toolkit).
    const std::string odd = WriteFixture("CITY.TRC", Version(2));
    CLithoscopeDoc* doc = Open(odd);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->m_level.version, 2);
    EXPECT_EQ(LoadRecentFiles().front(), odd);  // written when the list changed
    App().GetDocManager()->CloseDocuments(true);
    const std::string junk = dir_.file("notes.TRC");
    test::WriteFileBytes(junk, std::vector<uint8_t>(64, 0x41));
    g_messages.clear();
    EXPECT_EQ(Open(junk), nullptr);
    ASSERT_EQ(g_messages.shown().size(), 1u);
    EXPECT_EQ(g_messages.shown()[0].icon, MsgIcon::Error);

    // File Open goes through the open chooser with the levels' filter; the dialog's own
    // wildcard takes any case and offers every file.
    std::string filter;
    SetOpenFileChooser([&](const std::string& f) {
        filter = f;
        return odd;
    });
    App().GetDocManager()->CreateDocument(wxString(), 0);
    SetOpenFileChooser(OpenFileChooser());
    EXPECT_EQ(filter, kOpenFilter);
    EXPECT_EQ(App().GetDocManager()->GetDocuments().GetCount(), 1u);
    EXPECT_EQ(FileDialogWildcard("TR Moveable files (*.trmvb)|*.trmvb||"),
              "TR Moveable files (*.trmvb)|*.[tT][rR][mM][vV][bB]|All files (*)|*");
    EXPECT_EQ(FileDialogWildcard(kOpenFilter),
              "Tomb Raider Files (*.phd,*.tub;*.tr2;*.tr4)|*.[pP][hH][dD];*.[tT][uU][bB];*.[tT][rR]2;"
              "*.[tT][rR]4|All files (*)|*");
}

TEST_F(DocumentTest, SaveAsRenamesTheWindowsAndNewWindowSharesTheDocument) {
    CLithoscopeDoc* doc = Open(WriteFixture("first.tr2", Version(2)));
    ASSERT_NE(doc, nullptr);
    CMainFrame* main = App().GetMainFrame();
    // A second window on the same document.
    main->OnWindowNew();
    ASSERT_EQ(doc->GetViews().GetCount(), 2u);
    const std::string renamed = dir_.file("second.tr2");
    SetSaveFileChooser([&](const SaveFileRequest&) { return renamed; });
    // The windows are numbered while there are two, and a change marks both.
    auto titles = [&] {
        std::vector<std::string> names;
        for (wxObject* v : doc->GetViews()) {
            auto* view = dynamic_cast<CLithoscopeView*>(v);
            names.push_back(view && view->GetChildFrame() ? FromWx(view->GetChildFrame()->GetTitle()) : "?");
        }
        return names;
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{"first.tr2:1", "first.tr2:2"}));
    doc->Modify(true);
    EXPECT_EQ(titles(), (std::vector<std::string>{"first.tr2:1*", "first.tr2:2*"}));
    ASSERT_TRUE(doc->Save());
    EXPECT_EQ(titles(), (std::vector<std::string>{"second.tr2:1", "second.tr2:2"}));
    main->UpdateIndicators();
    EXPECT_EQ(main->GetTitle(), MainFrameTitle("second.tr2"));
    EXPECT_EQ(LoadRecentFiles().front(), renamed);
    // Closing one window keeps the document open in the other.
    auto* first = dynamic_cast<CLithoscopeView*>(doc->GetFirstView());
    first->GetChildFrame()->Close(true);
    App().ProcessIdle();
    ASSERT_EQ(App().GetDocManager()->GetDocuments().GetCount(), 1u);
    EXPECT_EQ(doc->GetViews().GetCount(), 1u);
    EXPECT_EQ(titles(), std::vector<std::string>{"second.tr2"});
    EXPECT_TRUE(doc->m_bLoaded);
    EXPECT_EQ(doc->m_level.version, 2);
    // The lock-key panes show their names only while on.
    EXPECT_STREQ(LockIndicatorText(1, true), "CAP");
    EXPECT_STREQ(LockIndicatorText(3, true), "SCRL");
    EXPECT_STREQ(LockIndicatorText(2, false), "");
}
