// picture: IN (BMP, TGA, JPEG, or a frame of a FAN animation) to a 24-bit BMP,
// and the alpha channel, when asked, to a grey BMP. Prints the size and
// whether the source carried alpha. Exit status 0 when written, 1 when the
// picture is refused or a file cannot be written, 2 for a usage error. The
// files are put in place only when both are written: a failed run leaves
// earlier ones as they were.
#include "tools/PictureCommands.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/PictureReader.h"
#include "render/PictureWriter.h"
#include "resources/FileType.h"
#include "resources/VirtualFile.h"
#include "tools/OutputBatch.h"

namespace {

constexpr int kUsage = 2;

bool parseFrame(const char* text, int* frame) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != 0 || value < 0 || value > AnimationInfo::kMaxFrames) return false;
    *frame = static_cast<int>(value);
    return true;
}

}  // namespace

int runPicture(int argc, char** argv) {
    const char* in = nullptr;
    const char* out = nullptr;
    const char* alphaOut = nullptr;
    int frame = -1;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--alpha") == 0 && i + 1 < argc) {
            alphaOut = argv[++i];
        } else if (std::strcmp(argv[i], "--frame") == 0 && i + 1 < argc) {
            if (!parseFrame(argv[++i], &frame)) {
                std::fprintf(stderr, "halvorine-tool: --frame takes a frame number from 0, not %s\n", argv[i]);
                return kUsage;
            }
        } else if (argv[i][0] == '-' && argv[i][1] != 0) {
            std::fprintf(stderr, "halvorine-tool: unknown option %s\n", argv[i]);
            return kUsage;
        } else if (!in) {
            in = argv[i];
        } else if (!out) {
            out = argv[i];
        } else {
            return kUsage;
        }
    }
    if (!in || !out) return kUsage;

    std::unique_ptr<VirtualFile> file = VirtualFile::openDisk(in, true);
    if (file->isFailed()) return 1;  // the open has said why
    const int type = fileTypeOfOpen(in, *file);
    if (type != kFileBmp && type != kFileTga && type != kFileJpg && type != kFileFan) {
        std::fprintf(stderr, "halvorine-tool: %s is not a BMP, TGA, JPG or FAN file\n", in);
        return 1;
    }
    if (type != kFileFan && frame >= 0) {
        std::fprintf(stderr, "halvorine-tool: --frame applies to FAN animations only\n");
        return kUsage;
    }
    Picture picture;
    AnimationInfo info;
    if (type != kFileFan) {
        picture = readPictureOfType(*file, type, 1, Picture::kMaxSide);
    } else if (readAnimationHeader(*file, info)) {
        if (frame >= info.frameCount) {
            std::fprintf(stderr, "halvorine-tool: %s has frames 0 to %d\n", in, info.frameCount - 1);
            return 1;
        }
        picture = readAnimationFrame(*file, info, frame < 0 ? 0 : frame, 1, Picture::kMaxSide);
    }
    if (picture.isEmpty()) return 1;  // the reader has said why
    // Both files are written under temporary names and put in place together.
    OutputBatch batch;
    const std::string colourFile = batch.temporaryFor(out);
    if (!writeBmp(colourFile.c_str(), picture.pixels.get(), picture.width, picture.height, 1)) return 1;
    if (alphaOut) {
        std::vector<uint32_t> grey(static_cast<size_t>(picture.pixelCount()));
        for (size_t i = 0; i < grey.size(); ++i) {
            const uint32_t a = picture.pixels[i] >> 24;
            grey[i] = a | a << 8 | a << 16;
        }
        const std::string alphaFile = batch.temporaryFor(alphaOut);
        if (!writeBmp(alphaFile.c_str(), grey.data(), picture.width, picture.height, 1)) return 1;
    }
    std::string error;
    if (!batch.commit(&error)) {
        std::fprintf(stderr, "halvorine-tool: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %d x %d, alpha %d\n", in, picture.width, picture.height, picture.hasAlpha);
    return 0;
}
