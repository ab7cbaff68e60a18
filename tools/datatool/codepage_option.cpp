// The code page that datatool stores texts in, chosen per run with "--codepage".
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/codepage.h"
#include "tools/datatool/datatool.h"

namespace datatool {

bool take_codepage_option(int& argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--codepage") != 0) continue;
        const int cp = i + 1 < argc ? std::atoi(argv[i + 1]) : 0;
        if (cp != 932 && cp != 1252) {
            std::fprintf(stderr, "datatool %s: --codepage takes 932 or 1252\n", argv[0]);
            return false;
        }
        platform::acp_set(cp);
        for (int k = i; k + 2 <= argc; ++k) argv[k] = argv[k + 2];
        argc -= 2;
        --i;
    }
    return true;
}

bool encode_text(const std::string& utf8, std::string& out)
{
    out = platform::utf8_to_acp(utf8.c_str());
    // A character without a place in the code page comes back as something else.
    return platform::acp_to_utf8(out.c_str()) == utf8;
}

}  // namespace datatool
