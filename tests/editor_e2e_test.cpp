// The editor driven by real X events (xdotool) on a display with a window manager: context
// menus from the right button, the Menu key and Shift+F10 run their commands, the last
// "Add resource" item of every edition's menu among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include <wx/app.h>
#include <wx/filename.h>

#include "E2eEditor.h"
#include "EditorTestSupport.h"
#include "TestSupport.h"
#include "editor/shell/LithoscopeDoc.h"
#include "editor/shell/LithoscopeView.h"
#include "editor/shell/MainFrame.h"
#include "editor/tree/LevelTree.h"
#include "fixtures/SampleLevel.h"
#include "level/GameCatalog.h"
#include "level/RoomSprites.h"
#include "level/TrLevel.h"
#include "level/TrLstMsh.h"
#include "level/TrMvb.h"
#include "platform/Files.h"

using namespace lithoscope;
using lithoscope::test::App;
using lithoscope::test::g_messages;

namespace {

class EndToEnd : public test::EditorEndToEnd {};

TEST_F(EndToEnd, RightClickMenuKeyAndShiftF10OpenNodeMenusWhoseCommandsRun) {
    CLithoscopeDoc* doc = OpenSample();
    ASSERT_NE(doc, nullptr);
    CFileTree* tree = TreeOf(doc);
    ASSERT_NE(tree, nullptr);
    CTrLevel& level = doc->m_level;
    ASSERT_EQ(level.moveableList.size(), 1u);
    ASSERT_EQ(level.staticMeshList.size(), 1u);

    // Right button on the moveable, the third entry ("Delete"), Yes: the node is gone and
    // the tree goes on working.
    tree->Expand(tree->GetRootItem());
    const wxPoint moveable = ScreenPoint(*tree, FirstChildItem(*tree, tree->m_pMoveablesNode));
    g_messages.Answer(MsgAnswer::Yes);
    EXPECT_TRUE(Drive(At(moveable) + " click 3 sleep 0.8 key Down Down Down sleep 0.2 key Return",
                      [&] { return level.moveableList.empty(); }));
    EXPECT_TRUE(g_messages.Saw("Are you sure you want to delete this moveable ?"));
    EXPECT_FALSE(FirstChildItem(*tree, tree->m_pMoveablesNode).IsOk());
    EXPECT_TRUE(doc->IsModified());

    // The Menu key on the static mesh the left button selected: the last entry ("Delete").
    g_messages.clear();
    g_messages.Answer(MsgAnswer::Yes);
    const wxPoint mesh = ScreenPoint(*tree, FirstChildItem(*tree, tree->m_pStaticMeshesNode));
    EXPECT_TRUE(Drive(At(mesh) + " click 1 sleep 0.4 key Menu sleep 0.8 key Up sleep 0.2 key Return",
                      [&] { return level.staticMeshList.empty(); }));
    EXPECT_TRUE(g_messages.Saw("Are you sure you want to delete this static mesh ?"));

    // Shift+F10 on the sprite: its last entry asks for a picture; a screenshot of the menu.
    std::string asked;
    SetOpenFileChooser([&](const std::string& filter) {
        asked = filter;
        return std::string();
    });
    const wxPoint sprite = ScreenPoint(*tree, FirstChildItem(*tree, tree->m_pSpritesNode));
    const std::string shot = dir_.file("menu.png");
    const pid_t camera = session_->XdoAsync("sleep 1.4 exec import -window root " + shot);
    EXPECT_TRUE(Drive(At(sprite) + " click 1 sleep 0.4 key shift+F10 sleep 1.8 key Up sleep 0.2 key Return",
                      [&] { return !asked.empty(); }));
    EXPECT_EQ(asked.rfind("Gfx files (*.tga;*.bmp;*.gif)", 0), 0u);
    PumpUntil([&] { return test::XSession::Finished(camera); }, 5000);
    (void)camera;

    // The right button's "Delete" on a sprite list that rooms of a Tomb Raider I level show:
    // the question says their sprites go with it; No keeps both, Yes deletes both.
    std::string roomsShowSprites;
    for (const test::RealLevel& real : test::RealLevelFiles()) {
        CTrLevel l;
        if (!real.unsupported && l.Load(real.path, false, false) && l.version == TrVersion1 &&
            std::any_of(l.roomSpriteFrames.begin(), l.roomSpriteFrames.end(), [](const auto& r) { return !r.empty(); })) {
            roomsShowSprites = real.path;
            break;
        }
    }
    if (roomsShowSprites.empty()) return;  // no real level
    const std::string copy = dir_.file("rooms-show-sprites" + roomsShowSprites.substr(roomsShowSprites.rfind('.')));
    test::WriteFileBytes(copy, test::ReadFileBytes(roomsShowSprites));
    CLithoscopeDoc* tr1 = Open(copy);
    ASSERT_NE(tr1, nullptr);
    CFileTree* tr1Tree = TreeOf(tr1);
    ASSERT_NE(tr1Tree, nullptr);
    CTrLevel& shown = tr1->m_level;
    auto roomSprites = [&] {
        size_t n = 0;
        for (const auto& room : shown.roomSpriteFrames) n += room.size();
        return n;
    };
    const CTrLstSpr* list = nullptr;
    for (const auto& room : shown.roomSpriteFrames)
        if (!list && !room.empty()) list = room[0].list;
    const size_t all = roomSprites(), lists = shown.spriteList.size(), ofList = RoomSpritesShowing(shown, *list).sprites;
    const std::string rightClick =
        At(ScreenPoint(*tr1Tree, ItemOf(*tr1Tree, tr1Tree->m_pSpritesNode, list))) + " click 3 sleep 0.8 key Down sleep 0.2 key Return";
    g_messages.clear();
    g_messages.Answer(MsgAnswer::No);
    EXPECT_TRUE(Drive(rightClick, [&] { return !g_messages.shown().empty(); }));
    ASSERT_EQ(g_messages.shown().size(), 1u);
    EXPECT_EQ(g_messages.shown()[0].text.rfind("Are you sure you want to delete this sprite ?\n\n" +
                                                     std::to_string(ofList) + " sprite",
                                                 0),
              0u)
        << g_messages.shown()[0].text;
    EXPECT_EQ(g_messages.shown()[0].buttons, MsgButtons::YesNo);
    Pump(300);
    EXPECT_EQ(shown.spriteList.size(), lists);
    EXPECT_EQ(roomSprites(), all);
    EXPECT_FALSE(tr1->IsModified());
    g_messages.clear();
    g_messages.Answer(MsgAnswer::Yes);
    EXPECT_TRUE(Drive(rightClick, [&] { return shown.spriteList.size() < lists; }));
    EXPECT_EQ(roomSprites(), all - ofList);
    EXPECT_TRUE(tr1->IsModified());
}

// File > Open (Ctrl+O, then the menu by the keyboard) of what is no level, over one level in
// two windows: each time the chooser opens once and the error box shows over the windows as
// they were, and closing it leaves them so.
TEST_F(EndToEnd, FailedOpensFromTheFileMenuLeaveTheWindowsAsTheyWere) {
    ASSERT_NE(OpenSample(), nullptr);
    App().GetMainFrame()->OnWindowNew();
    Pump(300);
    const std::string junk = dir_.file("junk.tr2");
    test::WriteFileBytes(junk, std::vector<uint8_t>(64, 0x11));
    int asked = 0;
    SetOpenFileChooser([&](const std::string&) { return ++asked, junk; });
    struct Boxes : test::RealMessageBoxes {
        std::vector<std::string> under;  // what the editor showed when each box came
        MsgAnswer Show(const MessageRequest& request) override {
            under.push_back(test::EditorState());
            return RealMessageBoxes::Show(request);
        }
    } boxes;
    ScopedMessageBackend real(&boxes);
    const std::string before = test::EditorState();
    const wxPoint inside = Centre(App().GetMainFrame()->GetClientWindow());
    const char* keys[] = {"key ctrl+o", "key ctrl+o", "key alt+f sleep 0.6 key o"};
    for (int i = 0; i < 3; ++i) {
        DriveAll(At(inside) + " click 1 sleep 0.3 " + keys[i] + ShootBoxThenReturn(ShotPath("failed-open-box.png")));
        Pump(500);
        EXPECT_EQ(asked, i + 1) << keys[i];
        ASSERT_EQ(boxes.texts.size(), size_t(i + 1)) << keys[i];
        EXPECT_EQ(boxes.texts[i].rfind("Unknown file type !", 0), 0u) << boxes.texts[i];
        EXPECT_EQ(boxes.under[i], before) << keys[i];
        EXPECT_EQ(test::EditorState(), before) << keys[i];
    }
    Shot("after-failed-opens.png");
}

// The keys that walk an "Add resource" popup, opened by the right button, to its last
// item: the one entry "Add resource", then the last entry of each submenu. The item's
// command (its index among the edition's items) in *command.
std::string KeysToLastItem(const CatalogMenu& popup, int* command) {
    std::string keys = " key Down sleep 0.3 key Right sleep 0.5";
    const CatalogMenu* menu = popup.entries.empty() ? nullptr : popup.entries[0].submenu.get();
    *command = -1;
    while (menu && !menu->entries.empty()) {
        const CatalogMenuEntry& last = menu->entries.back();
        keys += " key End sleep 0.3";
        if (!last.submenu) {
            *command = last.command;
            return keys + " key Return";
        }
        keys += " key Right sleep 0.5";
        menu = last.submenu.get();
    }
    return keys;
}

TEST_F(EndToEnd, TheLastAddResourceItemOfEveryEditionAnswers) {
    // A real level of each edition whose menu has items; Tomb Raider IV's has none.
    std::set<int> games;
    CGameCatalog& catalog = App().m_catalog;
    EXPECT_TRUE(catalog.ResourceItems(6).empty());
    for (const test::RealLevel& real : test::RealLevelFiles()) {
        if (real.unsupported) continue;
        CTrLevel source;
        if (!source.Load(real.path, false, false, &catalog)) continue;
        const int game = CGameCatalog::GameIndexFromVersion(source.version);
        const std::vector<ResourceMenuItem>& items = catalog.ResourceItems(game);
        // A copy of it stands for the game's level: it must read as one (a Gold level by its
        // extension).
        if (items.empty() || !EqualsNoCase(ExtensionOf(real.path), ExtensionOf(items.back().file)) ||
            !games.insert(game).second)
            continue;
        SCOPED_TRACE(real.path);
        const std::string path = dir_.file("edition" + std::to_string(game) + real.path.substr(real.path.rfind('.')));
        test::WriteFileBytes(path, test::ReadFileBytes(real.path));
        CLithoscopeDoc* doc = Open(path);
        ASSERT_NE(doc, nullptr);
        CFileTree* tree = TreeOf(doc);
        ASSERT_NE(tree, nullptr);
        int command = -1;
        const std::string keys = KeysToLastItem(*catalog.PopupMenu(game), &command);
        ASSERT_EQ(command, int(items.size()) - 1);
        const ResourceMenuItem& item = items.back();
        const std::string rightClick = At(ScreenPoint(*tree, tree->GetRootItem())) + " click 3 sleep 1";

        // The game's level is not in the edition's folder: the command says so, nothing changes.
        const std::string folder = dir_.file("data" + std::to_string(game)) + "/";
        ASSERT_TRUE(wxFileName::Mkdir(folder));
        catalog.SetDataPath(game, folder);
        g_messages.clear();
        const std::string cannot = "Can't load the level " + folder + item.file + " to get the data";
        EXPECT_TRUE(Drive(rightClick + keys, [&] { return g_messages.Saw(cannot); })) << item.name;
        Pump(300);
        EXPECT_FALSE(doc->IsModified());

        // A level under that name: the command takes what it finds there and says so.
        test::WriteFileBytes(folder + item.file, test::ReadFileBytes(real.path));
        g_messages.clear();
        EXPECT_TRUE(Drive(rightClick + keys, [&] {
            return g_messages.Saw("Resource(s) successfully added !") || g_messages.Saw("Could not find ");
        })) << item.name;
        Shot("add-resource-" + std::to_string(game) + ".png");
        App().GetDocManager()->CloseDocuments(true);
        Pump(300);
    }
    if (games.empty()) GTEST_SKIP() << "no real level of an edition with Add resource items";
    EXPECT_EQ(games.size(), 3u) << "Tomb Raider I, II and III";
}

}  // namespace
