/*
 * Makes a uniquely named directory under the system temporary directory with mkdtemp, writes and
 * reads whole files below it in binary mode, and removes the whole tree on destruction.
 */
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <stdlib.h>

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hvtest-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place; if it fails, dir stays empty, and the destructor then
    // removes nothing.
    dir = ::mkdtemp(pattern.data()) ? pattern : std::string();
}

TempDir::~TempDir() {
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path p = std::filesystem::path(dir) / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream in(std::filesystem::path(dir) / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
