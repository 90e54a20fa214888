// sceneconv: writes a scene file for the player from a 3D file assimp reads.
//
//   sceneconv [--fps N] [--animation N] [--texture-prefix PATH] [--ambient 0xAARRGGBB]
//             INPUT OUTPUT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scene_converter.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: sceneconv [--fps N] [--animation N] [--texture-prefix PATH]\n"
                 "                 [--ambient 0xAARRGGBB] INPUT OUTPUT\n"
                 "Converts glTF 2.0, OBJ, FBX, COLLADA, 3DS and other files assimp reads\n"
                 "into a scene file. Embedded pictures are written beside OUTPUT.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace corvale::sceneconv;
    ConvertOptions options;
    std::string input, output;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(arg, "--fps") == 0 && hasValue) {
            options.frameRate = std::atof(argv[++i]);
        } else if (std::strcmp(arg, "--animation") == 0 && hasValue) {
            options.animation = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (std::strcmp(arg, "--texture-prefix") == 0 && hasValue) {
            options.texturePrefix = argv[++i];
        } else if (std::strcmp(arg, "--ambient") == 0 && hasValue) {
            options.ambientColor = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return Usage();
        } else if (input.empty()) {
            input = arg;
        } else if (output.empty()) {
            output = arg;
        } else {
            return Usage();
        }
    }
    if (input.empty() || output.empty()) return Usage();

    ConvertReport report;
    std::string error;
    if (!ConvertFile(input, output, options, report, error)) {
        std::fprintf(stderr, "sceneconv: %s: %s\n", input.c_str(), error.c_str());
        return 1;
    }
    for (const std::string& warning : report.warnings) {
        std::fprintf(stderr, "sceneconv: warning: %s\n", warning.c_str());
    }
    for (const std::string& file : report.writtenFiles) {
        std::printf("wrote picture %s\n", file.c_str());
    }
    std::printf(
        "wrote %s: %d meshes, %d instances, %d materials, %d textures, %s, %d lights, "
        "%d frames at %g per second\n",
        output.c_str(), report.meshes, report.instances, report.materials, report.textures,
        report.camera ? "a camera" : "no camera", report.lights, report.frames, report.frameRate);
    return 0;
}
