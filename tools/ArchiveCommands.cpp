// pack, list, extract, verify and open: the archive subcommands.
//
// pack names entries by the path of each file as given from the working
// directory: `pack data 00101010.far` run in the install directory stores
// data/scripts/engine.ini under exactly that name, which is the path the
// engine opens. DIR must therefore be a relative path that stays below the
// working directory ("." packs everything below it).
#include "tools/ArchiveCommands.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "resources/Archive.h"
#include "resources/ArchiveDecoder.h"
#include "tools/ArchiveEncoder.h"
#include "tools/ArchiveWriter.h"
#include "tools/OutputBatch.h"

namespace fs = std::filesystem;

namespace {

// Exit status for arguments that do not fit; parsePackArguments returns it and runPack passes it
// on unchanged, while runList, runVerify, runExtract and runOpen return it directly.
constexpr int kUsage = 2;

// Indexed by stage code: 1 to 3 name the stages, and index 0 is empty because parseStages matches
// "none" to code 0 separately.
const char* const kStageNames[] = {"", "rle", "repeat", "huffman"};

// Sizes the file by seeking to its end, so it can be read in one call; tellg gives -1 on failure
// and anything above INT32_MAX is refused.
bool readWholeFile(const fs::path& path, std::vector<uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || size > INT32_MAX) return false;
    in.seekg(0);
    bytes->resize(static_cast<size_t>(size));
    // An empty file counts as read even if the zero-length read leaves the stream failed.
    return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes->data()), size)) || size == 0;
}

// Truncates any existing file; success is judged by the stream state after flush, so a file that
// failed to open also gives false.
bool writeWholeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

// "huffman+rle" in decoding order; "plain" for plain entries.
std::string stageList(bool compressed, uint8_t stages) {
    // Uncompressed entries print "plain"; a compressed entry whose every step is kNoStage prints
    // "none".
    if (!compressed) return "plain";
    std::string out;
    // Steps are visited in ascending order, which the caller's comment calls decoding order, so
    // huffman at step 0 and rle at step 1 prints "huffman+rle".
    for (int step = 0; step < ArchiveDecoder::kMaxStages; ++step) {
        const int code = ArchiveDecoder::stageAt(stages, step);
        if (code == ArchiveDecoder::kNoStage) continue;
        out += (out.empty() ? "" : "+") + std::string(kStageNames[code]);
    }
    return out.empty() ? "none" : out;
}

// Parses --stages: "plain", or stage names joined by '+' or ',' in decoding order.
bool parseStages(const std::string& text, bool* compressed, uint8_t* stages) {
    *compressed = text != "plain";
    *stages = 0;
    // "plain" sets no stages; every other text must be a list of known names.
    if (!*compressed) return true;
    int step = 0;
    // The loop runs while start is at most the length, so a trailing separator yields an empty
    // name and fails: "rle+" and "" are both rejected.
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find_first_of("+,", start);
        if (end == std::string::npos) end = text.size();
        const std::string name = text.substr(start, end - start);
        int code = -1;
        // The last matching index wins; since the three names differ, at most one matches.
        for (int c = 1; c <= 3; ++c) code = name == kStageNames[c] ? c : code;
        if (name == "none") code = 0;
        // Each step's code goes two bits lower than the previous one, starting at bit 6:
        // "huffman+rle" gives 3<<6 | 1<<4 = 0xD0.
        if (code < 0 || step == ArchiveDecoder::kMaxStages) return false;
        *stages |= static_cast<uint8_t>(code << (6 - 2 * step++));
        start = end + 1;
    }
    return true;
}

// The entry-name prefix for DIR: its path relative to the working directory,
// normalised ("." gives none). False for absolute paths or paths above it.
bool prefixOf(const std::string& dir, std::string* prefix) {
    // lexically_normal folds "a/../b" to "b" and "data/../.." to "..", so the checks below see the
    // path's real depth.
    const fs::path normal = fs::path(dir).lexically_normal();
    // A root name alone (a drive letter) is also refused, not just a leading slash.
    if (normal.is_absolute() || normal.has_root_name() || normal.has_root_directory()) return false;
    std::string text = normal.generic_string();
    while (!text.empty() && text.back() == '/') text.pop_back();
    // "." and "./" normalise to ".", giving an empty prefix: entries are then named by their path
    // below DIR alone.
    if (text == ".") text.clear();
    // "./data/" becomes "data", while "../x" and ".." are refused because they name files outside
    // the working directory.
    if (text == ".." || text.rfind("../", 0) == 0) return false;
    *prefix = text;
    return true;
}

