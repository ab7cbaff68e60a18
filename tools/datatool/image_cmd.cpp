// datatool image: converts pictures with the engine's codecs and prints what the codec front end reads.
#include "engine/graphics/image.h"
#include "platform/fs.h"
#include "tools/datatool/datatool.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

bool engine_path(const std::string& native, std::u16string* out)
{
    if (!fs_engine_path(native, out)) {
        std::fprintf(stderr, "datatool image: path too long: %s\n", native.c_str());
        return false;
    }
    return true;
}

// Fills one of the fixed path arrays of a save parameter. At most 259 units are copied and a zero
// is put behind them, so dst needs room for 260; a path of 300 units keeps its first 259.
void set_path(char16_t* dst, const std::u16string& path)
{
    size_t n = path.size() < 259 ? path.size() : 259;
    std::memcpy(dst, path.data(), n * sizeof(char16_t));
    dst[n] = 0;
}

// The text after the last dot, in lower case, or an empty string when the file name has none. A
// dot before the last slash belongs to a folder: "out/Pic.JPG" gives "jpg", "v1.2/pic" gives an
// empty string.
std::string lower_ext(const std::string& path)
{
    size_t dot = path.rfind('.'), slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    // tolower is defined only for EOF and unsigned char values; without the cast a byte from 0x80
    // up could arrive negative.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The decoded picture. Every decoder writes every pixel, so the buffer is not cleared first.
using Pixels = std::unique_ptr<uint32_t[]>;

// Opens and decodes a picture; prints the reason and returns false when it cannot.
bool load(const std::string& native, CIMAGE* img, Pixels* px)
{
    std::u16string path;
    if (!engine_path(native, &path)) return false;
    img_init(img, 1);
    if (img_open(img, path.c_str(), nullptr, 0, 0)) {
        std::fprintf(stderr, "datatool image: %s: not a picture the engine can decode\n", native.c_str());
        return false;
    }
    // The pixel count is asked for only once img_open has succeeded. The nothrow form turns a
    // failed allocation into a null pointer, which the next test reports like a failed decode.
    px->reset(new (std::nothrow) uint32_t[size_t(img_pixel_count(img))]);
    if (!*px || img_decode(img, px->get())) {
        std::fprintf(stderr, "datatool image: %s: decoding failed\n", native.c_str());
        img_close(img);
        return false;
    }
    // On success the image stays open and the caller must close it; after a failed decode it is
    // already closed above.
    return true;
}

int save(const Pixels& px, int w, int h, CIMAGE_SAVE_PARAM* p, const std::string& out)
{
    if (img_save(px.get(), w, h, p)) {
        std::fprintf(stderr, "datatool image: %s: writing failed\n", out.c_str());
        return 1;
    }
    return 0;
}

// Settles the arguments and the format first, so that an unknown format ends the command before
// anything is decoded, then decodes IN once and writes from those pixels. BMP and JPEG take one
// save; JAB may need up to two temporary files before its own.
int convert(int argc, char** argv)
{
    std::string in, out, format, alpha, exif;
    int quality = 90;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--format" || a == "--quality" || a == "--alpha" || a == "--exif") && i + 1 < argc) {
            std::string v = argv[++i];
            if (a == "--format") format = v;
            else if (a == "--quality") quality = std::atoi(v.c_str());
            else if (a == "--alpha") alpha = v;
            else exif = v;
        } else if (in.empty()) {
            in = a;
        } else if (out.empty()) {
            out = a;
        } else {
            std::fprintf(stderr, "datatool image convert: unexpected argument %s\n", a.c_str());
            return 1;
        }
    }
    if (in.empty() || out.empty()) {
        std::fprintf(stderr, "datatool image convert: IN and OUT are needed\n");
        return 1;
    }
    if (format.empty()) {
        std::string ext = lower_ext(out);
        format = ext == "jpg" || ext == "jpeg" ? "jpeg" : ext == "jab" ? "jab" : "bmp";
    }
    if (format != "bmp" && format != "jpeg" && format != "jab") {
        std::fprintf(stderr, "datatool image convert: unknown format %s\n", format.c_str());
        return 1;
    }

    CIMAGE img;
    Pixels px;
    if (!load(in, &img, &px)) return 1;
    // The description and the format are copied out before the image is closed. The pixels belong
    // to px and outlast it.
    const CIMAGE_INFO info = img.info;
    const int in_format = img.format;
    img_close(&img);

    std::u16string out_path;
    if (!engine_path(out, &out_path)) return 1;
    CIMAGE_SAVE_PARAM p;
    img_save_param_init(&p, out_path.c_str(), info.has_alpha ? 32 : 24, nullptr);
    p.quality = quality;
    if (format == "bmp") return save(px, info.width, info.height, &p, out);
    if (format == "jpeg") {
        p.save_format = IMG_FORMAT_JPEG;
        p.pixel_format = 1;
        if (!exif.empty()) {
            std::u16string e;
            if (!engine_path(exif, &e)) return 1;
            set_path(p.exif_src, e);
        }
        return save(px, info.width, info.height, &p, out);
    }

    // JAB: the writer takes a JPEG file for the colour and a bitmap for the alpha. IN serves as the colour
    // source when it is a JPEG; otherwise, and for the alpha when --alpha is not given, temporary files
    // are written beside OUT.
    std::string color_file = in, alpha_file = alpha, tmp_color, tmp_alpha;
    // Stays 1 until the final save, so each break below reports a failure. The single-pass loop
    // gives them all one exit, where the temporary files are removed.
    int result = 1;
    do {
        if (in_format != IMG_FORMAT_JPEG) {
            // The name is set before the file is written, so a save that fails halfway still gets
            // its remains removed. For OUT "a.jab" it is "a.jab.color.jpg".
            tmp_color = out + ".color.jpg";
            std::u16string t;
            CIMAGE_SAVE_PARAM c;
            if (!engine_path(tmp_color, &t)) break;
            img_save_param_init(&c, t.c_str(), 32, nullptr);
            c.save_format = IMG_FORMAT_JPEG;
            c.pixel_format = 1;
            c.quality = quality;
            if (save(px, info.width, info.height, &c, tmp_color)) break;
            color_file = tmp_color;
        }
        if (alpha_file.empty()) {
            tmp_alpha = out + ".alpha.bmp";
            std::u16string t;
            CIMAGE_SAVE_PARAM a;
            if (!engine_path(tmp_alpha, &t)) break;
            // 32 bits here even when IN has no alpha, unlike the main parameter above, since this
            // bitmap exists for its alpha.
            img_save_param_init(&a, t.c_str(), 32, nullptr);
            if (save(px, info.width, info.height, &a, tmp_alpha)) break;
            alpha_file = tmp_alpha;
        }
        std::u16string cpath, apath;
        if (!engine_path(color_file, &cpath) || !engine_path(alpha_file, &apath)) break;
        p.save_format = IMG_FORMAT_JAB;
        set_path(p.jab_color_src, cpath);
        set_path(p.jab_alpha_src, apath);
        result = save(px, info.width, info.height, &p, out);
    } while (false);
    // Only the tmp names are removed: color_file may be IN and alpha_file the user's --alpha file.
    // A name left empty means that no temporary was wanted.
    if (!tmp_color.empty()) std::remove(tmp_color.c_str());
    if (!tmp_alpha.empty()) std::remove(tmp_alpha.c_str());
    return result;
}

