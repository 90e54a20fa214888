// Converts 3D files that assimp reads (glTF 2.0, OBJ, FBX, COLLADA, 3DS, ...)
// into scene files for the player.
//
// What is written: the textures the materials use (embedded pictures are
// written beside the output), materials (colours, opacity, shininess, diffuse
// and environment maps), one scene mesh per node with meshes, split into
// subsets per material and into several meshes beyond 65536 vertices, one
// instance per scene mesh, the first camera, the point lights (spot lights
// count as point lights), and the chosen animation sampled at the frame rate
// into POS_ROT_SCALE controllers.
//
// The player does not compose nodes with their parents, so every node's
// world pose is baked into its rest pose and keys. A node's scale that never
// changes is baked into its mesh's vertices; animated scale goes into keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct aiScene;

namespace corvale::sceneconv {

struct ConvertOptions {
    // Animation frames per second; 0 takes the file's (FBX), else 30.
    double frameRate = 0.0;
    // Which of the file's animations to sample.
    unsigned animation = 0;
    // Put before every texture name (the scene's names are paths below data\).
    std::string texturePrefix;
    // The scene's ambient colour (ARGB), which lit materials' ambient colours take.
    uint32_t ambientColor = 0xFF404040u;
    // Where embedded pictures go, and the start of their file names
    // (<directory>/<stem>_tex<N>.<ext>); empty: embedded pictures are dropped.
    std::string embeddedDirectory;
    std::string embeddedStem;
    // Ignore the camera's own position within its node (the camera sits at
    // the node's origin). Set for glTF input: assimp 5.2's glTF importer
    // repeats the node's translation there, which would count it twice.
    bool cameraAtNodeOrigin = false;
    // A file without a camera gets one that frames the model's bounds, and a
    // file without a point light gets one beside that camera, so a converted
    // model shows at once; these turn them off.
    bool defaultCamera = true;
    bool defaultLight = true;
    // The made camera looks down on the model from this many degrees above
    // its level (90: from straight above), at the same distance.
    float elevationDegrees = 0.0f;
    // Above 0: the file's animation is left out and the model turns once
    // around the vertical axis through its centre every this many seconds
    // (as near as whole frames at the frame rate allow), looping seamlessly.
    double turntableSeconds = 0.0;
    // Where the input's texture files are looked for (the input's directory);
    // empty: they are not looked for.
    std::string sourceDirectory;
};

struct ConvertReport {
    int meshes = 0;
    int instances = 0;
    int materials = 0;
    int textures = 0;
    int lights = 0;
    bool camera = false;
    bool madeCamera = false;  // the camera frames the bounds: the file had none
    bool madeLight = false;   // the point light was added: the file had none
    int frames = 0;           // samples per controller; 0 without animation
    double frameRate = 0.0;
    double turnSeconds = 0.0;  // a turntable's time for one turn; 0 without one
    std::vector<std::string> warnings;
    std::vector<std::string> writtenFiles;  // embedded pictures
};

// The scene text of an imported scene (assimp's own right-handed layout, as
// imported with triangulation). False, with a message in `error`, when the
// scene has nothing to convert.
bool ConvertScene(const aiScene& scene, const ConvertOptions& options, std::string& text,
                  ConvertReport& report, std::string& error);

// Imports `input` with assimp and writes the scene file `output`; embedded
// pictures go beside it unless the options say otherwise.
bool ConvertFile(const std::string& input, const std::string& output, ConvertOptions options,
                 ConvertReport& report, std::string& error);

// The frame rate a file states (FBX time modes), or 0.
double FileFrameRate(const aiScene& scene);

}  // namespace corvale::sceneconv
