// Everything the model generator writes: a model for each kind of the scene layout, under the
// kind's mesh file name in "Models/" (and its animation file, for the kinds that move), and
// each texture under "Texture/".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/art/Image.h"
#include "tools/modelgen/Models.h"
#include "tools/scene/ModelKinds.h"

namespace modelgen {

struct ModelEntry {
    scene::Kind kind;
    std::function<BuiltModel()> build;
    // From the layout's table of kinds.
    std::string name;
    std::string meshFile;
    std::string animationFile; // "none" for a model that does not move
    int alphaReference;        // the object map's alpha reference for the model's alpha pass
};

struct TextureEntry {
    std::string file; // "needles_fir.tga"; a name ending in "a" is drawn in the alpha pass
    std::function<art::Image()> paint;
};

const std::vector<ModelEntry>& ModelCatalogue();
const std::vector<TextureEntry>& TextureCatalogue();

// Writes every model and texture below folder; false (after a message on stderr) when a
// file cannot be written.
bool WriteCatalogue(const std::string& folder);

} // namespace modelgen
