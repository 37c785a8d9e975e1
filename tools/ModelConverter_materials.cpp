// The model converter's materials and their texture records.
//
// Metallic-roughness materials (glTF, and FBX files that carry the factors)
// become the engine's colour-and-highlight materials:
//   diffuse  = base colour × (1 − metallic / 2)
//   F0       = 0.04 × (1 − metallic) + base colour × metallic
//   exponent = 2 / roughness⁴ − 2, within 1 to 128 (the Blinn-Phong lobe as
//              wide as the rough one, roughness at least 0.05)
//   specular = F0 × (exponent + 2) / 8, each channel at most 1
//   power    = exponent / 0.64 (the engine sends power × 0.64 to GL)
// A metal keeps half its colour as diffuse: without the reflected
// surroundings a metallic renderer shows, a black diffuse would look black.
#include <assimp/GltfMaterial.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/TextureOptions.h"
#include "tools/ConvertHelpers.h"
#include "tools/ModelConverter.h"

namespace {

bool isBlack(const aiColor3D& c) { return !(c.r > 0.0f || c.g > 0.0f || c.b > 0.0f); }

// What the engine shows for a metallic-roughness material.
struct Highlight {
    aiColor3D diffuse, specular;
    float power = 0.0f;
};

Highlight highlightOf(const aiColor3D& base, float metallic, float roughness) {
    const float m = std::clamp(metallic, 0.0f, 1.0f);
    const float r = std::clamp(roughness, 0.05f, 1.0f);
    const float exponent = std::clamp(2.0f / (r * r * r * r) - 2.0f, 1.0f, 128.0f);
    const float gain = (exponent + 2.0f) / 8.0f;
    auto f0 = [&](float b) { return std::clamp((0.04f * (1.0f - m) + b * m) * gain, 0.0f, 1.0f); };
    Highlight h;
    h.diffuse = aiColor3D(base.r * (1.0f - m / 2), base.g * (1.0f - m / 2), base.b * (1.0f - m / 2));
    h.specular = aiColor3D(f0(base.r), f0(base.g), f0(base.b));
    h.power = exponent / 0.64f;
    return h;
}

std::string keyOf(const TextureSource& s) {
    char treatment[160];
    std::snprintf(treatment, sizeof treatment, "|%d|%d|%d|%d|%g|%g|%g|%g|%g", s.embedded, int(s.fallback), s.alpha,
                  int(s.redAsGrey), double(s.tint[0]), double(s.tint[1]), double(s.tint[2]), double(s.tint[3]),
                  double(s.cutoff));
    return s.path + treatment;
}

}  // namespace

int ModelConverter::addTexture(TextureSource source) {
    const std::string key = keyOf(source);
    auto found = textureByKey.find(key);
    if (found != textureByKey.end()) return found->second;
    FobTexture texture;
    texture.names.push_back(std::string());  // filled when the picture is written
    file->textures.push_back(texture);
    sources.push_back(std::move(source));
    const int index = int(file->textures.size()) - 1;
    textureByKey[key] = index;
    return index;
}

int ModelConverter::addTexture(const aiMaterial& material, aiTextureType type, unsigned slot, const TextureSource& use) {
    aiString path;
    if (material.GetTexture(type, slot, &path) != AI_SUCCESS || path.length == 0) return -1;
    // The importer's stand-in for formats that name no skin (MD2) names none.
    if (std::strcmp(path.C_Str(), "$texture_dummy.bmp") == 0) return -1;
    TextureSource source = use;
    source.path = path.C_Str();
    if (source.path[0] == '*') {
        source.embedded = std::atoi(source.path.c_str() + 1);
        if (source.embedded < 0 || unsigned(source.embedded) >= scene.mNumTextures) source.embedded = -1;
    } else if (const aiTexture* embedded = scene.GetEmbeddedTexture(source.path.c_str())) {
        for (unsigned t = 0; t < scene.mNumTextures; ++t) {
            if (scene.mTextures[t] == embedded) source.embedded = int(t);
        }
    }
    return addTexture(std::move(source));
}

