// Damaged object files imported through the tree of the running editor, driven by real X
// events: a box says what is wrong in the file, and the editor goes on with the level as
// it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

#include "E2eEditor.h"
#include "EditorTestSupport.h"
#include "TestSupport.h"
#include "editor/panes/EditTile.h"
#include "editor/shell/ChildFrame.h"
#include "fixtures/PictureFiles.h"
#include "level/Pixels.h"
#include "editor/shell/LithoscopeDoc.h"
#include "editor/shell/MainFrame.h"
#include "editor/tree/LevelTree.h"
#include "editor/tree/NodeHandlers.h"
#include "level/TrLevel.h"
#include "level/TrLstMsh.h"
#include "level/TrMvb.h"
#include "platform/Files.h"

using namespace lithoscope;
using lithoscope::test::App;

namespace {

class ObjectsEndToEnd : public test::EditorEndToEnd {};

TEST_F(ObjectsEndToEnd, ADamagedMeshFileIsRefusedAndTheEditorGoesOn) {
    CLithoscopeDoc* doc = OpenSample();
    ASSERT_NE(doc, nullptr);
    CFileTree* tree = TreeOf(doc);
    ASSERT_NE(tree, nullptr);
    CTrMvb& mvb = *doc->m_level.moveableList[0];
    const std::vector<uint8_t> before = mvb.Serialize();

    // One of our own making (a texture corner a row past the mesh's page) and, when the
    // damaged inputs are there, theirs.
    std::vector<std::string> files;
    {
        CTrLstMsh one(mvb, 0, 0, 0);
        ASSERT_GT(one.textureCount(), 0u);
        one.textures[0].corner(2)[3] = uint8_t(one.height);
        files.push_back(dir_.file("corner-past-the-page.trmsh"));
        ASSERT_TRUE(one.SaveFile(files.back()));
    }
    if (!test::DamagedInputsDir().empty())
        files.push_back(test::DamagedInputsDir() + "/mesh-texture-corner-past-its-page.trmsh");

    // The moveable expanded from the keyboard, then its first mesh's "Import from .TRMSH"
    // (the fifth entry of its menu).
    const wxTreeItemId moveable = FirstChildItem(*tree, tree->m_pMoveablesNode);
    ASSERT_TRUE(moveable.IsOk());
    ASSERT_TRUE(Drive(At(ScreenPoint(*tree, moveable)) + " sleep 0.2 click 1 sleep 0.3 key Right",
                      [&] { return FirstChildItem(*tree, tree->GetNode(moveable)).IsOk(); }));
    const wxTreeItemId mesh = FirstChildItem(*tree, tree->GetNode(moveable));
    ASSERT_NE(dynamic_cast<CHandleMesh*>(tree->GetNode(mesh)), nullptr);

    test::RealMessageBoxes boxes;
    ScopedMessageBackend real(&boxes);
    int n = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        SetOpenFileChooser([&](const std::string& filter) {
            EXPECT_NE(filter.find("*.trmsh"), std::string::npos);
            return file;
        });
        boxes.texts.clear();
        DriveAll({At(ScreenPoint(*tree, mesh)) + " sleep 0.3 click 3 sleep 1 key Down sleep 0.15 key Down "
                      "sleep 0.15 key Down sleep 0.15 key Down sleep 0.15 key Down sleep 0.15 key Return",
                  "sleep 5 exec import -window root '" + ShotPath("damaged-mesh-" + std::to_string(n++) + ".png") +
                      "'",
                  "sleep 7 key Return"},
                 40000);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0].rfind("Could not import this mesh: the file is damaged.\n\n - ", 0), 0u)
            << boxes.texts[0];
        EXPECT_NE(boxes.texts[0].find("lies outside its"), std::string::npos) << boxes.texts[0];
    }
    // The editor is up, its level as it was.
    ASSERT_NE(App().GetMainFrame(), nullptr);
    EXPECT_TRUE(App().GetMainFrame()->IsShown());
    EXPECT_EQ(mvb.Serialize(), before);
    EXPECT_FALSE(doc->IsModified());
}

