// make_pak: packs the demo's data files into one archive.
//   make_pak ARCHIVE BASE_DIR FILE...
// Each FILE is a path below BASE_DIR (for example data/pics/logo.png) and is
// stored under that same name, which is where the player looks for it.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output_file.h"
#include "zip_writer.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: make_pak ARCHIVE BASE_DIR FILE...\n");
        return 2;
    }
    const std::string base = argv[2];
    corvale::ZipWriter zip;
    for (int i = 3; i < argc; ++i) {
        const std::string name = argv[i];
        std::ifstream stream(base + "/" + name, std::ios::binary);
        if (!stream) {
            std::fprintf(stderr, "make_pak: cannot read %s/%s\n", base.c_str(), name.c_str());
            return 1;
        }
        const std::vector<uint8_t> content((std::istreambuf_iterator<char>(stream)), {});
        if (!zip.Add(name, content)) {
            std::fprintf(stderr, "make_pak: cannot add %s\n", name.c_str());
            return 1;
        }
    }
    return corvale::WriteOutputFile(argv[1], zip.Finish()) ? 0 : 1;
}
