// The object nodes: object files out and back, rejected imports, deletion, textures and
// the "Font & sky" tile. Handlers are called directly.
#include <gtest/gtest.h>

#include <fstream>

#include "EditorTestSupport.h"
#include "TestSupport.h"
#include "editor/tree/LevelTree.h"
#include "editor/shell/LithoscopeDoc.h"
#include "editor/shell/LithoscopeView.h"
#include "editor/tree/HandleCollections.h"
#include "editor/tree/NodeHandlers.h"
#include "fixtures/LevelBuilder.h"
#include "fixtures/SampleLevel.h"
#include "level/Pixels.h"
#include "level/TrLevel.h"
#include "level/TrLstMsh.h"
#include "level/TrLstSpr.h"
#include "level/TrMvb.h"
#include "platform/Files.h"

using namespace lithoscope;
using lithoscope::test::App;
using lithoscope::test::g_messages;

namespace {

// Fixture for the node handler tests: each test opens a level through the editor's document
// machinery, calls node handlers directly, and reads the results back from the document's CTrLevel
// and its tree.
class NodesTest : public test::EditorTest {
protected:
    // Writes the generated Tomb Raider II sample under the given name in the test's folder and
    // opens it, so the document's path and extension come from that name; returns what Open
    // returns, null when the open fails.
    CLithoscopeDoc* OpenSample(const std::string& name) {
        std::string path = dir_.file(name);
        test::WriteFileBytes(path, test::BuildSampleLevelTr2());
        return Open(path);
    }
    // Returns the handler of the first tree child of node, or null when node is null or has no
    // children yet; a moveable's mesh children appear only after ExpandFirstMoveable has run.
    static CHandleBase* FirstChild(CFileTree& tree, CHandleBase* node) {
        if (!node) return nullptr;
        wxTreeItemIdValue cookie;
        wxTreeItemId c = tree.GetFirstChild(node->GetItem(), cookie);
        return c.IsOk() ? tree.GetNode(c) : nullptr;
    }
    // Expands a moveable node as the tree does (first expansion: its mesh children).
    static void ExpandFirstMoveable(CFileTree& tree) {
        wxTreeItemIdValue cookie;
        wxTreeItemId c = tree.GetFirstChild(tree.m_pMoveablesNode->GetItem(), cookie);
        // ASSERT_TRUE in a void helper only returns from the helper, so each caller still checks
        // the child it looks up next.
        ASSERT_TRUE(c.IsOk());
        tree.GetNode(c)->Expand(c);
    }
    // The Serialize image is what every before and after comparison here uses, so "unchanged"
    // means byte-identical, header included.
    static std::vector<uint8_t> Bytes(const CTrObjBase& o) { return o.Serialize(); }
    // An object file whose header names an unknown format: every loader refuses it.
    std::string WriteRejected(const std::string& name) {
        // Each call writes a new file under its own name, so each import reads the extension its
        // own loader expects.
        std::string path = dir_.file(name);
        test::WriteFileBytes(path, std::vector<uint8_t>{9, 3, 4, 0, 0, 0, 0, 0, 1, 2, 3, 4});
        return path;
    }
    // Whole-file contents, compared with Serialize images or inspected as TGA headers.
    std::vector<uint8_t> ReadBytes(const std::string& path) {
        std::vector<uint8_t> out;
        ReadWholeFile(path, out);
        return out;
    }
};

TEST_F(NodesTest, ObjectFilesGoOutAndComeBackUnchanged) {
    CLithoscopeDoc* doc = OpenSample("sample.tr2");
    ASSERT_NE(doc, nullptr);
    CFileTree* tree = TreeOf(doc);
    ASSERT_NE(tree, nullptr);
    CTrLevel& level = doc->m_level;

    // Moveable: the file import carries the id stored in the file (the same here).
    auto* mvbNode = dynamic_cast<CHandleMoveable*>(FirstChild(*tree, tree->m_pMoveablesNode));
    ASSERT_NE(mvbNode, nullptr);
    CTrMvb* mvb = level.moveableList[0].get();
    ASSERT_EQ(mvbNode->Moveable(), mvb);
    const auto mvbBefore = Bytes(*mvb);
    const int32_t mvbId = mvb->objectId;
    // "Push block 1.trm": the dialog's three letters are completed to .trmvb.
    ASSERT_TRUE(mvbNode->ExportMoveableFile(dir_.file("Push block 1.trm")));
    EXPECT_TRUE(FileExists(dir_.file("Push block 1.trmvb")));
    // Exporting leaves the document unmodified; the import that follows marks it modified even
    // though its bytes come back the same.
    EXPECT_FALSE(doc->IsModified());
    mvbNode->ImportMoveableFileFrom(dir_.file("Push block 1.trmvb"));
    // The import fills the existing moveable in place: the list still holds the same pointer.
    EXPECT_EQ(level.moveableList[0].get(), mvb);
    EXPECT_EQ(mvb->objectId, mvbId);
    // The same bytes, the header's game version (the level's) included.
    EXPECT_EQ(Bytes(*mvb), mvbBefore);
    EXPECT_EQ(mvbBefore.at(2), TrVersion2);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(g_messages.shown().empty());

    // Static mesh: a name already holding "trsmh" stays as typed.
    auto* smNode = dynamic_cast<CHandleMesh*>(FirstChild(*tree, tree->m_pStaticMeshesNode));
    ASSERT_NE(smNode, nullptr);
    ASSERT_TRUE(smNode->m_bStatic);
    EXPECT_EQ(smNode->m_nMeshIndex, 0);
    CTrStatMsh* sm = level.staticMeshList[0].get();
    const auto smBefore = Bytes(*sm);
    // A name already holding "trsmh" is written as given, while "plant.trs" on the next call is
    // completed to "plant.trsmh", the file read back below.
    ASSERT_TRUE(smNode->ExportMeshFile(dir_.file("plant.trsmh.bak")));
    EXPECT_TRUE(FileExists(dir_.file("plant.trsmh.bak")));
    ASSERT_TRUE(smNode->ExportMeshFile(dir_.file("plant.trs")));
    EXPECT_EQ(ReadBytes(dir_.file("plant.trsmh")), smBefore);  // the file is the Serialize image
    smNode->ImportMeshFileFrom(dir_.file("plant.trsmh"));
    EXPECT_EQ(Bytes(*sm), smBefore);

    // Sprite.
    auto* sprNode = dynamic_cast<CHandleSprite*>(FirstChild(*tree, tree->m_pSpritesNode));
    ASSERT_NE(sprNode, nullptr);
    CTrLstSpr* spr = level.spriteList[0].get();
    const auto sprBefore = Bytes(*spr);
    ASSERT_TRUE(sprNode->ExportSpriteFile(dir_.file("pistols.trs")));
    ASSERT_TRUE(FileExists(dir_.file("pistols.trspr")));
    spr->objectId = 12;  // the file's id comes back with the import, and the node's name
    sprNode->ObjectIdChanged();
    sprNode->ImportSpriteFileFrom(dir_.file("pistols.trspr"));
    EXPECT_EQ(spr->objectId, 135);
    EXPECT_EQ(Bytes(*spr), sprBefore);
    // The label is checked against the catalog's name for id 135, so it must have been refreshed
    // from the imported id rather than left at the name ObjectIdChanged gave for id 12.
    EXPECT_EQ(tree->GetItemText(sprNode->GetItem()).utf8_string(),
              App().m_catalog.GetSpriteEntry(sprNode->GetGameIndex(), sprNode->GetLevelName(), 135).name);

    // A moveable's mesh: the file holds one mesh.
    ExpandFirstMoveable(*tree);
    auto* meshNode = dynamic_cast<CHandleMesh*>(FirstChild(*tree, mvbNode));
    ASSERT_NE(meshNode, nullptr);
    // The label pads the first mesh index to four digits: a firstMesh of 7 gives "Mesh_000
    // (#0007)".
    EXPECT_EQ(tree->GetItemText(meshNode->GetItem()).ToStdString(),
              StrFormat("Mesh_000 (#%.4d)", int(mvb->firstMesh)));
    {
        EXPECT_FALSE(meshNode->m_bStatic);
        // "mesh0.trm" is completed to "mesh0.trmsh", a mesh list of its own holding just this
        // mesh, with the vertex count of the moveable's first mesh.
        ASSERT_TRUE(meshNode->ExportMeshFile(dir_.file("mesh0.trm")));
        auto one = CTrLstMsh::LoadFile(dir_.file("mesh0.trmsh"));
        ASSERT_NE(one, nullptr);
        EXPECT_EQ(one->meshCount(), 1u);
        EXPECT_EQ(one->meshes[0].vertexCount(), mvb->meshes[0].vertexCount());
    }
    EXPECT_TRUE(g_messages.shown().empty());

    // Through the menu: a name without extension gets the dialog's default one.
    std::string proposed;
    // SetSaveFileChooser returns the hook it replaces; it is put back right after the command
    // because this lambda captures the local proposed by reference.
    SaveFileChooser previous = SetSaveFileChooser([&](const SaveFileRequest& r) {
        proposed = r.initialPath;
        EXPECT_EQ(r.filter, "TR Static Mesh files (*.trsmh)|*.trsmh");
        return dir_.file("typed");
    });
    // This command reaches the save chooser; the proposed path is the node's name plus ".trsmh",
    // and the typed "typed" is completed the same way.
    smNode->OnCommand(32805);
    SetSaveFileChooser(previous);
    EXPECT_EQ(proposed, std::string(smNode->GetName()) + ".trsmh");
    EXPECT_EQ(ReadBytes(dir_.file("typed.trsmh")), smBefore);

    // A failed write is reported, not taken for a success.
    EXPECT_FALSE(sprNode->ExportSpriteFile(dir_.file("no/such/folder/x.trspr")));
    EXPECT_TRUE(g_messages.Saw("Could not write the file"));
}

TEST_F(NodesTest, RejectedImportsShowTheirMessageAndChangeNothing) {
    CLithoscopeDoc* doc = OpenSample("sample.tr2");
    ASSERT_NE(doc, nullptr);
    CFileTree* tree = TreeOf(doc);
    ASSERT_NE(tree, nullptr);
    CTrLevel& level = doc->m_level;
    auto* mvbNode = dynamic_cast<CHandleMoveable*>(FirstChild(*tree, tree->m_pMoveablesNode));
    auto* smNode = dynamic_cast<CHandleMesh*>(FirstChild(*tree, tree->m_pStaticMeshesNode));
    auto* sprNode = dynamic_cast<CHandleSprite*>(FirstChild(*tree, tree->m_pSpritesNode));
    ASSERT_TRUE(mvbNode && smNode && sprNode);
    // Serialize images of all three objects, compared at the end to show that no rejected or
    // cancelled import touched them.
    const auto mvbBefore = Bytes(*level.moveableList[0]);
    const auto smBefore = Bytes(*level.staticMeshList[0]);
    const auto sprBefore = Bytes(*level.spriteList[0]);

    // Through the menu command and the open-file hook.
    std::string rejected = WriteRejected("old.trmvb");
    SetOpenFileChooser([&](const std::string& filter) {
        EXPECT_NE(filter.find("*.trmvb"), std::string::npos);
        return rejected;
    });
    // The "Importing data" choices come first, as they stand (animations and meshes).
    std::vector<std::string> dialogs;
    // Each modal dialog is recorded by title and answered wxID_OK, so the import goes on to read
    // the rejected file; the previous runner is restored because the lambda captures dialogs.
    ModalDialogRunner runner = SetModalDialogRunner([&](wxDialog& d) {
        dialogs.push_back(d.GetTitle().utf8_str().data());
        return int(wxID_OK);
    });
    // This moveable command asks the chooser for a .trmvb file, runs the "Importing data" dialog,
    // then rejects the file with one error box.
    mvbNode->OnCommand(32799);
    SetModalDialogRunner(runner);
    EXPECT_EQ(dialogs, std::vector<std::string>{"Importing data"});
    ASSERT_EQ(g_messages.shown().size(), 1u);
    EXPECT_EQ(g_messages.shown()[0].text,
              "Could not import this moveable because of a version mismatch:\n\n - the moveable was "
              "produced with an old Lithoscope release and its format is not supported anymore !");
    EXPECT_EQ(g_messages.shown()[0].icon, MsgIcon::Error);
    g_messages.clear();

    // The other object kinds are fed the same rejected header directly, each under its own
    // extension, and each message names its own kind.
    smNode->ImportMeshFileFrom(WriteRejected("old.trsmh"));
    EXPECT_TRUE(g_messages.Saw("Could not import this static mesh because of a version mismatch:\n\n - "
                               "the static mesh was produced with an old Lithoscope release"));
    sprNode->ImportSpriteFileFrom(WriteRejected("old.trspr"));
    EXPECT_TRUE(g_messages.Saw("Could not import this sprite because of a version mismatch:\n\n - "
                               "the sprite was produced"));
    ExpandFirstMoveable(*tree);
    auto* meshNode = dynamic_cast<CHandleMesh*>(FirstChild(*tree, mvbNode));
    ASSERT_NE(meshNode, nullptr);
    {
        meshNode->ImportMeshFileFrom(WriteRejected("old.trmsh"));
        EXPECT_TRUE(g_messages.Saw(
            "Could not import this mesh because of a version mismatch:\n\n - the mesh was produced "
            "with an old Lithoscope release and its format is not supported anymore !"));
    }
    // Damaged files of our own format say what is wrong in them: a texture corner past the
    // mesh's page, a sprite whose frame names a texture the list lacks, a moveable cut short.
    {
        g_messages.clear();
        // A one-mesh list built from the level's moveable, edited and then saved as a well-formed
        // file whose content alone is wrong.
        CTrLstMsh one(*level.moveableList[0], 0, 0, 0);
        ASSERT_GT(one.textureCount(), 0u);
        // Corner index 2 is reported as "corner 3", while texture 0 keeps its number 0.
        one.textures[0].corner(2)[3] = uint8_t(one.height);
        const std::string path = dir_.file("damaged.trmsh");
        ASSERT_TRUE(one.SaveFile(path));
        meshNode->ImportMeshFileFrom(path);
        ASSERT_EQ(g_messages.shown().size(), 1u);
        EXPECT_EQ(g_messages.shown()[0].text.rfind("Could not import this mesh: the file is damaged.\n\n - "
                                                   "corner 3 of texture 0",
                                                   0),
                  0u)
            << g_messages.shown()[0].text;
        g_messages.clear();
        // Built from the sprite's Serialize image, so the edit below changes only this copy and
        // not the level's sprite.
        CTrLstSpr frames(level.spriteList[0]->Serialize());
        // The value written equals the texture count, one past the last index the list has, so the
        // frame names a texture the list lacks.
        frames.sprites[0].setS16(8, int16_t(frames.textureCount()));
        ASSERT_TRUE(frames.SaveFile(dir_.file("damaged.trspr")));
        sprNode->ImportSpriteFileFrom(dir_.file("damaged.trspr"));
        EXPECT_TRUE(g_messages.Saw("Could not import this sprite: the file is damaged.\n\n - sprite 0 uses "
                                   "texture"));
        // The moveable's own image, three bytes short, written raw rather than through SaveFile.
        std::vector<uint8_t> cut = level.moveableList[0]->Serialize();
        cut.resize(cut.size() - 3);
        test::WriteFileBytes(dir_.file("cut.trmvb"), cut);
        mvbNode->ImportMoveableFileFrom(dir_.file("cut.trmvb"), true, true, false);
        EXPECT_TRUE(g_messages.Saw("Could not import this moveable: the file is damaged.\n\n - "));
    }
    // A cancelled chooser does nothing at all.
    g_messages.clear();
    // An empty path from the chooser counts as cancelled: no message and no change.
    SetOpenFileChooser([](const std::string&) { return std::string(); });
    sprNode->OnCommand(32809);
    EXPECT_TRUE(g_messages.shown().empty());

    EXPECT_EQ(Bytes(*level.moveableList[0]), mvbBefore);
    EXPECT_EQ(Bytes(*level.staticMeshList[0]), smBefore);
    EXPECT_EQ(Bytes(*level.spriteList[0]), sprBefore);
    // None of the rejected imports marked the document modified.
    EXPECT_FALSE(doc->IsModified());
}

// A moveable whose animations play sounds its own list lacks (as those of Tomb Raider I
// levels do): the import, onto a node or as a new moveable, names the ones the level has not
// got either.
TEST_F(NodesTest, AnImportNamesTheSoundsThatWillBeSilent) {
    CLithoscopeDoc* doc = OpenSample("sample.tr2");
    ASSERT_NE(doc, nullptr);
    CFileTree* tree = TreeOf(doc);
    ASSERT_NE(tree, nullptr);
    CTrLevel& level = doc->m_level;
    // One sound, 40, is put into the level's list, so of the sounds played below only that one
    // exists in the level.
    ASSERT_TRUE(level.soundList);
    TrSoundDetailRecord detail;
    detail.setU16(6, 0x0004);
    ASSERT_TRUE(level.soundList->InsertFromDetail(40, detail, 0, TrVersion2));

    CTrMvb* mvb = level.moveableList[0].get();
    CTRAnimTrack* track = mvb->GetTrack(0);
    ASSERT_NE(track, nullptr);
    // One play command per value, with the sound in its second operand; 300 appears twice, once
    // combined with 0x4000, and 40 is the sound the level has.
    for (int16_t sound : {0x4000 | 300, 40, 12, 300}) {
        TrAnimCommand play;
        play.SetCode(5);
        play.operands[0] = 1;
        play.operands[1] = sound;
        track->commands.push_back(play);
    }
    // An empty list of its own, so every played sound is missing from the moveable's list and the
    // import checks each against the level's.
    mvb->sounds = std::make_unique<CTrSoundList>();
    const std::string path = dir_.file("noisy.trmvb");
    ASSERT_TRUE(mvb->SaveFile(path));

    // Onto the node, and as a new moveable.
    auto* node = dynamic_cast<CHandleMoveable*>(FirstChild(*tree, tree->m_pMoveablesNode));
    ASSERT_NE(node, nullptr);
    // Loaded once; the second import takes this already-loaded moveable instead of the path.
    auto loaded = CTrMvb::LoadFile(path);
    ASSERT_NE(loaded, nullptr);
    const std::function<void()> imports[] = {
        [&] { node->ImportMoveableFileFrom(path, true, true, false); },
        [&] { static_cast<CHandleMoveables*>(tree->m_pMoveablesNode)->ImportNewMoveableFile(loaded.get()); }};
    for (const auto& import : imports) {
        g_messages.clear();
        import();
        // The expected text lists each missing sound once, #12 before #300 although 300 comes
        // first among the commands; 40 is left out because the level has it.
        ASSERT_EQ(g_messages.shown().size(), 1u);
        EXPECT_EQ(g_messages.shown()[0].text, "The animations of this moveable play sounds that this level does "
                                              "not have. They will be silent: #12, #300.");
        EXPECT_EQ(g_messages.shown()[0].icon, MsgIcon::Warning);
    }
    // The import onto the node fills the first moveable in place and the new-moveable import adds
    // one, giving two.
    EXPECT_EQ(level.moveableList.size(), 2u);
    EXPECT_EQ(level.soundList->size(), 1u);  // nothing came with them
}

TEST_F(NodesTest, DeleteAsksAndRemoves) {
    CLithoscopeDoc* doc = OpenSample("sample.tr2");
    ASSERT_NE(doc, nullptr);
    CFileTree* tree = TreeOf(doc);
    ASSERT_NE(tree, nullptr);
    CTrLevel& level = doc->m_level;
    // Item count kept to check that deleting the moveable leaves the level's items as they were.
    const size_t items = level.itemList.size();

    auto* mvbNode = dynamic_cast<CHandleMoveable*>(FirstChild(*tree, tree->m_pMoveablesNode));
    ASSERT_NE(mvbNode, nullptr);
    ExpandFirstMoveable(*tree);  // its mesh nodes go with it
    ASSERT_NE(FirstChild(*tree, mvbNode), nullptr);
    // With No the question shows once, as a warning with Yes and No buttons, and neither the level
    // nor the modified flag changes.
    g_messages.Answer(MsgAnswer::No);
    mvbNode->DeleteMoveable();
    ASSERT_EQ(g_messages.shown().size(), 1u);
    EXPECT_EQ(g_messages.shown()[0].text, "Are you sure you want to delete this moveable ?");
    EXPECT_EQ(g_messages.shown()[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(g_messages.shown()[0].icon, MsgIcon::Warning);
    EXPECT_EQ(level.moveableList.size(), 1u);
    EXPECT_FALSE(doc->IsModified());

    g_messages.Answer(MsgAnswer::Yes);
    mvbNode->DeleteMoveable();  // the node is gone afterwards
    EXPECT_TRUE(level.moveableList.empty());
    // The deleted node's pointer is not used again; this check reads the tree instead.
    EXPECT_EQ(FirstChild(*tree, tree->m_pMoveablesNode), nullptr);
    EXPECT_EQ(level.itemList.size(), items);  // a Tomb Raider II level keeps its items
    EXPECT_TRUE(doc->IsModified());

    auto* smNode = dynamic_cast<CHandleMesh*>(FirstChild(*tree, tree->m_pStaticMeshesNode));
    ASSERT_NE(smNode, nullptr);
    g_messages.clear();
    g_messages.Answer(MsgAnswer::Yes);
    // The static mesh node's delete command goes through the same question before removing the
    // mesh and its node.
    smNode->OnCommand(32832);
    EXPECT_TRUE(g_messages.Saw("Are you sure you want to delete this static mesh ?"));
    EXPECT_TRUE(level.staticMeshList.empty());
    EXPECT_EQ(FirstChild(*tree, tree->m_pStaticMeshesNode), nullptr);

    auto* sprNode = dynamic_cast<CHandleSprite*>(FirstChild(*tree, tree->m_pSpritesNode));
    ASSERT_NE(sprNode, nullptr);
    g_messages.clear();
    g_messages.Answer(MsgAnswer::Yes);
    sprNode->DeleteSprite();
    EXPECT_TRUE(g_messages.Saw("Are you sure you want to delete this sprite ?"));
    EXPECT_TRUE(level.spriteList.empty());
    EXPECT_EQ(FirstChild(*tree, tree->m_pSpritesNode), nullptr);
}

TEST_F(NodesTest, TextureExportWritesTgaAndWrongSizedPictureIsRefused) {
    CLithoscopeDoc* doc = OpenSample("sample.tr2");
    ASSERT_NE(doc, nullptr);
    CFileTree* tree = TreeOf(doc);
    ASSERT_NE(tree, nullptr);
    auto* sprNode = dynamic_cast<CHandleSprite*>(FirstChild(*tree, tree->m_pSpritesNode));
    ASSERT_NE(sprNode, nullptr);
    CTrLstSpr* spr = sprNode->Sprite();
    // A non-empty page is needed for the size arithmetic below and for the one-pixel-wider
    // picture.
    ASSERT_GT(spr->width, 0u);

    const std::string tga = dir_.file("pistols.tga");
    ASSERT_TRUE(ExportObjectTexture(*sprNode, tga));
    auto bytes = ReadBytes(tga);
    // 18 header bytes plus four bytes per pixel: a 16 by 16 page needs at least 1042 bytes.
    ASSERT_GE(bytes.size(), 18u + size_t(spr->width) * spr->height * 4);
    EXPECT_EQ(bytes[2], 2);  // uncompressed true colour
    // Width and height are little-endian 16-bit fields at offsets 12 and 14; byte 16 holds the
    // bits per pixel.
    EXPECT_EQ(bytes[12] | (bytes[13] << 8), int(spr->width));
    EXPECT_EQ(bytes[14] | (bytes[15] << 8), int(spr->height));
    EXPECT_EQ(bytes[16], 32);

    // The TGA back as a picture of the right size is taken.
    const auto pixelsBefore = spr->pixels;
    EXPECT_TRUE(ReplaceObjectTexture(*sprNode, tga));
    EXPECT_TRUE(g_messages.shown().empty());
    EXPECT_TRUE(doc->IsModified());

    // One pixel wider: refused with the page's size, the page unchanged.
    std::vector<uint8_t> wide(size_t(spr->width + 1) * spr->height * 4, 0x80);
    const std::string widePath = dir_.file("wide.tga");
    // The buffer holds (width + 1) by height 32-bit pixels, matching the width passed to
    // WriteTga32.
    ASSERT_TRUE(WriteTga32(widePath, wide.data(), int(spr->width + 1), int(spr->height), 4, false));
    EXPECT_FALSE(ReplaceObjectTexture(*sprNode, widePath));
    // The message ends with the page's own size, so a 64 by 32 sprite page would read "your
    // texture is 64x32".
    EXPECT_TRUE(g_messages.Saw(StrFormat(
        "Could not replace the texture. Please, make sure that:\n\n    - your graphic file is a valid "
        "one\n    - your texture is %ldx%ld",
        long(spr->width), long(spr->height))));
    EXPECT_EQ(spr->pixels, pixelsBefore);

    // The static mesh's page through its own command.
    auto* smNode = dynamic_cast<CHandleMesh*>(FirstChild(*tree, tree->m_pStaticMeshesNode));
    ASSERT_NE(smNode, nullptr);
    ASSERT_TRUE(smNode->ExportMeshTexture(dir_.file("plant.tga")));
    EXPECT_EQ(ReadBytes(dir_.file("plant.tga"))[16], 32);
    g_messages.clear();
    // Reuses the sprite-sized wide picture; only the start of the message is checked, since any
    // size it names is the mesh page's.
    EXPECT_FALSE(smNode->ReplaceMeshTexture(widePath));
    EXPECT_TRUE(g_messages.Saw("Could not replace the texture."));
}

TEST_F(NodesTest, FontAndSkyExportReplaceAndCopy) {
    test::FixtureOptions o;
    // A Tomb Raider IV fixture, which has the tile node; two separate files give two documents, so
    // the drop at the end goes from one level to another.
    o.version = 4;
    std::string path = dir_.file("fixture.tr4");
    test::WriteFileBytes(path, test::BuildFixtureLevel(o).file);
    std::string path2 = dir_.file("other.tr4");
    test::WriteFileBytes(path2, test::BuildFixtureLevel(o).file);
    CLithoscopeDoc* doc = Open(path);
    CLithoscopeDoc* other = Open(path2);
    ASSERT_TRUE(doc && other);
    // Walks the root's children and returns the first one whose handler is a CHandleTile, or null.
    auto tileOf = [&](CLithoscopeDoc* d) -> CHandleTile* {
        CFileTree* t = TreeOf(d);
        if (!t) return nullptr;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = t->GetFirstChild(t->GetRootItem(), cookie); c.IsOk();
             c = t->GetNextChild(t->GetRootItem(), cookie))
            if (auto* tile = dynamic_cast<CHandleTile*>(t->GetNode(c))) return tile;
        return nullptr;
    };
    CHandleTile* tile = tileOf(doc);
    CHandleTile* target = tileOf(other);
    ASSERT_TRUE(tile && target);
    EXPECT_EQ(tile->m_nTileKind, 1);
    TrPackedChunk& chunk = doc->m_level.miscChunk;

    const std::string tga = dir_.file("font.tga");
    ASSERT_TRUE(tile->ExportTileTga(tga));
    auto bytes = ReadBytes(tga);
    ASSERT_GE(bytes.size(), 18u);
    EXPECT_EQ(bytes[12] | (bytes[13] << 8), 256);
    // Each row is 256 pixels of 4 bytes, 1024 bytes, so the height is the unpacked size divided by
    // 1024.
    EXPECT_EQ(uint32_t(bytes[14] | (bytes[15] << 8)), chunk.unpackedSize / 1024);

    // 255 wide: refused, nothing changed.
    std::vector<uint8_t> narrow(255 * 4 * 4, 0x40);
    ASSERT_TRUE(WriteTga32(dir_.file("narrow.tga"), narrow.data(), 255, 4, 4, false));
    // The chunk's packed data before the refused replace, to show it stays byte-identical.
    const auto packedBefore = chunk.data;
    EXPECT_FALSE(tile->ReplaceTile(dir_.file("narrow.tga")));
    EXPECT_TRUE(g_messages.Saw("Invalid width. It must be 256 pixels."));
    EXPECT_EQ(chunk.data, packedBefore);
    EXPECT_FALSE(doc->IsModified());

    // 256 by 512: the chunk holds 524288 bytes unpacked.
    std::vector<uint8_t> tall(256 * 512 * 4, 0x7F);
    ASSERT_TRUE(WriteTga32(dir_.file("tall.tga"), tall.data(), 256, 512, 4, false));
    EXPECT_TRUE(tile->ReplaceTile(dir_.file("tall.tga")));
    EXPECT_EQ(chunk.unpackedSize, 524288u);
    EXPECT_TRUE(doc->IsModified());

    // Dropping on the other level's tile: asked, "No" keeps it, "Yes" copies and marks only
    // the target document modified.
    g_messages.clear();
    g_messages.Answer(MsgAnswer::No);
    tile->DropOnto(target, false);
    ASSERT_EQ(g_messages.shown().size(), 1u);
    EXPECT_EQ(g_messages.shown()[0].text, "Copy the tile ?");
    EXPECT_EQ(g_messages.shown()[0].icon, MsgIcon::Question);
    // The other level's chunk, from the same fixture, does not have the replaced size, so the
    // equality after "Yes" shows the copy.
    EXPECT_NE(other->m_level.miscChunk.unpackedSize, 524288u);
    EXPECT_FALSE(other->IsModified());
    g_messages.Answer(MsgAnswer::Yes);
    tile->DropOnto(target, false);
    EXPECT_EQ(other->m_level.miscChunk.unpackedSize, 524288u);
    // The packed bytes match as well, not only the size.
    EXPECT_EQ(other->m_level.miscChunk.data, chunk.data);
    EXPECT_TRUE(other->IsModified());
}

TEST_F(NodesTest, ClearMeshesKeepsAnimationsAndTree) {
    CLithoscopeDoc* doc = OpenSample("sample.tr2");
    ASSERT_NE(doc, nullptr);
    CFileTree* tree = TreeOf(doc);
    ASSERT_NE(tree, nullptr);
    auto* mvbNode = dynamic_cast<CHandleMoveable*>(FirstChild(*tree, tree->m_pMoveablesNode));
    ASSERT_NE(mvbNode, nullptr);
    CTrMvb* mvb = mvbNode->Moveable();
    // Animation count, mesh tree and mesh count taken before the command, to show that it empties
    // the meshes and leaves these alone.
    const int32_t anims = mvb->animationCount();
    const auto meshTree = mvb->meshTree;
    const uint32_t meshes = mvb->meshCount();
    ASSERT_GT(meshes, 0u);
    // After this command every mesh record is kept but holds no vertices.
    mvbNode->OnCommand(32788);
    EXPECT_EQ(mvb->meshCount(), meshes);
    for (const TrMeshRecord& m : mvb->meshes) EXPECT_EQ(m.vertexCount(), 0);
    EXPECT_EQ(mvb->animationCount(), anims);
    EXPECT_EQ(mvb->meshTree, meshTree);
    EXPECT_TRUE(doc->IsModified());
    // Unknown ids do nothing.
    mvbNode->OnCommand(1);
    EXPECT_TRUE(g_messages.shown().empty());
}

}  // namespace
