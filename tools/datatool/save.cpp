// datatool save verify FILE: checks a "system.sav" or a game save with the game's own validation.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "tools/datatool/datatool.h"

namespace {

// The exit code is 0 for a valid save and 1 for anything else; run gives 2 for a wrong call.
int verify(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::printf("cannot read %s\n", path);
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < sizeof(SAVE_HEADER)) {
        std::printf("file is shorter than a save header\n");
        return 1;
    }
    // Copied out so that the header is read without relying on the alignment of the byte buffer.
    SAVE_HEADER h;
    std::memcpy(&h, bytes.data(), sizeof h);
    const char* why = nullptr;
    int r;
    // The kind picks the validator, and the size must cover its whole structure before it is
    // called. A system save cut short therefore ends in the last branch, which prints its kind and
    // size.
    if (h.kind == SAVE_KIND_SYSTEM && bytes.size() >= sizeof(CSAVEDATA_SYSTEM)) {
        r = syssave_validate_image(bytes.data(), bytes.size(), &why);
    } else if (h.kind == SAVE_KIND_GAME && bytes.size() >= sizeof(CSAVEDATA_GAME)) {
        r = savegame_validate_image(bytes.data(), bytes.size(), &why);
    } else {
        std::printf("not a system save or a game save (kind %d, %zu bytes)\n", int(h.kind), bytes.size());
        return 1;
    }
    // why starts as null and is left to the validator to set, so it is used only for a nonzero
    // result.
    std::printf("%s\n", r == 0 ? "ok" : why);
    return r == 0 ? 0 : 1;
}

int run(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "verify") != 0) {
        std::fprintf(stderr, "usage: datatool save verify FILE\n");
        return 2;
    }
    return verify(argv[2]);
}

}  // namespace

DATATOOL_COMMAND("save", "  save verify FILE        check a system.sav or game save; prints ok or the reason", run);
