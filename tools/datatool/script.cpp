// datatool script: assemble, list and run script images.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/script/script_asm.h"
#include "engine/script/script_vm.h"
#include "platform/fs.h"
#include "tools/datatool/datatool.h"
#include "tools/datatool/translation.h"

namespace {

bool read_all(const std::string& path, std::string& out)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    // Reading to the end sets eofbit, so only badbit counts as an error; an empty file succeeds
    // with an empty text.
    return !f.bad();
}

// Everything from the command line and the translation is settled first; script_assemble then gets
// callbacks for included files, translated literals and stored bytes. OUT is opened only after it
// succeeds, so a script with errors leaves an existing image as it was.
int cmd_asm(int argc, char** argv)
{
    if (!datatool::take_codepage_option(argc, argv)) return 1;
    std::vector<const char*> files;
    const char* translation_file = nullptr;
    bool complete = false;
    std::map<std::string, int64_t> constants;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--translate") && i + 1 < argc) {
            translation_file = argv[++i];
        } else if (!std::strcmp(argv[i], "--complete")) {
            complete = true;
        } else if (!std::strcmp(argv[i], "--define") && i + 1 < argc) {
            const std::string d = argv[++i];
            const size_t eq = d.find('=');
            char* end = nullptr;
            // Base 0 reads 0x10 as 16 and 010 as 8.
            const long long v = eq == std::string::npos ? 0 : std::strtoll(d.c_str() + eq + 1, &end, 0);
            // Refuses "A" (no equals sign), "=5" (no name), "A=" (no digits, end still at the
            // value) and "A=5x" (text left over).
            if (eq == std::string::npos || eq == 0 || !end || *end || end == d.c_str() + eq + 1) {
                std::fprintf(stderr, "datatool script asm: --define takes NAME=NUMBER, not %s\n", d.c_str());
                return 1;
            }
            // A name defined twice keeps the last number.
            constants[d.substr(0, eq)] = v;
        } else {
            // An unknown option lands here as well; beside SOURCE and OUT it makes three names,
            // which the count below refuses.
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2) {
        std::fprintf(stderr,
                     "usage: datatool script asm SOURCE OUT [--codepage N] [--translate FILE [--complete]] [--define NAME=N]...\n");
        return 1;
    }
    const char* source = files[0];
    const char* target = files[1];
    std::string src, error;
    if (!read_all(source, src)) {
        std::fprintf(stderr, "datatool script asm: cannot read %s\n", source);
        return 1;
    }
    datatool::Translation translation;
    if (translation_file && !datatool::translation_load(translation_file, translation, error)) {
        std::fprintf(stderr, "datatool script asm: %s\n", error.c_str());
        return 1;
    }
    std::vector<uint8_t> image;
    // Included files are looked up beside the source.
    const std::filesystem::path folder = std::filesystem::path(source).parent_path();
    // An absolute name returns false just like a file that cannot be read.
    const ScriptIncludeReader include = [&](const std::string& name, std::string& text) {
        return !std::filesystem::path(name).is_absolute() && read_all((folder / name).string(), text);
    };
    // Stays an empty function without --translate. With it, a literal for which translation_apply
    // returns false is still accepted unless --complete is set; then the callback fails with the
    // reason from translation_missing.
    ScriptTextTranslator translate;
    if (translation_file)
        translate = [&](std::string& written, std::string& why) {
            if (datatool::translation_apply(translation, false, written) || !complete) return true;
            why = datatool::translation_missing(translation, written);
            return false;
        };
    // Literals are written in UTF-8 and stored in the code page.
    const ScriptTextEncoder encode = [](const std::string& written, std::string& stored) {
        return datatool::encode_text(written, stored);
    };
    if (!script_assemble(src, image, error, include, translate, encode, constants)) {
        std::fprintf(stderr, "datatool script asm: %s: %s\n", source, error.c_str());
        return 1;
    }
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    if (!out) {
        std::fprintf(stderr, "datatool script asm: cannot write %s\n", target);
        return 1;
    }
    return 0;
}

