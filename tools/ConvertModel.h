// One model through the converter: import, conversion (ModelConverter),
// texture pictures found (TextureResolver), prepared and encoded, and the
// object and its new textures written together (StagedFiles): nothing is
// renamed into place unless the object can be written. Used by convert for a
// single model and for every model of a batch.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/ModelConverter.h"
#include "tools/TextureResolver.h"

struct ConvertSettings {
    ConvertOptions options;
    std::vector<std::string> searchFolders;  // --texture-search, in order
    std::string fallbackTexture;             // --texture: the picture for meshes without one
    bool strips = false;                     // print the strips of the written object
    bool printSummary = true;                // the counts of what was written, on standard output
};

// Textures already in the texture folder, shared by the models of a batch:
// a picture with the same source and preparation is written once.
struct TextureShelf {
    std::map<std::string, std::string> written;  // source and preparation -> file name
    std::set<std::string> names;                 // file names taken
    TreeIndexCache trees;
};

struct ConvertResult {
    bool written = false;           // the object is in place
    std::string problem;            // why not, in a sentence
    int meshes = 0;
    int textures = 0;               // texture records the object keeps
    int newTextures = 0;            // pictures written by this model
    int lostMaterials = 0;          // materials that lost a texture
    std::vector<std::string> unwritten;  // textures that could not be written
};

// Converts in to out, writing textures into textureDir (made when missing).
ConvertResult convertModel(const std::string& in, const std::string& out, const std::string& textureDir,
                           const ConvertSettings& settings, TextureShelf& shelf);

// Why path cannot be read as a model file, or empty when it can be opened.
std::string unreadableReason(const std::string& path);