// One file to pack; each worker thread touches only its own item, so no locking is needed while
// encoding.
struct PackItem {
    std::string entry;
    fs::path file;
    // Slot returned by ArchiveWriter::addFile; stays -1 until the item is named.
    int index = -1;
    size_t size = 0;
    ArchiveEncoder::Choice choice;
    // Non-empty when encoding failed; encodePackItems reports the first one in entry order.
    std::string problem;
};

// Encodes one file; the result is decoded again to make sure the engine
// reads back exactly what was packed.
void encodeItem(PackItem* item, ArchiveEncoder::Level level, bool forced, bool forcedCompressed,
                uint8_t forcedStages) {
    std::vector<uint8_t> bytes;
    if (!readWholeFile(item->file, &bytes)) {
        item->problem = item->file.string() + ": cannot be read (or is 2 GiB or larger)";
        return;
    }
    item->size = bytes.size();
    // An empty file is stored compressed even under --stages plain, with stages 0 because
    // parseStages leaves them zero for plain.
    if (forced && (forcedCompressed || bytes.empty())) {
        item->choice.compressed = true;
        item->choice.stages = forcedStages;
        // Only the fast level passes a block penalty; best passes 0.
        item->choice.stored = ArchiveEncoder::encodeEntry(
            bytes.data(), bytes.size(), forcedStages,
            level == ArchiveEncoder::Level::kFast ? ArchiveEncoder::kFastBlockPenalty : 0);
        // An empty result is taken to mean the encoder refused the input size.
        if (item->choice.stored.empty()) item->problem = item->file.string() + ": too large to compress";
    } else if (forced) {
        item->choice.stored = bytes;
    } else {
        // Without --stages the encoder picks the stages per file.
        item->choice = ArchiveEncoder::encode(bytes.data(), bytes.size(), level);
    }
    // Only compressed entries are decoded again; raw bytes need no check.
    if (!item->choice.compressed) return;
    ArchiveDecoder decoder;
    // Both a decoder failure and a byte mismatch mark the item, so the pack aborts before anything
    // is written.
    if (!decoder.decodeEntry(item->choice.stored.data(), item->choice.stored.size()) || decoder.output() != bytes) {
        item->problem = item->file.string() + ": internal error, the entry does not decode back";
    }
}

void runInParallel(size_t count, const std::function<void(size_t)>& work) {
    std::atomic<size_t> next{0};
    // Uses 1 to 8 threads; hardware_concurrency may return 0, which max lifts to 1.
    const unsigned threads = std::max(1u, std::min(std::thread::hardware_concurrency(), 8u));
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            // The atomic post-increment hands each index to exactly one thread, so work must
            // tolerate different indices running at once.
            for (size_t i; (i = next++) < count;) work(i);
        });
    }
    // Joining before returning ensures every item is finished when the caller reads the results.
    for (std::thread& t : pool) t.join();
}

// Reads and decodes one entry. False with *failure for a damaged entry.
bool readEntry(Archive& archive, const Archive::Node& node, std::vector<uint8_t>* bytes, uint8_t* stages,
               const char** failure) {
    *stages = 0;
    if (!archive.readStoredBytes(0, node, bytes, failure)) return false;
    if (!node.compressed) return true;
    // The stage byte is read only when a full header is present; a shorter entry keeps stages 0
    // and decodeEntry reports the failure.
    if (bytes->size() >= ArchiveDecoder::kHeaderSize) *stages = ArchiveDecoder::readHeader(bytes->data()).stages;
    ArchiveDecoder decoder;
    if (!decoder.decodeEntry(bytes->data(), bytes->size())) {
        *failure = decoder.failure();
        return false;
    }
    *bytes = std::move(decoder.output());
    return true;
}

bool openOne(Archive* archive, const char* fileName) {
    // The error names the file; callers only map false to exit status 1.
    if (archive->openArchive(fileName)) return true;
    std::fprintf(stderr, "halvorine-tool: %s cannot be opened as an archive\n", fileName);
    return false;
}

// Backslashes become slashes, trailing slashes go and ASCII letters are lowered, so
// "Data\Scripts\" and "data/scripts" compare equal in runExtract.
std::string foldedPath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    while (!path.empty() && path.back() == '/') path.pop_back();
    for (char& c : path) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return path;
}

// An archive path is written below DIR only when every component is a plain name.
bool isSafeRelativePath(const std::string& path) {
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // An empty part catches a leading slash, a doubled slash and a trailing slash, so "/etc",
        // "a//b" and "a/../b" are all refused.
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

}  // namespace