// Goes through load, so the pixels are decoded too, and a picture that opens but does not decode
// prints no description.
int info(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "datatool image info: IN is needed\n");
        return 1;
    }
    CIMAGE img;
    Pixels px;
    if (!load(argv[2], &img, &px)) return 1;
    // A reference into img, so the image is closed only after the line is printed.
    const CIMAGE_INFO& i = img.info;
    std::printf("format=%d pixel_format=%d color_model=%d width=%d height=%d bits=%d channels=%d has_alpha=%d "
                "name=\"%s\" ext=\"%s\" color=\"%s\" coding=\"%s\" orientation=\"%s\" icons=%d\n",
                i.format, i.pixel_format, i.color_model, i.width, i.height, i.bits, i.channels, i.has_alpha,
                i.format_name, i.ext_filter, i.color_desc, i.coding, i.orientation, i.icon_count);
    img_close(&img);
    return 0;
}

int run(int argc, char** argv)
{
    if (argc >= 2 && !std::strcmp(argv[1], "convert")) return convert(argc, argv);
    if (argc >= 2 && !std::strcmp(argv[1], "info")) return info(argc, argv);
    std::fprintf(stderr, "usage: datatool image convert IN OUT [--format bmp|jpeg|jab] [--quality Q] [--alpha FILE] [--exif SRC]\n"
                         "       datatool image info IN\n");
    return 1;
}

}  // namespace

DATATOOL_COMMAND("image",
                 "  image convert IN OUT [--format bmp|jpeg|jab] [--quality Q] [--alpha FILE] [--exif SRC]\n"
                 "                    decode IN with the engine's codecs and write OUT\n"
                 "  image info IN     print the picture description on one line",
                 run);
