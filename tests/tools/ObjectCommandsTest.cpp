// halvorine-tool info: the JSON document for an object written by the
// FobWriter, the exit status and the missing-file message.
#include "tools/ObjectCommands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tools/FobWriter.h"
#include "support/CommandRunner.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

std::string quad(const std::string& name = "quad") {
    FobFile f;
    FobMaterial m;
    m.name = "m";
    f.materials = {m};
    FobNode n;
    n.name = "n";
    f.nodes = {n};
    FobGeometry g;
    g.name = name;
    g.vertices = {{0, 0, 0, 1, 0, 0, 0}, {1, 0, 0, 1, 0, 0, 0}, {1, 1, 0, 1, 0, 0, 0}, {0, 1, 0, 1, 0, 0, 0}};
    g.edges = {{1, 0, 1}, {1, 1, 2}, {0, 0, 2}};  // the diagonal is hard
    FobTriangle a, b;
    a.vertices = {0, 1, 2};
    b.vertices = {0, 2, 3};
    g.triangles = {a, b};
    f.geometries = {g};
    const std::vector<uint8_t> bytes = FobWriter::write(f);
    return std::string(bytes.begin(), bytes.end());
}

TEST(InfoCommand, PrintsTheJsonDocument) {
    LogCapture log;
    TempDir dir;
    dir.write("quad.fob", quad());
    std::string out;
    EXPECT_EQ(CommandRunner()(runInfo, {dir.file("quad.fob"), "--json"}, &out), 0);
    for (const char* part : {"\"result\":1", "\"curve_count\":0", "\"name\":\"quad\"", "\"hard_edges\":1",
                             "\"shading_vertex_positions\":[0,0,1,2,2,3]", "\"triangle_order\":[0,1]",
                             "\"execute_list\":[2,0,3,-1,4,-1,5,6,", "\"skin\":null", "\"materials\":1",
                             "Creating ExecuteList"}) {
        EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
    }
    EXPECT_EQ(out.back(), '\n');
}

TEST(InfoCommand, ExitStatusFollowsTheLoader) {
    LogCapture log;
    TempDir dir;
    dir.write("broken.fob", quad().substr(0, 40));
    std::string out;
    EXPECT_EQ(CommandRunner()(runInfo, {dir.file("broken.fob"), "--json"}, &out), 1);
    EXPECT_NE(out.find("\"result\":0"), std::string::npos);
    EXPECT_EQ(CommandRunner()(runInfo, {dir.file("missing.fob")}, &out), 1);
    EXPECT_EQ(CommandRunner()(runInfo, {dir.file("quad.fob"), "--strips", "maybe"}, &out), 2);
}

// --json prints one document whatever happens: a file that cannot be read
// gives result 0, the file and the system's reason.
TEST(InfoCommand, PrintsAJsonDocumentForEveryOutcome) {
    LogCapture log;
    TempDir dir;
    std::filesystem::create_directories(dir.file("folder.fob"));
    struct Case {
        const char* name;
        const char* reason;
    };
    for (const Case& c : {Case{"missing.fob", "No such file or directory"}, Case{"folder.fob", "Is a directory"}}) {
        std::string out;
        const std::string path = dir.file(c.name);
        EXPECT_EQ(CommandRunner()(runInfo, {path, "--json"}, &out), 1) << c.name;
        EXPECT_EQ(out, "{\"result\":0,\"file\":\"" + path + "\",\"reason\":\"" + c.reason + "\",\"log\":[]}\n");
    }
}

// Names are bytes: well-formed UTF-8 passes as it stands, any other byte
// becomes \udcXX, so the JSON string maps back to the exact bytes.
TEST(InfoCommand, NamesThatAreNotUtf8AreEscapedByteForByte) {
    LogCapture log;
    TempDir dir;
    const std::string file = "caf\xe9.fob";  // Latin-1, not UTF-8
    dir.write(file, quad("g\xff\xc3\xa9\xed\xa0\x80\xc0\xaf\"\x01"));
    std::string out;
    EXPECT_EQ(CommandRunner()(runInfo, {dir.file(file), "--json"}, &out), 0) << out;
    EXPECT_NE(out.find("\"file\":\"" + dir.file("caf") + "\\udce9.fob\""), std::string::npos) << out;
    // 0xFF alone, then U+00E9, then an encoded surrogate and an overlong "/"
    // byte by byte, then the quote and a control character.
    EXPECT_NE(out.find("\"name\":\"g\\udcff\xc3\xa9\\udced\\udca0\\udc80\\udcc0\\udcaf\\\"\\u0001\""), std::string::npos)
        << out;
}

}  // namespace
