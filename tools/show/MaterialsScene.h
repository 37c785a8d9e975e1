// MaterialsScene: scene 2 of the sample show, a gallery of materials. A
// turning block of bricks with a bump map (a height picture the texture
// manager turns into normals) and a specular map; a chrome ball reflecting a
// cube map; a screen playing an animated FAN texture; two translucent glass
// panes; a ball with two levels of detail that switch as the camera comes
// closer; a row of pillars drawn as instances of one mesh. Writes
// objects/gallery.fob and its pictures.
#pragma once

#include <string>

#include "tools/FobWriter.h"

class MaterialsScene {
public:
    static FobFile object();
    static bool write(const std::string& dir);
};