namespace {

struct PackOptions {
    ArchiveEncoder::Level level = ArchiveEncoder::Level::kFast;
    // forcedCompressed false with forced true means --stages plain.
    bool forced = false;  // --stages: one pipeline for every file
    bool forcedCompressed = false;
    uint8_t forcedStages = 0;
    std::string dir;
    fs::path archivePath;
};

// The options and the two names; 0, or kUsage when they do not fit.
int parsePackArguments(int argc, char** argv, PackOptions* options) {
    std::vector<std::string> positional;
    // Options may come anywhere among the names; a later --best or --fast overrides an earlier
    // one.
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--best") == 0) {
            options->level = ArchiveEncoder::Level::kBest;
        } else if (std::strcmp(argv[i], "--fast") == 0) {
            options->level = ArchiveEncoder::Level::kFast;
        } else if (std::strcmp(argv[i], "--stages") == 0 && i + 1 < argc) {
            options->forced = true;
            if (!parseStages(argv[++i], &options->forcedCompressed, &options->forcedStages)) {
                std::fprintf(stderr, "halvorine-tool: --stages takes plain, or up to four of rle, repeat, huffman "
                                     "joined by '+' in decoding order\n");
                return kUsage;
            }
        } else {
            positional.push_back(argv[i]);
        }
    }
    if (positional.size() != 2) return kUsage;
    options->dir = positional[0];
    options->archivePath = positional[1];
    return 0;
}

// Every regular file below DIR, in entry-name order; the archive itself is
// left out. False (said on stderr) when DIR cannot be walked.
bool collectPackItems(const PackOptions& options, std::vector<PackItem>* items) {
    const std::string& dir = options.dir;
    std::string prefix;
    if (!prefixOf(dir, &prefix)) {
        std::fprintf(stderr, "halvorine-tool: %s: DIR must be a relative path below the working directory; "
                             "entries are named by it\n", dir.c_str());
        return false;
    }
    std::error_code ec;
    // The error_code overloads keep filesystem errors from throwing.
    if (!fs::is_directory(dir, ec)) {
        std::fprintf(stderr, "halvorine-tool: %s is not a directory\n", dir.c_str());
        return false;
    }
    // The walk stops at its first error, which is reported below instead of packing a partial
    // list.
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        if (!it->is_regular_file(ignored)) continue;
        // Keeps an archive written inside DIR out of itself; if the archive does not exist yet,
        // equivalent fails into ignored and returns false.
        if (fs::equivalent(it->path(), options.archivePath, ignored)) continue;
        PackItem item;
        item.file = it->path();
        const std::string relative = it->path().lexically_relative(dir).generic_string();
        // With DIR "data", data/scripts/engine.ini has relative path "scripts/engine.ini" and
        // becomes the entry "data/scripts/engine.ini".
        item.entry = prefix.empty() ? relative : prefix + "/" + relative;
        items->push_back(std::move(item));
    }
    if (ec) {
        std::fprintf(stderr, "halvorine-tool: %s: %s\n", dir.c_str(), ec.message().c_str());
        return false;
    }
    // Sorting by entry name makes the order independent of the directory walk.
    std::sort(items->begin(), items->end(), [](const PackItem& a, const PackItem& b) { return a.entry < b.entry; });
    return true;
}

struct PackTotals {
    uint64_t original = 0;
    uint64_t stored = 0;
};

// Names every item in the writer, encodes them in parallel and hands each
// one's stored bytes over. False (said on stderr) at the first problem.
bool encodePackItems(const PackOptions& options, std::vector<PackItem>& items, ArchiveWriter* writer,
                     PackTotals* totals) {
    // All names are given to the writer first, one at a time, so a name it rejects stops the run
    // before any file is encoded.
    for (PackItem& item : items) {
        std::string error;
        item.index = writer->addFile(item.entry, &error);
        if (item.index < 0) {
            std::fprintf(stderr, "halvorine-tool: %s\n", error.c_str());
            return false;
        }
    }
    // Items are encoded concurrently; the writer is not touched inside the workers.
    runInParallel(items.size(), [&](size_t i) {
        encodeItem(&items[i], options.level, options.forced, options.forcedCompressed, options.forcedStages);
    });
    // Problems are checked in entry order after every item has run, and only the first is
    // reported.
    for (PackItem& item : items) {
        if (!item.problem.empty()) {
            std::fprintf(stderr, "halvorine-tool: %s\n", item.problem.c_str());
            return false;
        }
        totals->original += item.size;
        totals->stored += item.choice.stored.size();
        // The stored bytes are moved into the writer, leaving the item's copy empty.
        writer->setStored(item.index, item.choice.compressed, std::move(item.choice.stored));
    }
    return true;
}