// "Font & sky" of a real Tomb Raider IV level through its context menu: "Export as TGA"
// writes the tile upright (its first row last, as the file's origin says), and "Load &&
// replace" of that very file leaves it as it was. A picture drawn upright in bands of colour
// then shows upright in the tile pane.
TEST_F(ObjectsEndToEnd, FontAndSkyExportedAndLoadedBackStaysUpright) {
    const std::string real = test::RealLevelsDir() + "/tr4/TEST1.TR4";
    if (test::RealLevelsDir().empty() || !FileExists(real)) GTEST_SKIP() << "the real levels hold no tr4/TEST1.TR4";
    const std::string path = dir_.file("test1.tr4");
    test::WriteFileBytes(path, test::ReadFileBytes(real));
    CLithoscopeDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    CFileTree* tree = TreeOf(doc);
    ASSERT_NE(tree, nullptr);
    const wxTreeItemId tile = FindChild(*tree, tree->GetRootItem(),
                                        [](CHandleBase* n) { return n && n->GetType() == HandleTypeTile; });
    ASSERT_TRUE(tile.IsOk());
    TrPackedChunk& chunk = doc->m_level.miscChunk;
    auto inflated = [&] {
        std::vector<uint8_t> raw;
        EXPECT_EQ(DecompressChunk(chunk, true, raw, nullptr), Z_OK);
        return raw;
    };
    const std::vector<uint8_t> before = inflated();
    const size_t rows = before.size() / 1024;
    ASSERT_GT(rows, 0u);
    auto tilePane = [&]() -> CEditTile* {
        CEditPaneBase* pane = nullptr;
        doc->GetLevelView()->GetChildFrame()->GetEditPane(&pane);
        return dynamic_cast<CEditTile*>(pane);
    };
    ASSERT_TRUE(Drive(At(ScreenPoint(*tree, tile)) + " sleep 0.2 click 1", [&] { return tilePane() != nullptr; }));
    Pump(500);
    const test::ScreenImage shownBefore = ShotOf(tilePane(), "font-and-sky-before.png");
    // The menu's first entry, or its second.
    auto command = [&](int downs) {
        std::string keys = At(ScreenPoint(*tree, tile)) + " sleep 0.3 click 3 sleep 1";
        for (int i = 0; i < downs; ++i) keys += " key Down sleep 0.15";
        DriveAll(keys + " key Return sleep 0.5");
        Pump(300);
    };

    const std::string exported = dir_.file("Font & sky.tga");
    int asked = 0;
    SetSaveFileChooser([&](const SaveFileRequest& request) {
        ++asked;
        EXPECT_NE(request.filter.find("*.tga"), std::string::npos);
        return exported;
    });
    command(1);
    ASSERT_EQ(asked, 1);
    const std::vector<uint8_t> file = test::ReadFileBytes(exported);
    ASSERT_EQ(file.size(), 18 + before.size());
    EXPECT_EQ(file[14] | file[15] << 8, int(rows));
    EXPECT_EQ(file[17] & 0x30, 0) << "rows from the bottom, left to right";
    for (size_t r = 0; r < rows; ++r)
        ASSERT_TRUE(std::equal(before.begin() + ptrdiff_t(r * 1024), before.begin() + ptrdiff_t((r + 1) * 1024),
                               file.begin() + ptrdiff_t(18 + (rows - 1 - r) * 1024)))
            << "row " << r << " of the tile is not row " << rows - 1 - r << " of the file";

    std::string chosen = exported;
    SetOpenFileChooser([&](const std::string& filter) {
        EXPECT_NE(filter.find("*.tga"), std::string::npos);
        return chosen;
    });
    command(2);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(inflated() == before) << "the tile came back changed";
    Pump(500);
    ASSERT_NE(tilePane(), nullptr);
    EXPECT_TRUE(ShotOf(tilePane(), "font-and-sky-after.png").rgb == shownBefore.rgb) << "the pane shows another picture";
    EXPECT_TRUE(test::g_messages.shown().empty());

    // Bands of 32 rows, each of its own colour, and a left half darker than the right.
    test::RgbaPicture bands;
    bands.width = 256;
    bands.height = int(rows);
    bands.px.resize(rows * 1024);
    const uint8_t colours[4][3] = {{240, 16, 16}, {16, 240, 16}, {16, 16, 240}, {240, 240, 16}};
    for (int y = 0; y < bands.height; ++y)
        for (int x = 0; x < 256; ++x) {
            uint8_t* o = bands.at(x, y);
            for (int c = 0; c < 3; ++c) o[c] = uint8_t(colours[(y / 32) % 4][c] / (x < 128 ? 2 : 1));
            o[3] = 255;
        }
    chosen = dir_.file("bands.tga");
    test::WriteFileBytes(chosen, test::TgaFile(bands, 32, false, 0x20));
    command(2);
    CEditTile* pane = tilePane();
    ASSERT_NE(pane, nullptr);
    Pump(500);
    const test::ScreenImage shown = ShotOf(pane, "font-and-sky-bands.png");
    ASSERT_FALSE(shown.empty());
    // The picture stands 7 pixels in from the pane's corner: its first bands from the top.
    for (int band = 0; band < 4 && 7 + 32 * band + 16 < shown.height; ++band)
        for (int half = 0; half < 2; ++half) {
            const uint32_t c = shown.At(7 + 64 + 128 * half, 7 + 32 * band + 16);
            const int divide = half == 0 ? 2 : 1;
            EXPECT_NEAR(int(c >> 16), colours[band][0] / divide, 8) << "band " << band << ", half " << half;
            EXPECT_NEAR(int(c >> 8 & 255), colours[band][1] / divide, 8) << "band " << band << ", half " << half;
            EXPECT_NEAR(int(c & 255), colours[band][2] / divide, 8) << "band " << band << ", half " << half;
        }
}

}  // namespace

