// OutputBatch: the files one tool command writes, kept out of place until all
// of them are written. Each file is written under a temporary name (a single
// file beside its target as TARGET.part; a folder's worth in a staging
// folder inside the target folder), and commit() renames them into place
// once the command has written every one. A batch destroyed without a commit
// removes its temporaries, so a failed run leaves earlier output as it was.
// One per command run; not thread-safe.
#pragma once

#include <string>
#include <vector>

class OutputBatch {
public:
    static constexpr const char* kSuffix = ".part";
    static constexpr const char* kStagingName = ".halvorine-tool.part";

    OutputBatch() = default;
    ~OutputBatch();
    OutputBatch(const OutputBatch&) = delete;
    OutputBatch& operator=(const OutputBatch&) = delete;

    // The name to write in place of target (target + ".part").
    std::string temporaryFor(const std::string& target);
    // A staging folder for files that belong below folder (made, with folder
    // itself, when missing); "" with *error set when it cannot be made.
    // Whatever is written below it lands at the same place below folder.
    std::string stagingFolderFor(const std::string& folder, std::string* error);
    // Renames every temporary into place. False, with the reason in *error,
    // when one cannot be moved; the temporaries left are removed then.
    bool commit(std::string* error);

private:
    struct Pending {
        std::string temporary;
        std::string target;  // for a staging folder: the folder it lands in
        bool isFolder;
    };
    void discard();

    std::vector<Pending> pending;
};