// Written beside the target and renamed, so a failed run leaves the old archive.
bool replaceArchiveFile(const fs::path& archivePath, const std::vector<uint8_t>& archive) {
    std::error_code ec;
    // The temporary name is the archive path plus ".tmp".
    const fs::path temporary = archivePath.string() + ".tmp";
    // The comma operator runs the rename and then tests its error code; either failure removes the
    // temporary file.
    if (!writeWholeFile(temporary, archive) || (fs::rename(temporary, archivePath, ec), ec)) {
        fs::remove(temporary, ec);
        std::fprintf(stderr, "halvorine-tool: %s cannot be written\n", archivePath.string().c_str());
        return false;
    }
    return true;
}

}  // namespace

int runPack(int argc, char** argv) {
    PackOptions options;
    // A nonzero usage status from the argument parser is returned as is.
    if (const int usage = parsePackArguments(argc, argv, &options)) return usage;
    std::vector<PackItem> items;
    if (!collectPackItems(options, &items)) return 1;
    ArchiveWriter writer;
    PackTotals totals;
    if (!encodePackItems(options, items, &writer, &totals)) return 1;
    std::vector<uint8_t> archive;
    std::string error;
    if (!writer.build(&archive, &error)) {
        std::fprintf(stderr, "halvorine-tool: %s\n", error.c_str());
        return 1;
    }
    // Nothing replaces the old archive until the whole archive has been built in memory.
    if (!replaceArchiveFile(options.archivePath, archive)) return 1;
    std::printf("%s: %zu files, %llu bytes stored in %llu (%.1f%%), archive %zu bytes\n",
                options.archivePath.string().c_str(), items.size(), static_cast<unsigned long long>(totals.original),
                static_cast<unsigned long long>(totals.stored),
                totals.original ? 100.0 * static_cast<double>(totals.stored) / totals.original : 100.0,
                archive.size());
    return 0;
}

int runList(int argc, char** argv) {
    if (argc != 1) return kUsage;
    Archive archive;
    if (!openOne(&archive, argv[0])) return 1;
    // Columns: stored size, decoded size, the stage list and the entry path.
    std::printf("%10s %10s  %-24s %s\n", "stored", "decoded", "stages", "path");
    int damaged = 0;
    archive.forEachFile(0, [&](const std::string& path, const Archive::Node& node) {
        // An entry with no stored bytes is listed as absent and not decoded.
        if (node.storedSize == 0) {
            std::printf("%10d %10s  %-24s %s\n", 0, "-", "absent", path.c_str());
            return;
        }
        std::vector<uint8_t> bytes;
        uint8_t stages = 0;
        const char* failure = "";
        if (!readEntry(archive, node, &bytes, &stages, &failure)) {
            std::printf("%10d %10s  %-24s %s\n", node.storedSize, "-", (std::string("damaged: ") + failure).c_str(),
                        path.c_str());
            ++damaged;
            return;
        }
        std::printf("%10d %10zu  %-24s %s\n", node.storedSize, bytes.size(),
                    stageList(node.compressed != 0, stages).c_str(), path.c_str());
    });
    // Any damaged entry makes the listing exit 1 after printing every line.
    return damaged ? 1 : 0;
}

int runVerify(int argc, char** argv) {
    if (argc != 1) return kUsage;
    Archive archive;
    if (!openOne(&archive, argv[0])) return 1;
    int good = 0, damaged = 0;
    archive.forEachFile(0, [&](const std::string& path, const Archive::Node& node) {
        // Entries with no stored bytes are neither counted nor checked.
        if (node.storedSize == 0) return;
        std::vector<uint8_t> bytes;
        uint8_t stages = 0;
        const char* failure = "";
        if (!readEntry(archive, node, &bytes, &stages, &failure)) {
            std::printf("damaged: %s: %s\n", path.c_str(), failure);
            ++damaged;
            return;
        }
        // findEntry returns the entry the engine would open for this name; a different node means
        // an earlier same-named entry hides this one, which is only a warning and still counts as
        // good.
        if (archive.findEntry(path.c_str(), nullptr) != &node) {
            std::printf("warning: %s is hidden by an earlier entry of the same name\n", path.c_str());
        }
        ++good;
    });
    std::printf("%s: %d entries good, %d damaged\n", argv[0], good, damaged);
    return damaged ? 1 : 0;
}