void ModelConverter::addMaterials() {
    std::map<std::string, int> unsupported;
    for (unsigned m = 0; m < scene.mNumMaterials; ++m) addMaterial(*scene.mMaterials[m], m, unsupported);
    if (file->materials.empty()) {
        FobMaterial plain;
        plain.name = "default";
        plain.colour = {0.8f, 0.8f, 0.8f};
        if (options.fallbackTexture) {
            TextureSource fallback;
            fallback.fallback = true;
            plain.colour = {1, 1, 1};
            plain.layers.push_back({addTexture(fallback), 0});
        }
        file->materials.push_back(plain);
    }
    for (const auto& [label, count] : unsupported) {
        report->dropped.push_back(std::to_string(count) + " " + label);
    }
}

void ModelConverter::addMaterial(const aiMaterial& mat, unsigned index, std::map<std::string, int>& unsupported) {
    static const std::pair<aiTextureType, const char*> kUnsupported[] = {
        {aiTextureType_AMBIENT, "ambient"},       {aiTextureType_EMISSIVE, "emissive"},
        {aiTextureType_SHININESS, "shininess"},   {aiTextureType_OPACITY, "opacity"},
        {aiTextureType_DISPLACEMENT, "displacement"}, {aiTextureType_REFLECTION, "reflection"},
        {aiTextureType_METALNESS, "metalness"},   {aiTextureType_DIFFUSE_ROUGHNESS, "roughness"},
        {aiTextureType_AMBIENT_OCCLUSION, "ambient occlusion"}, {aiTextureType_EMISSION_COLOR, "emission"},
        {aiTextureType_SHEEN, "sheen"},           {aiTextureType_CLEARCOAT, "clearcoat"},
        {aiTextureType_TRANSMISSION, "transmission"}, {aiTextureType_UNKNOWN, "unknown-kind (glTF: metallic-roughness)"},
    };
    FobMaterial out;
    aiString name;
    mat.Get(AI_MATKEY_NAME, name);
    out.name = fobName(name.length ? name.C_Str() : "material" + std::to_string(index));
    aiColor4D diffuse(1, 1, 1, 1), base(1, 1, 1, 1);
    const bool hasBase = mat.Get(AI_MATKEY_BASE_COLOR, base) == AI_SUCCESS;
    if (mat.Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) != AI_SUCCESS) diffuse = base;
    aiColor3D ambient(0, 0, 0), specular(0, 0, 0), emissive(0, 0, 0);
    mat.Get(AI_MATKEY_COLOR_AMBIENT, ambient);
    const bool hasSpecularColour = mat.Get(AI_MATKEY_COLOR_SPECULAR, specular) == AI_SUCCESS;
    mat.Get(AI_MATKEY_COLOR_EMISSIVE, emissive);
    float shininess = 0.0f, strength = 1.0f, opacity = 1.0f, metallic = 0.0f, roughness = 1.0f, cutoff = 0.5f;
    mat.Get(AI_MATKEY_SHININESS, shininess);
    mat.Get(AI_MATKEY_SHININESS_STRENGTH, strength);
    mat.Get(AI_MATKEY_OPACITY, opacity);
    const bool hasMetallic = mat.Get(AI_MATKEY_METALLIC_FACTOR, metallic) == AI_SUCCESS;
    const bool hasRoughness = mat.Get(AI_MATKEY_ROUGHNESS_FACTOR, roughness) == AI_SUCCESS;
    const bool metallicRoughness = (hasMetallic || hasRoughness) && !hasSpecularColour;
    aiString alphaMode;
    const bool hasAlphaMode = mat.Get(AI_MATKEY_GLTF_ALPHAMODE, alphaMode) == AI_SUCCESS;
    mat.Get(AI_MATKEY_GLTF_ALPHACUTOFF, cutoff);
    int sided = 0;
    twoSided.push_back(mat.Get(AI_MATKEY_TWOSIDED, sided) == AI_SUCCESS && sided != 0);

    aiColor3D colour(diffuse.r, diffuse.g, diffuse.b);
    if (metallicRoughness) {
        const Highlight h = highlightOf(hasBase ? aiColor3D(base.r, base.g, base.b) : colour, metallic, roughness);
        colour = h.diffuse;
        specular = h.specular;
        shininess = h.power;
        strength = 1.0f;
    }
    // How the diffuse picture is prepared: a base colour factor multiplies
    // it, and the alpha mode says what its alpha means.
    TextureSource use;
    if (hasBase) {
        use.tint[0] = colour.r;
        use.tint[1] = colour.g;
        use.tint[2] = colour.b;
        use.tint[3] = base.a;
    }
    const std::string mode = hasAlphaMode ? alphaMode.C_Str() : "";
    use.alpha = mode == "BLEND" ? TextureSource::kAlphaBlend
              : mode == "MASK"  ? TextureSource::kAlphaMask
              : hasAlphaMode    ? TextureSource::kAlphaOpaque
                                : TextureSource::kAlphaAsIs;
    use.cutoff = cutoff;
    if (use.alpha != TextureSource::kAlphaBlend) use.tint[3] = 1.0f;

    int layer1 = addTexture(mat, aiTextureType_DIFFUSE, 0, use);
    if (layer1 < 0) layer1 = addTexture(mat, aiTextureType_BASE_COLOR, 0, use);
    if (layer1 < 0 && options.fallbackTexture) {
        TextureSource fallback;
        fallback.fallback = true;
        layer1 = addTexture(fallback);
    }
    int blend = 2;  // a lightmap modulates
    // glTF's occlusion map arrives as the lightmap; its red channel is the
    // occlusion (the others often hold roughness and metallic).
    TextureSource lightmap;
    lightmap.redAsGrey = hasAlphaMode;
    int layer2 = addTexture(mat, aiTextureType_LIGHTMAP, 0, lightmap);
    if (layer2 < 0) {
        layer2 = addTexture(mat, aiTextureType_DIFFUSE, 1, TextureSource());
        blend = 1;  // a second diffuse is laid over as a decal
    }
    out.bumpTexture = addTexture(mat, aiTextureType_NORMALS, 0, TextureSource());
    if (out.bumpTexture < 0) out.bumpTexture = addTexture(mat, aiTextureType_HEIGHT, 0, TextureSource());
    out.specularTexture = addTexture(mat, aiTextureType_SPECULAR, 0, TextureSource());
    if (layer1 >= 0 || layer2 >= 0) {
        out.layers.push_back({layer1, 0});
        if (layer2 >= 0) out.layers.push_back({layer2, blend});
    }
    const bool hasSpecular = !isBlack(specular) && shininess > 0.0f;
    out.shading = hasSpecular || out.specularTexture >= 0 ? 1 : 0;
    out.colour = {colour.r, colour.g, colour.b};
    out.ambient = {ambient.r, ambient.g, ambient.b};
    out.specular = {specular.r * strength, specular.g * strength, specular.b * strength};
    out.specularPower = shininess;
    // Alpha modes: the opaque and masked ones ignore the base alpha (a mask
    // without a picture keeps or drops the whole surface); a blended one with
    // a picture carries it in the picture's alpha.
    float transparency = 1.0f - opacity;
    if (use.alpha == TextureSource::kAlphaOpaque) transparency = 0.0f;
    if (use.alpha == TextureSource::kAlphaMask) transparency = layer1 >= 0 || !(opacity < cutoff) ? 0.0f : 1.0f;
    if (use.alpha == TextureSource::kAlphaBlend && layer1 >= 0 && !sources[size_t(layer1)].fallback) transparency = 0.0f;
    out.transparency = std::clamp(transparency, 0.0f, 1.0f);
    file->materials.push_back(out);

    if (!isBlack(emissive)) ++unsupported["emissive colours (FOB materials have no self-illumination)"];
    for (const auto& [type, label] : kUnsupported) {
        // glTF's metallic-roughness map comes as all three kinds: counted once.
        if (hasAlphaMode && (type == aiTextureType_METALNESS || type == aiTextureType_DIFFUSE_ROUGHNESS)) continue;
        if (const unsigned count = mat.GetTextureCount(type)) {
            unsupported[std::string(label) + " textures (no such texture kind in FOB)"] += int(count);
        }
    }
    const unsigned diffuseCount = mat.GetTextureCount(aiTextureType_DIFFUSE);
    if (diffuseCount > 2) unsupported["third and later diffuse textures (no such texture kind in FOB)"] += int(diffuseCount - 2);
}
