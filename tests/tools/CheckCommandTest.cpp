// The check command: the committed show passes, and each planted fault is
// reported with its file and line and fails the run.
#include "tools/CheckCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "resources/Archive.h"
#include "support/CommandRunner.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "tools/ArchiveCommands.h"

namespace fs = std::filesystem;

namespace {

// A copy of the committed show below a temporary install directory.
class CheckCommand : public testing::Test {
protected:
    // Copies the committed data folder into the temporary directory so each test damages only its
    // own copy, then deletes one named archive from that copy.
    CheckCommand() {
        fs::copy(HV_SOURCE_DIR "/data", dir.file("data"), fs::copy_options::recursive);
        fs::remove(dir.file("data/00101010.far"));
    }

    // Names are relative to the copied data folder; data("") names the folder itself.
    std::string data(const std::string& name) const { return dir.file("data/" + name); }
    std::string read(const std::string& name) const { return dir.read("data/" + name); }
    void write(const std::string& name, const std::string& bytes) const { dir.write("data/" + name, bytes); }
    // Replaces the first `from` in a file of the show.
    void replace(const std::string& name, const std::string& from, const std::string& to) const {
        std::string text = read(name);
        const size_t at = text.find(from);
        // An ASSERT inside a void helper only returns from the helper, so a missing text fails the
        // test without stopping the caller.
        ASSERT_NE(at, std::string::npos) << from;
        write(name, text.replace(at, from.size(), to));
    }
    // The number, from 0, of the first line of a file of the show holding needle.
    int lineOf(const std::string& name, const std::string& needle) const {
        const std::string text = read(name);
        const size_t at = text.find(needle);
        EXPECT_NE(at, std::string::npos) << needle;
        int line = 0;
        // Counts the newlines before the match; if the needle is absent the loop does not run and
        // 0 is returned after the failed EXPECT.
        for (size_t i = 0; i < at && at != std::string::npos; ++i) line += text[i] == '\n';
        return line;
    }