int runExtract(int argc, char** argv) {
    // Arguments: the archive, optional entry paths, and the target directory last.
    if (argc < 2) return kUsage;
    Archive archive;
    if (!openOne(&archive, argv[0])) return 1;
    const fs::path target = argv[argc - 1];
    std::vector<std::string> wanted;
    // Requested paths are folded the same way as entry names, so matching ignores case, slash
    // style and trailing slashes.
    for (int i = 1; i < argc - 1; ++i) wanted.push_back(foldedPath(argv[i]));
    std::vector<bool> matched(wanted.size(), false);
    // Entries go to a staging folder and are put in place only when all are written.
    OutputBatch batch;
    std::string failure;
    // An empty staging path means the target cannot be written; failure then holds the place that
    // failed.
    const fs::path staging = batch.stagingFolderFor(target.string(), &failure);
    if (staging.empty()) {
        std::fprintf(stderr, "halvorine-tool: cannot write below %s\n", failure.c_str());
        return 1;
    }
    int written = 0, failed = 0;
    archive.forEachFile(0, [&](const std::string& path, const Archive::Node& node) {
        if (node.storedSize == 0) return;
        const std::string key = foldedPath(path);
        bool selected = wanted.empty();
        for (size_t w = 0; w < wanted.size(); ++w) {
            // A request matches an entry of that name or anything below it: "data" matches
            // "data/x.ini" but not "database.ini"; a request that folds to empty, such as "/",
            // matches everything.
            if (key == wanted[w] || key.rfind(wanted[w] + "/", 0) == 0 || wanted[w].empty()) {
                selected = true;
                matched[w] = true;
            }
        }
        if (!selected) return;
        // Unsafe names count as failures, so one such entry stops the whole extract from being
        // committed.
        if (!isSafeRelativePath(path)) {
            std::fprintf(stderr, "halvorine-tool: %s: not written, the name would leave %s\n", path.c_str(),
                         target.string().c_str());
            ++failed;
            return;
        }
        std::vector<uint8_t> bytes;
        uint8_t stages = 0;
        const char* failure = "";
        if (!readEntry(archive, node, &bytes, &stages, &failure)) {
            std::fprintf(stderr, "halvorine-tool: %s: damaged: %s\n", path.c_str(), failure);
            ++failed;
            return;
        }
        // Files go below the staging folder under their entry path; the target itself is untouched
        // until commit.
        const fs::path out = staging / path;
        std::error_code ec;
        fs::create_directories(out.parent_path(), ec);
        if (ec || !writeWholeFile(out, bytes)) {
            std::fprintf(stderr, "halvorine-tool: %s cannot be written\n", (target / path).string().c_str());
            ++failed;
            return;
        }
        ++written;
    });
    // A request that matched no entry is also a failure, reported with its spelling as given.
    for (size_t w = 0; w < wanted.size(); ++w) {
        if (!matched[w]) {
            std::fprintf(stderr, "halvorine-tool: %s is not in %s\n", argv[w + 1], argv[0]);
            ++failed;
        }
    }
    // Any failure leaves the staged files uncommitted, so the target gets all of the selected
    // files or none.
    if (failed) {
        std::printf("nothing written to %s: %d of the entries failed\n", target.string().c_str(), failed);
        return 1;
    }
    if (!batch.commit(&failure)) {
        std::fprintf(stderr, "halvorine-tool: %s\n", failure.c_str());
        return 1;
    }
    std::printf("%d files written to %s\n", written, target.string().c_str());
    return 0;
}

int runOpen(int argc, char** argv) {
    Archive archive;
    std::vector<const char*> positional;
    // --archive may be repeated; each is opened in the order given and an unopenable one is
    // skipped silently.
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--archive") == 0 && i + 1 < argc) {
            // As the engine does: an archive that cannot be opened is left out.
            archive.openArchive(argv[++i]);
        } else {
            positional.push_back(argv[i]);
        }
    }
    if (positional.size() != 2) return kUsage;
    const char* path = positional[0];
    // Checked before opening, so the output can say whether the file came from an archive or from
    // disk.
    const bool inArchive = archive.findEntry(path, nullptr) != nullptr;
    std::unique_ptr<VirtualFile> file = archive.openFile(path);
    // No file, or one in a failed state, prints a one-word status and exits 1.
    if (!file || file->isFailed()) {
        std::printf("%s\n", file ? "missing" : "damaged");
        return 1;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(file->size()));
    // The file is read whole; a short read is reported the same as a failed write.
    if (file->read(bytes.data(), 1, bytes.size()) != bytes.size() || !writeWholeFile(positional[1], bytes)) {
        std::fprintf(stderr, "halvorine-tool: %s cannot be written\n", positional[1]);
        return 1;
    }
    std::printf("%s\n", inArchive ? "archive" : "disk");
    return 0;
}
