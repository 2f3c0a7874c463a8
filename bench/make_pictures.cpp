// Writes the benchmark pictures as files, for the whole-process comparison:
//     vorlix_pictures FOLDER [SIDE [flat]]
// makes FOLDER/photo.bmp, FOLDER/plasma.bmp, FOLDER/flat.bmp (24 bits) and FOLDER/flat-8bit.bmp,
// SIDE x SIDE pixels (4096 unless given), the same pixels as in vorlix_bench; with
// "flat", only FOLDER/flat.bmp (for the largest pictures).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pictures.h"

namespace {

bool Write(const std::string& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return (std::fclose(file) == 0) && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4 || (argc == 4 && std::string(argv[3]) != "flat")) {
        std::fprintf(stderr, "usage: %s FOLDER [SIDE [flat]]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const long side = argc >= 3 ? std::strtol(argv[2], nullptr, 10) : 4096;
    if (side < 1 || side > 65535) {
        std::fprintf(stderr, "SIDE must be 1..65535\n");
        return 2;
    }
    const auto n = static_cast<uint16_t>(side);
    if (argc == 4) {
        const bool ok = Write(folder + "/flat.bmp", MakeFlatBmp(n, n, 24));
        if (!ok) std::fprintf(stderr, "cannot write the picture into %s\n", folder.c_str());
        return ok ? 0 : 1;
    }
    const bool ok = Write(folder + "/photo.bmp", MakePhotoBmp(n, n)) && Write(folder + "/plasma.bmp", MakePlasmaBmp(n, n)) &&
                    Write(folder + "/flat.bmp", MakeFlatBmp(n, n, 24)) &&
                    Write(folder + "/flat-8bit.bmp", MakeFlatBmp(n, n, 8));
    if (!ok) std::fprintf(stderr, "cannot write the pictures into %s\n", folder.c_str());
    return ok ? 0 : 1;
}
