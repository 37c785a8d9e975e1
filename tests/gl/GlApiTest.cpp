// The native filling of the GL table with a driver that lacks functions: a
// missing core function is named in the log (the first one only), its entry
// becomes a harmless stub and the load reports the driver incomplete; a
// missing extension function stays null and counts as no fault.
#include "gl/GlApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "support/LogCapture.h"

namespace {

void APIENTRY anyFunction() {}

// A driver that offers every function but those named here.
std::set<std::string> g_missing;

void* lookupExceptMissing(const char* name) {
    if (g_missing.count(name)) return nullptr;
    return reinterpret_cast<void*>(&anyFunction);
}

class GlNativeLoad : public testing::Test {
protected:
    ~GlNativeLoad() override {
        g_missing.clear();
        loadGlStub();  // no entry points of the pretend driver stay behind
    }
    LogCapture log;
};

}  // namespace

TEST_F(GlNativeLoad, ACompleteDriverLoadsWithoutALine) {
    g_missing = {"glActiveTextureARB", "glCombinerParameteriNV"};  // extensions may be absent
    EXPECT_TRUE(loadGlNative(lookupExceptMissing));
    EXPECT_TRUE(log.lines().empty()) << log.all();
    EXPECT_EQ(gl.ActiveTextureARB, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(gl.Clear), reinterpret_cast<void*>(&anyFunction));
}

TEST_F(GlNativeLoad, AMissingCoreFunctionIsNamedAndStubbed) {
    g_missing = {"glClear", "glGetString", "glActiveTextureARB"};
    EXPECT_FALSE(loadGlNative(lookupExceptMissing));
    // The first missing core function in the table's order is named, once.
    ASSERT_EQ(log.lines().size(), 1u) << log.all();
    EXPECT_EQ(log.lines()[0].text, "OpenGL function glClear is missing");
    // Calling through the missing entries does nothing and answers empty.
    ASSERT_NE(gl.Clear, nullptr);
    ASSERT_NE(gl.GetString, nullptr);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    const GLubyte* extensions = gl.GetString(GL_EXTENSIONS);
    ASSERT_NE(extensions, nullptr);  // callers read it as a string
    EXPECT_STREQ(reinterpret_cast<const char*>(extensions), "");
    EXPECT_EQ(gl.ActiveTextureARB, nullptr);
    // The functions the driver has are its own.
    EXPECT_EQ(reinterpret_cast<void*>(gl.BindTexture), reinterpret_cast<void*>(&anyFunction));
}
