// Damaged object files imported through the tree of the running editor, driven by real X
// events: a box says what is wrong in the file, and the editor goes on with the level as
// it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "E2eEditor.h"
#include "EditorTestSupport.h"
#include "TestSupport.h"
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

}  // namespace
