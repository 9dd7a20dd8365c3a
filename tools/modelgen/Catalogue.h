// Everything the model generator writes: each model under its name (mesh "Models/<name>.EMD"
// and, when it moves, animation "Models/<name>.ESA"), and each texture under "Texture/".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/art/Image.h"
#include "tools/modelgen/Models.h"

namespace modelgen {

struct ModelEntry {
    std::string name;
    int alphaReference; // the object map's alpha reference for the model's alpha pass
    std::function<BuiltModel()> build;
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
