// The options the lower layers work with, filled from the settings block: the
// app layer owns the settings and hands each layer only what it needs.
#pragma once

#include "render/RenderOptions.h"
#include "render/TextureOptions.h"
#include "world/WorldOptions.h"

struct Settings;

namespace SettingsOptions {

RenderOptions renderOptionsOf(const Settings& settings);
TextureOptions textureOptionsOf(const Settings& settings);
// What the World reads of the settings block.
WorldOptions worldOptionsOf(const Settings& settings);

}  // namespace SettingsOptions
