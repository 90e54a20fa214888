// Command-line handling of the scene converter.
#include "sceneconv_command.h"

#include <cstdio>
#include <cstdlib>

#include "common/tool_command_line.h"
#include "scene_converter.h"

namespace corvale::sceneconv {

namespace {

// Succeeds only when strtod consumes the whole text: for "30fps" it stops at the "f", so the text
// is refused. Empty text needs its own test, because there the end pointer already rests on the
// terminator. `value` is written even on failure, so callers must check the result.
bool ParseNumber(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0';
}

// strtoul accepts a minus sign and negates in unsigned arithmetic, turning "-1" into the largest
// value, hence the test of the first character. Base 0 lets the prefix choose: "0x10" gives 16,
// "010" gives 8 and "10" gives 10.
bool ParseWord(const std::string& text, int base, unsigned long& value) {
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, base);
    return !text.empty() && *end == '\0' && text[0] != '-';
}

int Refuse(const std::string& why) {
    return RefuseToolArguments("sceneconv", why, SceneConvUsage());
}

// A failed conversion prints the error alone and returns 1; warnings gathered in the report are
// shown only after success. Warnings go to stderr, while picture names and the summary go to
// stdout.
int Convert(const std::string& input, const std::string& output, const ConvertOptions& options) {
    ConvertReport report;
    std::string error;
    if (!ConvertFile(input, output, options, report, error)) {
        std::fprintf(stderr, "sceneconv: %s: %s\n", input.c_str(), error.c_str());
        return 1;
    }
    for (const std::string& warning : report.warnings)
        std::fprintf(stderr, "sceneconv: warning: %s\n", warning.c_str());
    for (const std::string& file : report.writtenFiles)
        std::printf("wrote picture %s\n", file.c_str());
    // Stays empty without a turntable, so the final %s of the summary adds nothing.
    char turn[64] = "";
    if (report.turnSeconds > 0)
        std::snprintf(turn, sizeof turn, " (one turn in %g s)", report.turnSeconds);
    std::printf(
        "wrote %s: %d meshes, %d instances, %d materials, %d textures, %s, %d lights%s, "
        "%d frames at %g per second%s\n",
        output.c_str(), report.meshes, report.instances, report.materials, report.textures,
        report.madeCamera ? "a camera framing the model"
        : report.camera   ? "a camera"
                          : "no camera",
        report.lights, report.madeLight ? " (a white point light added)" : "", report.frames,
        report.frameRate, turn);
    return 0;
}

}  // namespace

// Serves both the help answer and refusals. The defaults quoted here repeat those in
// ConvertOptions, so change both together.
const char* SceneConvUsage() {
    return "usage: sceneconv [options] INPUT OUTPUT\n"
           "Converts glTF 2.0, OBJ, FBX, COLLADA, 3DS and other files assimp reads\n"
           "into a scene file. Embedded pictures are written beside OUTPUT.\n"
           "  --fps N                 frames per second the animation is sampled at\n"
           "                          (default: the file's, else 30)\n"
           "  --animation N           which of the file's animations (default 0)\n"
           "  --texture-prefix PATH   put before every texture name\n"
           "  --ambient 0xAARRGGBB    the scene's ambient colour (default 0xFF404040)\n"
           "  --no-camera             a file without a camera gets none (by default one\n"
           "                          that frames the model)\n"
           "  --no-light              a file without a point light gets none (by default\n"
           "                          a white one beside the camera)\n"
           "  --turntable SECONDS     leave the file's animation out and turn the model\n"
           "                          once every SECONDS around its vertical axis, looping\n"
           "  --elevation DEGREES     the camera made for a file without one looks down\n"
           "                          from this angle above the model (90: from above;\n"
           "                          default 0)\n"
           "  -h, --help              this text\n"
           "  --version               the program's version\n";
}

// Arguments are handled from left to right and the first bad one ends the run, before any
// conversion starts. A repeated option overwrites its earlier value.
int RunSceneConv(const std::vector<std::string>& arguments) {
    ConvertOptions options;
    std::vector<std::string> paths;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        ToolQuery query;
        if (ReadToolQuery(arg, query)) return AnswerToolQuery("sceneconv", query, SceneConvUsage());
        if (arg == "--no-camera" || arg == "--no-light") {
            (arg == "--no-camera" ? options.defaultCamera : options.defaultLight) = false;
            continue;
        }
        // A lone "-" and an empty argument count as paths. A file name starting with "-" must be
        // written as "./-name" to get here.
        if (arg.size() < 2 || arg[0] != '-') {
            paths.push_back(arg);
            continue;
        }
        const bool valued = arg == "--fps" || arg == "--animation" || arg == "--texture-prefix" ||
                            arg == "--ambient" || arg == "--turntable" || arg == "--elevation";
        // Checked before looking for a value, so an unknown option in last place is reported as
        // unknown, not as lacking a value.
        if (!valued) return Refuse("unknown option " + arg);
        if (i + 1 >= arguments.size()) return Refuse("option " + arg + " needs a value");
        // Advancing `i` keeps the loop from reading the value as an argument of its own: after
        // --texture-prefix, even "--help" is taken as the prefix.
        const std::string& value = arguments[++i];
        unsigned long word = 0;
        bool ok = true;
        if (arg == "--fps") {
            // Zero is refused here because in ConvertOptions it means that no rate was chosen.
            ok = ParseNumber(value, options.frameRate) && options.frameRate > 0;
        } else if (arg == "--animation") {
            ok = ParseWord(value, 10, word);
            options.animation = static_cast<unsigned>(word);
        } else if (arg == "--texture-prefix") {
            options.texturePrefix = value;
        } else if (arg == "--turntable") {
            // An hour at most: beyond that no one sees it turn.
            ok = ParseNumber(value, options.turntableSeconds) && options.turntableSeconds > 0 &&
                 options.turntableSeconds <= 3600;
        } else if (arg == "--elevation") {
            double degrees = 0;
            ok = ParseNumber(value, degrees) && degrees >= -90 && degrees <= 90;
            options.elevationDegrees = static_cast<float>(degrees);
        } else {
            // Only --ambient is left at this point. An option added to `valued` without its own
            // branch would be parsed as a colour. The limit matters where unsigned long has 64
            // bits: 0x1FF404040 is refused instead of losing its top digit in the cast.
            ok = ParseWord(value, 0, word) && word <= 0xFFFFFFFFul;
            options.ambientColor = static_cast<uint32_t>(word);
        }
        if (!ok) return Refuse("bad value '" + value + "' for " + arg);
    }
    if (paths.size() != 2) return Refuse("expected an input file and an output file");
    return Convert(paths[0], paths[1], options);
}

}  // namespace corvale::sceneconv
