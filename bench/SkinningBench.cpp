// Processor skinning of the scene's animated models on the headless OpenGL device: the
// vertices skinned per second by Model::Animate for each animated model, and the time to
// skin every animated model the scene layout places, once a frame as the object map does
// (all instances of a model share its pose). Prints one line per model and a summary.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/GeometryBufferPool.h"
#include "platform/d3d8/GlDevice.h"
#include "show/Model.h"
#include "tools/modelgen/Catalogue.h"
#include "tools/modelgen/ModelFileWriters.h"
#include "tools/scene/SceneLayout.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr float kFrameMs = 16.7f;

IDirect3DDevice8* CreateDevice(IDirect3D8* d3d) {
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = 64;
    parameters.BackBufferHeight = 64;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    IDirect3DDevice8* device = nullptr;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device);
    return device;
}

// Loads the catalogue's model through the real loaders, from the bytes its writers make.
bool Load(Model& model, const modelgen::ModelEntry& entry) {
    const modelgen::BuiltModel built = entry.build();
    if (!built.animation) return false;
    auto block = [](const std::vector<std::uint8_t>& bytes) {
        void* copy = std::malloc(bytes.size());
        std::memcpy(copy, bytes.data(), bytes.size());
        return copy;
    };
    const std::vector<std::uint8_t> mesh = WriteMeshFile(built.mesh.Build(entry.name.c_str()));
    const std::vector<std::uint8_t> animation = WriteAnimationFile(*built.animation);
    return SUCCEEDED(model.LoadMesh("mesh", block(mesh), static_cast<std::uint32_t>(mesh.size()))) &&
           SUCCEEDED(model.LoadAnimation("animation", block(animation), static_cast<std::uint32_t>(animation.size())));
}

std::int64_t CornersOf(const Model& model) {
    std::int64_t corners = 0;
    for (const ModelMesh& mesh : model.meshes) corners += mesh.cornerCount;
    return corners;
}

// Mean milliseconds of one Animate call over `frames` frames.
double SkinMilliseconds(Model& model, int frames) {
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) model.Animate(kFrameMs);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
}

} // namespace

int main() {
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    IDirect3DDevice8* device = d3d ? CreateDevice(d3d) : nullptr;
    if (!device) {
        std::fprintf(stderr, "skinning_bench: no Direct3D device\n");
        return 1;
    }
    BufferPool.AttachDevice(device, nullptr);

    std::set<scene::Kind> placed;
    const scene::SceneLayout layout;
    for (const scene::Instance& instance : layout.Instances()) placed.insert(instance.kind);

    constexpr int kFrames = 400;
    std::vector<Model> models(modelgen::ModelCatalogue().size());
    double frameMs = 0;
    std::int64_t frameCorners = 0;
    int index = 0;
    for (const modelgen::ModelEntry& entry : modelgen::ModelCatalogue()) {
        Model& model = models[index++];
        if (!Load(model, entry)) continue;
        const double ms = SkinMilliseconds(model, kFrames);
        const std::int64_t corners = CornersOf(model);
        std::printf("%-10s %3d bones %6lld vertices  %7.3f ms a frame  %6.1f million vertices/s\n", entry.name.c_str(),
                    model.BoneCount(), static_cast<long long>(corners), ms, corners / ms / 1000.0);
        if (placed.count(entry.kind)) {
            frameMs += ms;
            frameCorners += corners;
        }
    }
    std::printf("scene layout: %zu models placed, skinning every animated one once a frame: %lld vertices in %.3f ms "
                "(target under 2 ms)\n",
                placed.size(), static_cast<long long>(frameCorners), frameMs);
    device->Release();
    d3d->Release();
    return 0;
}
