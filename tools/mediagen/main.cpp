// mediagen: writes the first authored media of the saver into a folder, from code and
// fixed seeds: the loading picture and the clock glyphs of archive 452 (under
// "452/Notification/" and "452/Digits/"), the preview and dialog bitmaps and the icon.
//   mediagen OUTPUT-FOLDER
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/mediagen/Fern.h"
#include "tools/mediagen/Forest.h"
#include "tools/mediagen/Glyphs.h"
#include "tools/art/Writers.h"

using namespace art;

namespace {

// Paints each picture in memory and hands it to the writer for its format. Apart from the glyph
// textures, the pictures are painted at two or four times their final size and reduced by
// Downscale, which smooths their edges. main works through the files in turn and folds every
// result from Report into one flag, so a failed write does not stop the later files but does make
// the exit code 1.
constexpr int kSeed = 1207;

struct GlyphFile {
    char glyph;
    const char* name;
};

constexpr GlyphFile kGlyphs[] = {
    {'0', "digit_0.JPG"}, {'1', "digit_1.JPG"}, {'2', "digit_2.JPG"},    {'3', "digit_3.JPG"},
    {'4', "digit_4.JPG"}, {'5', "digit_5.JPG"}, {'6', "digit_6.JPG"},    {'7', "digit_7.JPG"},
    {'8', "digit_8.JPG"}, {'9', "digit_9.JPG"}, {':', "digit_ddot.JPG"}, {'.', "digit_dot.JPG"},
    {'A', "digit_A.JPG"}, {'M', "digit_M.JPG"}, {'P', "digit_P.JPG"},
};

// The forest with "LOADING" in the glyph face, low in the middle.
Image LoadingPicture() {
    constexpr int kSamples = 2;
    Image picture = PaintForest(1024 * kSamples, 768 * kSamples, kSeed);
    const char* text = "LOADING";
    const float h = 30.0f * kSamples, w = 22.0f * kSamples, step = 27.0f * kSamples;
    // Seven steps less the gap after the last letter is the visible width: 378 - 10 = 368 of 2048
    // pixels, so x0 is 840. The 7 is the length of the text and must change with it.
    const float x0 = (picture.width - step * 7 + (step - w)) / 2, y0 = picture.height * 0.86f;
    for (int i = 0; text[i]; ++i) {
        // The black, slightly thicker copy goes first so that the coloured letter covers all but
        // its lower right rim, leaving a shadow.
        DrawGlyph(picture, text[i], x0 + i * step + 2, y0 + 2, w, h, 2.4f * kSamples, Rgb{0, 0, 0});
        DrawGlyph(picture, text[i], x0 + i * step, y0, w, h, 2.2f * kSamples, Rgb{1.0f, 0.93f, 0.82f});
    }
    return Downscale(picture, kSamples);
}

Image AboutPicture() {
    constexpr int kSamples = 4;
    Image picture(74 * kSamples, 62 * kSamples, Rgb{0.05f, 0.12f, 0.08f});
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.At(x, y) = Mix(Rgb{0.16f, 0.26f, 0.16f}, Rgb{0.03f, 0.08f, 0.05f},
                                   static_cast<float>(y) / picture.height);
    DrawFern(picture, picture.width * 0.42f, picture.height * 0.98f, picture.height * 0.95f, 0.35f,
             Rgb{0.45f, 0.75f, 0.30f});
    return Downscale(picture, kSamples);
}

// A fern on a rounded green tile; transparent outside the tile.
Image IconPicture(int size) {
    constexpr int kSamples = 4;
    const int big = size * kSamples;
    Image tile(big, big, Rgb{0.08f, 0.22f, 0.12f});
    const float corner = big * 0.2f;
    for (int y = 0; y < big; ++y) {
        for (int x = 0; x < big; ++x) {
            // (cx, cy) is the nearest point of the inner square, so d grows only in the border and
            // exceeds the corner radius only near the four corners.
            const float cx = std::clamp(x + 0.5f, corner, big - corner),
                        cy = std::clamp(y + 0.5f, corner, big - corner);
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            // The half pixel makes a one-pixel soft edge. At size 16 the corner radius is 12.8:
            // pixel (0, 0) has d = 17.4 and alpha 0, while (0, 32) has d = 12.3 and alpha 1.
            tile.alpha[static_cast<std::size_t>(y) * big + x] = std::clamp(corner - d + 0.5f, 0.0f, 1.0f);
            tile.At(x, y) =
                Mix(Rgb{0.18f, 0.36f, 0.18f}, Rgb{0.05f, 0.14f, 0.08f}, static_cast<float>(y) / big);
        }
    }
    DrawFern(tile, big * 0.40f, big * 0.95f, big * 0.88f, 0.4f, Rgb{0.62f, 0.90f, 0.40f});
    return Downscale(tile, kSamples);
}

bool Report(bool ok, const std::filesystem::path& path) {
    if (!ok) std::fprintf(stderr, "mediagen: cannot write %s\n", path.c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mediagen OUTPUT-FOLDER\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path out = argv[1];
    // Passing an error_code keeps create_directories from throwing; a folder that could not be
    // made shows up as failed writes below.
    std::error_code error;
    fs::create_directories(out / "452" / "Notification", error);
    fs::create_directories(out / "452" / "Digits", error);

    bool ok = Report(WriteJpeg(out / "452" / "Notification" / "Loader.jpg", LoadingPicture(), 90),
                     out / "452" / "Notification" / "Loader.jpg");
    for (const GlyphFile& g : kGlyphs) {
        const fs::path path = out / "452" / "Digits" / g.name;
        // The write stands left of && so that an earlier failure cannot short-circuit it away.
        ok = Report(WriteJpeg(path, PaintGlyphTexture(g.glyph, 64), 95), path) && ok;
    }
    ok = Report(WriteBmp(out / "preview.bmp", Downscale(PaintForest(152 * 2, 112 * 2, kSeed), 2)),
                out / "preview.bmp") &&
         ok;
    ok = Report(WriteBmp(out / "config.bmp", Downscale(PaintForest(192 * 2, 145 * 2, kSeed), 2)),
                out / "config.bmp") &&
         ok;
    ok = Report(WriteBmp(out / "about.bmp", AboutPicture()), out / "about.bmp") && ok;
    // Each icon size is painted on its own, not reduced from the largest.
    ok = Report(WriteIco(out / "fernmoor.ico", {IconPicture(48), IconPicture(32), IconPicture(16)}),
                out / "fernmoor.ico") &&
         ok;
    return ok ? 0 : 1;
}