    LogCapture log;
    TempDir dir;
    CommandRunner run;
};

TEST_F(CheckCommand, TheCommittedShowPassesAsDataFolderAndInstallDirectory) {
    std::string out;
    // Exit code 0 for a clean show, whether given the data folder or the install directory holding
    // it; 1 for a path that does not exist; 2 for the wrong number of arguments.
    EXPECT_EQ(run(runCheck, {data("")}, &out), 0) << out;
    EXPECT_NE(out.find("no problems"), std::string::npos) << out;
    EXPECT_EQ(run(runCheck, {dir.path()}, &out), 0) << out;
    EXPECT_EQ(run(runCheck, {dir.file("nothing-here")}, &out), 1);
    EXPECT_EQ(run(runCheck, {"a", "b"}), 2);
}

TEST_F(CheckCommand, PlantedFaultsAreReportedWithFileAndLine) {
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::function<std::string()> expected;
    };
    const std::string scene = "scripts/scene.ini";
    const std::string effects = "scripts/specialfx.ini";
    const std::string language = "languages/language_eng.txt";
    // Each expected message is built lazily because lineOf must read the file after the plant;
    // expected strings ending in a newline must match the whole rest of the report line, the
    // others only its start.
    const Case cases[] = {
        {"missing object", [&] { replace(scene, "\"walker.fob\"", "\"gone.fob\""); },
         [&] {
             // The reported line uses the same count from 0 as lineOf.
             return "data/scripts/scene.ini line " + std::to_string(lineOf(scene, "gone.fob")) +
                    ": AddObject data/objects/gone.fob is not found\n";
         }},
        {"missing terrain texture", [&] { replace(scene, "terrain_base.bmp", "terrain_lost.bmp"); },
         [&] {
             // The plant changed only the base texture, so the report points at the line of the
             // first AddTerrain call.
             return "data/scripts/scene.ini line " + std::to_string(lineOf(scene, "AddTerrain(\"")) +
                    ": AddTerrain base texture data/textures/terrain_lost.bmp is not found";
         }},
        {"missing flare texture",
         [&] { write(effects, read(effects) + "AddFlare(\"data/textures/flare9.tga\", 1.0, 0.5, 1.0, 1.0, 1.0, 1.0)\n"); },
         [&] {
             return "data/scripts/specialfx.ini line " + std::to_string(lineOf(effects, "flare9.tga")) +
                    ": AddFlare data/textures/flare9.tga is not found";
         }},
        {"unknown command", [&] { replace(scene, "AddSceneSwitch(1", "AddSceneSwitsch(1"); },
         [&] {
             // Unknown commands are reported by the script parser, in a different shape, with the
             // number after "Syntax error in line".
             return "data/scripts/scene.ini: Syntax error in line " +
                    std::to_string(lineOf(scene, "AddSceneSwitsch")) + ": unknown command";
         }},
        {"broken object", [&] { write("objects/dusk.fob", read("objects/dusk.fob").substr(0, 200)); },
         [&] {
             // Cutting the object to 200 bytes keeps it present but unloadable, so the fault is
             // reported at the AddObject line that uses it.
             return "data/scripts/scene.ini line " + std::to_string(lineOf(scene, "dusk.fob")) +
                    ": AddObject data/objects/dusk.fob does not load";
         }},
        {"missing object texture", [&] { fs::remove(data("textures/marble.bmp")); },
         [] { return std::string("data/objects/gallery.fob: texture data/textures/marble.bmp is not found\n"); }},
        // A folder where a file is expected: the system's reason, once (also as root).
        {"object texture is a folder",
         [&] {
             // Removing the file first lets create_directories make a folder at the same path.
             fs::remove(data("textures/marble.bmp"));
             fs::create_directories(data("textures/marble.bmp"));
         },
         [] {
             return std::string("data/objects/gallery.fob: texture data/textures/marble.bmp cannot be read: Is a directory\n");
         }},
        {"language file is a folder",
         [&] {
             fs::remove(data(language));
             fs::create_directories(data(language));
         },
         [] { return std::string("data/languages/language_eng.txt: the language file cannot be read: Is a directory\n"); }},
        {"unreadable picture", [&] { write("textures/hud_bar.bmp", "BM not really a picture"); },
         [&] {
             // A BMP signature followed by text: the file exists, but the picture reader rejects
             // it.
             return "data/scripts/scene.ini line " + std::to_string(lineOf(scene, "SetHUD(\"")) +
                    ": SetHUD image data/textures/hud_bar.bmp: not a readable picture";
         }},
        {"missing text", [&] { replace(language, "#define txt_LoadObject ", "# txt_LoadObject "); },
         [] { return std::string("data/languages/language_eng.txt: txt_LoadObject is missing"); }},
        {"wrong placeholders",
         [&] { replace(language, "#define txt_WrongTextureSize Texture %s is %d x %d", "#define txt_WrongTextureSize Texture %s is %d x %s"); },
         [&] {
             // Changing the last %d to %s makes the placeholder types read s, i, s, against s, i,
             // i passed by the engine for a name and two sizes.
             return "data/languages/language_eng.txt line " +
                    std::to_string(lineOf(language, "#define txt_WrongTextureSize")) +
                    ": txt_WrongTextureSize has placeholders for \"sis\"; the engine passes \"sii\"";
         }},
    };
    for (const Case& c : cases) {
        const std::string original = dir.path() + "/original";
        // All cases share one copy, so it is saved before the plant and restored after the run;
        // otherwise one fault would leak into the next case's count.
        fs::copy(data(""), original, fs::copy_options::recursive);
        c.plant();
        std::string out;
        EXPECT_EQ(run(runCheck, {data("")}, &out), 1) << c.what << "\n" << out;
        EXPECT_NE(out.find(c.expected()), std::string::npos) << c.what << "\n" << out;
        // Exactly one problem is expected, so a plant must not cause follow-on reports.
        EXPECT_NE(out.find("data/: 1 problem\n"), std::string::npos) << c.what << "\n" << out;
        fs::remove_all(data(""));
        fs::rename(original, dir.file("data"));
    }
}

TEST_F(CheckCommand, ArchiveEntriesAreVerifiedAndServeTheScripts) {
    const fs::path previous = fs::current_path();
    // runPack is given relative paths, so the working directory is switched to the install
    // directory and restored afterwards.
    fs::current_path(dir.path());
    // Packs the data folder with entries stored through the huffman and rle stages.
    ASSERT_EQ(run(runPack, {"--stages", "huffman+rle", "data", "show.far"}), 0);
    fs::current_path(previous);
    // The archive alone holds the whole show.
    fs::remove_all(data(""));
    std::string out;
    // With the loose data folder gone, the check passes from show.far alone, so every script
    // reference is served from the archive.
    EXPECT_EQ(run(runCheck, {dir.file("show.far")}, &out), 0) << out;

    int32_t payload = 0;
    {
        // Scoped so the Archive is closed before show.far is rewritten.
        Archive archive;
        ASSERT_TRUE(archive.openArchive(dir.file("show.far").c_str()));
        // A byte inside the stored data of specialfx.ini; flipping one bit there must be caught
        // when the entry is verified.
        payload = archive.findEntry("data/scripts/specialfx.ini", nullptr)->dataOffset + 21;
    }
    std::string bytes = dir.read("show.far");
    bytes[static_cast<size_t>(payload)] ^= 0x40;
    dir.write("show.far", bytes);
    EXPECT_EQ(run(runCheck, {dir.file("show.far")}, &out), 1);
    // The report names the archive and the damaged entry; the reason after the colon is not
    // checked.
    EXPECT_NE(out.find("show.far: entry data/scripts/specialfx.ini is damaged: "), std::string::npos) << out;
}

}  // namespace