int cmd_dis(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: datatool script dis IMAGE\n");
        return 1;
    }
    std::string bytes, listing, error;
    if (!read_all(argv[2], bytes)) {
        std::fprintf(stderr, "datatool script dis: cannot read %s\n", argv[2]);
        return 1;
    }
    if (!script_disassemble(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), listing, error)) {
        std::fprintf(stderr, "datatool script dis: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    // Printed only after the whole image is listed, so a failure leaves stdout empty.
    std::fputs(listing.c_str(), stdout);
    return 0;
}

// The 32 registers are printed in two groups: 0-15 after r= and 16-31 after ar=. The format string
// is chosen so that the first of each group has no comma.
void print_thread(int slot, const SCRIPT_THREAD& t)
{
    std::printf("thread %d id=%d pc=%d prio=%d flags=%d r=", slot, t.st.id, t.st.pc, t.st.priority, t.st.flags);
    for (int i = 0; i < 16; ++i) std::printf(i ? ",%d" : "%d", t.st.regs[i]);
    std::printf(" ar=");
    for (int i = 16; i < 32; ++i) std::printf(i > 16 ? ",%d" : "%d", t.st.regs[i]);
    std::printf("\n");
}

// Runs one image in thread 0 frame by frame until the machine returns 0 or 1 or the step limit is
// reached, then prints the threads that hold a buffer and a summary line.
int cmd_run(int argc, char** argv)
{
    const char* usage = "usage: datatool script run IMAGE [--steps N] [--delta D] [--skip]\n";
    std::string image;
    long steps = 1000;
    float delta = 1.0f;
    int skip = 0;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        char* end = nullptr;
        if (a == "--steps" && i + 1 < argc) {
            steps = std::strtol(argv[++i], &end, 10);
            // An empty value becomes 0 and fails the lower bound; "10x" fails because end stops at
            // the x.
            if (*end || steps < 1) {
                std::fputs(usage, stderr);
                return 1;
            }
        } else if (a == "--delta" && i + 1 < argc) {
            delta = std::strtof(argv[++i], &end);
            if (*end) {
                std::fputs(usage, stderr);
                return 1;
            }
        } else if (a == "--skip") {
            skip = 1;
        } else if (image.empty() && a.rfind("--", 0) != 0) {
            // The first word without leading dashes is the image; a second one falls to the usage.
            image = a;
        } else {
            std::fputs(usage, stderr);
            return 1;
        }
    }
    if (image.empty()) {
        std::fputs(usage, stderr);
        return 1;
    }
    std::error_code ec;
    // Made absolute first: a bare file name has no parent folder, and the slash added below would
    // then name the root.
    std::filesystem::path full = std::filesystem::absolute(image, ec);
    std::u16string folder, path;
    if (ec || !fs_engine_path(full.parent_path().string() + "/", &folder) || !fs_engine_path(full.string(), &path)) {
        std::fprintf(stderr, "datatool script run: cannot load %s\n", image.c_str());
        return 1;
    }
    // unique_ptr frees only the memory. vm_construct and vm_destruct are called by hand, so each
    // way out after the construction must call vm_destruct.
    std::unique_ptr<CSCRIPT_VM> vm(new CSCRIPT_VM);
    vm_construct(vm.get(), folder.c_str());
    SCRIPT_THREAD* t0 = &vm->threads[0];
    // The image is loaded as a loose file into thread 0: priority 2, focus.
    if (vm_load_image(vm.get(), t0, path.c_str(), -1)) {
        std::fprintf(stderr, "datatool script run: cannot load %s\n", image.c_str());
        vm_destruct(vm.get());
        return 1;
    }
    vm_set_thread_name(vm.get(), 0, full.filename().string().c_str(), -1);
    t0->st.priority = 2;
    vm_set_focus_thread(vm.get(), 0);

    long done = 0;
    // Replaced by the first frame, since steps is at least 1.
    int last = 2;
    while (done < steps) {
        last = vm_run_frame(vm.get(), delta, skip, 0, nullptr);
        ++done;
        // Results 0 and 1 end the run early; others go on to the next frame, so the step limit
        // stops a script that never finishes.
        if (last == 0 || last == 1) break;
    }
    for (int i = 0; i < VM_THREAD_COUNT; ++i)
        if (vm->threads[i].buffer) print_thread(i, vm->threads[i]);
    std::printf("steps=%ld result=%d\n", done, last);
    vm_destruct(vm.get());
    // The exit code is 0 however the run ended; the outcome is in result= above.
    return 0;
}

int cmd_script(int argc, char** argv)
{
    if (argc >= 2 && !std::strcmp(argv[1], "asm")) return cmd_asm(argc, argv);
    if (argc >= 2 && !std::strcmp(argv[1], "dis")) return cmd_dis(argc, argv);
    if (argc >= 2 && !std::strcmp(argv[1], "run")) return cmd_run(argc, argv);
    std::fprintf(stderr, "usage: datatool script asm|dis|run ...\n");
    return 1;
}

}  // namespace

DATATOOL_COMMAND("script",
                 "  script asm SOURCE OUT [--codepage N] [--translate FILE [--complete]] [--define NAME=N]...\n"
                 "                               assemble a script (syntax: tools/datatool/script-syntax.md); --define\n"
                 "                               names a number as an .equ line at the top would\n"
                 "  script dis IMAGE             list a script image in the assembler's syntax\n"
                 "  script run IMAGE [--steps N] [--delta D] [--skip]\n"
                 "                               run an image in a machine with the core instructions only",
                 cmd_script);
