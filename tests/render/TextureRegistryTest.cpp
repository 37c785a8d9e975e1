// The texture registry's sharing search against a plain walk over the slots,
// through random loads, creations, reloads and destructions of texture
// managers on the recording GL table; and the order among managers of one key
// when a freed slot is reused.
#include "render/TextureRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "render/RenderContext.h"
#include "render/TextureManager.h"
#include "gl/GlRecorder.h"
#include "support/LogCapture.h"
#include "support/PictureFixtures.h"
#include "support/TempDir.h"

namespace {

// The reference: the first slot whose manager has entries, the type, the
// parameter and a first entry of that name.
const TextureManager* scanSlots(const RenderContext& rc, const std::string& name, int type, float parameter) {
    for (int slot = 0; slot < rc.textureRegistry().slotCount(); ++slot) {
        const TextureManager* m = rc.textureRegistry().textureAt(slot);
        if (m && m->count() > 0 && m->type() == type && m->parameter() == parameter &&
            std::strcmp(m->entry(0).name, name.c_str()) == 0) {
            return m;
        }
    }
    return nullptr;
}

// A recording driver that takes textures up to 64 × 64, set before the
// render context reads its limits.
struct SmallDriver : GlRecorder {
    SmallDriver() { setInteger(GL_MAX_TEXTURE_SIZE, 64); }
};

class TextureRegistryTest : public ::testing::Test {
protected:
    // Filter 2, one level: fewer recorded calls.
    static TextureOptions withSharing(bool sharing) {
        TextureOptions options;
        options.filter = 2;
        options.sharing = sharing;
        return options;
    }

