// make_pictures: writes the demo's pictures into a data directory.
//   make_pictures DATA_DIR LOGO_FONT
// LOGO_FONT is a bitmap font file made by fontgen; the logo is drawn with it.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "font_text.h"
#include "output_file.h"
#include "pictures.h"
#include "png_file.h"
#include "tga_file.h"

namespace {

// One entry per picture: where it goes, whether its alpha is stored, and the painter that makes
// it.
struct Picture {
    const char* path;  // below the data directory
    bool alpha;
    // Called inside the writing loop, once per picture, so a single image is held at a time. The
    // logo's entry captures the local font by reference, so the table must not outlive it.
    std::function<corvale::Image()> make;
};

bool EndsWith(const std::string& text, const std::string& end) {
    // The size test comes first because the subtraction below would wrap for a text shorter than
    // the ending. The match is case-sensitive.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace corvale;
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_pictures DATA_DIR LOGO_FONT\n");
        return 2;
    }
    const std::string data = argv[1];
    FontData font;
    std::string error;
    // Loading the font first means a bad font file stops the run before any picture is written.
    if (!LoadFontFile(argv[2], font, error)) {
        std::fprintf(stderr, "make_pictures: %s\n", error.c_str());
        return 1;
    }
    const std::vector<Picture> pictures = {
        {"FirePart.tga", true, FireParticle},
        {"pics/nebula.png", false, Nebula},
        {"pics/marble.tga", false, Marble},
        {"pics/envmap.png", false, EnvironmentMap},
        {"pics/grid.png", false, NeonGrid},
        {"pics/sunset.tga", false, Sunset},
        {"pics/floor.tga", false, FloorTiles},
        {"pics/vignette.png", true, Vignette},
        {"pics/flare.png", true, Flare},
        {"pics/logo.png", true, [&font] { return Logo(font); }},
    };
    for (const Picture& picture : pictures) {
        const Image image = picture.make();
        const std::vector<uint8_t> bytes = EndsWith(picture.path, ".tga")
                                               ? EncodeTgaFile(image, picture.alpha)
                                               : EncodePngFile(image, picture.alpha);
        // An empty encoding counts as failure. The run stops there and leaves the pictures already
        // written in place.
        if (bytes.empty() || !WriteOutputFile(data + "/" + picture.path, bytes)) return 1;
    }
    return 0;
}