    LogCapture log;
    TempDir dir;
    SmallDriver rec;
    RenderContext rc{64, 64, 0};
};

TEST_F(TextureRegistryTest, SharingSearchMatchesASlotScan) {
    dir.write("a.bmp", asString(encodeBmp(makePattern(2, 2, false))));
    TestImage grey{2, 2, std::vector<uint32_t>(4, rgba(90, 90, 90, 0))};
    dir.write("grey.bmp", asString(encodeBmp(grey)));
    dir.write("wide.bmp", asString(encodeBmp(makePattern(3, 2, false))));  // refused: not a power of two
    std::vector<Bytes> frames;
    for (int i = 0; i < 3; ++i) frames.push_back(encodeBmp(makePattern(2, 2, false, 2 + i)));
    dir.write("anim.fan", asString(encodeFan(frames, 1, 10)));
    dir.write("other.fan", asString(encodeFan({frames[2], frames[0]}, 1, 5)));

    // Loaded files, a missing one, and created names that meet FAN frame names.
    const std::vector<std::string> files = {dir.file("a.bmp"), dir.file("grey.bmp"), dir.file("wide.bmp"),
                                            dir.file("anim.fan"), dir.file("other.fan"), dir.file("missing.bmp")};
    const std::vector<std::string> names = {dir.file("a.bmp"),     dir.file("grey.bmp"),   dir.file("anim.fan0"),
                                            dir.file("anim.fan1"), dir.file("other.fan0"), "created"};
    const int types[] = {0, TextureManager::kTypeNormalMap};
    const float parameters[] = {1.0f, 2.0f, 0.0f, -0.0f, std::nanf("")};

    std::mt19937 random(8);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    std::vector<std::unique_ptr<TextureManager>> managers(12);
    int matches = 0;
    for (int step = 0; step < 4000; ++step) {
        // Managers without sharing now and then leave several managers of one key registered.
        const bool sharing = pick(4) != 0;
        std::unique_ptr<TextureManager>& m = managers[pick(managers.size())];
        const int type = types[pick(2)];
        const float parameter = parameters[pick(5)];
        switch (pick(5)) {
            case 0:
                m = std::make_unique<TextureManager>(
                    &rc, TextureManager::Setup{.capacity = 1 + static_cast<int>(pick(3))}, withSharing(sharing));
                break;
            case 1:  // a later load may change a registered manager's type and parameter
                if (m) m->loadTexture(files[pick(files.size())].c_str(), true, 0, type, parameter);
                break;
            case 2:
                if (m) m->createTexture(names[pick(names.size())].c_str(), 2, 2, 0, 0, false, 0, type, parameter);
                break;
            case 3:  // an animation releases what the manager held: its first name changes
                if (m) m->loadTexture(files[3 + pick(2)].c_str(), false, 0, type, parameter);
                break;
            default: m.reset(); break;
        }
        rec.clear();
        for (const std::string& name : names) {
            for (const int t : types) {
                for (const float p : parameters) {
                    const TextureManager* expected = scanSlots(rc, name, t, p);
                    ASSERT_EQ(rc.textureRegistry().findShared(name.c_str(), t, p), expected)
                        << "step " << step << ", " << name << " type " << t << " parameter " << p;
                    matches += expected != nullptr;
                }
            }
        }
    }
    EXPECT_GT(matches, 0);
}

TEST_F(TextureRegistryTest, ReusedSlotMovesAManagerAheadOfItsKey) {
    auto created = [&](int capacity, const char* name) {
        auto m =
            std::make_unique<TextureManager>(&rc, TextureManager::Setup{.capacity = capacity}, withSharing(false));
        EXPECT_TRUE(m->createTexture(name, 2, 2, 0, 0, false, 0, 0, 1.0f));
        return m;
    };
    auto gap = created(1, "gap");         // slot 0
    auto first = created(1, "same");      // slot 1
    auto second = created(2, "same");     // slot 2
    EXPECT_EQ(rc.textureRegistry().findShared("same", 0, 1.0f), first.get());
    gap.reset();
    // The second manager's next texture takes slot 0, before the first's.
    ASSERT_TRUE(second->createTexture("more", 2, 2, 0, 0, false, 0, 0, 1.0f));
    EXPECT_EQ(rc.textureRegistry().textureAt(0), second.get());
    EXPECT_EQ(rc.textureRegistry().findShared("same", 0, 1.0f), second.get());
    // A later call with another parameter moves it to that key, even one that fails.
    EXPECT_FALSE(second->createTexture("full", 2, 2, 0, 0, false, 0, 0, 2.0f));
    EXPECT_EQ(rc.textureRegistry().findShared("same", 0, 1.0f), first.get());
    EXPECT_EQ(rc.textureRegistry().findShared("same", 0, 2.0f), second.get());
    second.reset();
    first.reset();
    EXPECT_EQ(rc.textureRegistry().findShared("same", 0, 1.0f), nullptr);
    for (int slot = 0; slot < rc.textureRegistry().slotCount(); ++slot) EXPECT_EQ(rc.textureRegistry().textureAt(slot), nullptr);
}

TEST_F(TextureRegistryTest, WithdrawnFileIsFoundNoMoreWhileItsHoldersKeepIt) {
    auto created = [&](const std::string& name) {
        auto m = std::make_unique<TextureManager>(&rc, TextureManager::Setup{}, withSharing(true));
        EXPECT_TRUE(m->createTexture(name.c_str(), 2, 2, 0, 0, false, 0, 0, 1.0f));
        return m;
    };
    auto picture = created("data/a.bmp");
    auto frame = created("data/anim.fan3");  // an animation's frame: the file's name and a number
    auto longer = created("data/a.bmpx");
    auto other = created("data/b.bmp");
    rc.textureRegistry().withdrawShared("data/a.bmp");
    rc.textureRegistry().withdrawShared("data/anim.fan");
    EXPECT_EQ(rc.textureRegistry().findShared("data/a.bmp", 0, 1.0f), nullptr);
    EXPECT_EQ(rc.textureRegistry().findShared("data/anim.fan3", 0, 1.0f), nullptr);
    EXPECT_EQ(rc.textureRegistry().findShared("data/a.bmpx", 0, 1.0f), longer.get());
    EXPECT_EQ(rc.textureRegistry().findShared("data/b.bmp", 0, 1.0f), other.get());
    EXPECT_GE(picture->entry(0).glTexture, 0) << "the holder lost its texture";
    // A new load of the file is found from then on; the withdrawn holder goes cleanly.
    auto again = created("data/a.bmp");
    EXPECT_EQ(rc.textureRegistry().findShared("data/a.bmp", 0, 1.0f), again.get());
    picture.reset();
    EXPECT_EQ(rc.textureRegistry().findShared("data/a.bmp", 0, 1.0f), again.get());
    rc.textureRegistry().withdrawAllShared();
    for (const char* name : {"data/a.bmp", "data/a.bmpx", "data/b.bmp"}) {
        EXPECT_EQ(rc.textureRegistry().findShared(name, 0, 1.0f), nullptr) << name;
    }
}

}  // namespace
