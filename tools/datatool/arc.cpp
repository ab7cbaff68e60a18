// datatool arc: makes pack archives and reads them back through the engine's own archive functions.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/base/archive.h"
#include "engine/base/block.h"
#include "platform/fs.h"
#include "tools/datatool/datatool.h"
#include "tools/datatool/lzss_pack.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kDeflateMethod = 8;  // the index method of deflate entries: the level they were made with

int fail(const std::string& message)
{
    std::fprintf(stderr, "datatool arc: %s\n", message.c_str());
    return 1;
}

bool read_whole(const std::string& path, Bytes* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Writes a new file in place of any file of that name. The old file is removed first rather than cut
// to nothing and rewritten: the file system then has no old blocks to give back, and no guard of a
// rewritten file forces the new bytes to disk at close.
bool write_whole(const std::string& path, const Bytes& data)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) std::remove(path.c_str());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    if (std::fclose(f) != 0 || !written) {
        std::remove(path.c_str());
        return false;
    }
    return true;
}

void append32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

Bytes block_of(int32_t kind, uint32_t expanded, const Bytes& data)
{
    Bytes b = {'Z', 'E', 'M', 0};
    append32(b, uint32_t(kind));
    append32(b, expanded);
    append32(b, 0);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// The entry's stored bytes and index method for one input file.
bool pack_entry(const std::string& method, const Bytes& src, Bytes* out, int32_t* index_method)
{
    if (method == "raw") {
        *out = src;
        *index_method = ARC_METHOD_RAW;
    } else if (method == "stored") {
        *out = block_of(BLOCK_KIND_STORED, uint32_t(src.size()), src);
        *index_method = 0;
    } else if (method == "lzss") {
        *out = block_of(BLOCK_KIND_LZSS, uint32_t(src.size()), datatool::lzss_pack(src.data(), src.size()));
        *index_method = ARC_METHOD_LZSS;
    } else {
        BLOCK_CODEC codec;
        blk_stream_init(&codec);
        out->resize(blk_compress_bound(src.size()));
        int n = blk_compress(&codec, out->data(), out->size(), src.data(), src.size(), kDeflateMethod);
        if (n < 0) return false;
        out->resize(size_t(n));
        *index_method = kDeflateMethod;
    }
    return true;
}

// Writes the entries (already packed) as an archive: header, data, then the index.
int write_archive(const std::string& out_path, const std::vector<Bytes>& entries, const std::vector<int32_t>& methods)
{
    Bytes archive(32, 0);
    std::memcpy(archive.data(), "ZEM", 4);
    std::vector<ARCHIVE_ENTRY> index;
    for (size_t k = 0; k < entries.size(); ++k) {
        if (archive.size() + entries[k].size() > 0xFFFFFFFFu) return fail("archive would exceed 4 GB");
        index.push_back({uint32_t(archive.size()), uint32_t(entries[k].size()), methods[k], 0});
        archive.insert(archive.end(), entries[k].begin(), entries[k].end());
    }
    if (archive.size() + index.size() * sizeof(ARCHIVE_ENTRY) > 0xFFFFFFFFu) return fail("archive would exceed 4 GB");
    const uint32_t index_offset = uint32_t(archive.size());
    for (const ARCHIVE_ENTRY& e : index) {
        append32(archive, e.offset);
        append32(archive, e.size);
        append32(archive, uint32_t(e.method));
        append32(archive, 0);
    }
    std::memcpy(&archive[8], &index_offset, 4);
    const int32_t count = int32_t(index.size());
    std::memcpy(&archive[12], &count, 4);
    if (!write_whole(out_path, archive)) return fail("cannot write " + out_path);
    return 0;
}

bool valid_method(const std::string& m) { return m == "raw" || m == "stored" || m == "deflate" || m == "lzss"; }

// Reads one input file and packs it; prints the reason (prefixed by `where`) when it cannot.
bool pack_file(const std::string& where, const std::string& path, const std::string& method, Bytes* entry,
               int32_t* index_method)
{
    Bytes src;
    std::string why;
    if (!read_whole(path, &src)) why = "cannot read " + path;
    else if (src.size() > 0xFFFFFFF0u) why = path + " is too large";
    else if (!pack_entry(method, src, entry, index_method)) why = "cannot compress " + path;
    if (why.empty()) return true;
    fail(where + why);
    return false;
}

int arc_create(int argc, char** argv)
{
    // argv: create OUT [--method M] FILE...
    if (argc < 2) return fail("usage: datatool arc create OUT [--method raw|stored|deflate|lzss] FILE...");
    const std::string out_path = argv[1];
    std::string method = "deflate";
    std::vector<Bytes> entries;
    std::vector<int32_t> methods;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--method")) {
            if (i + 1 >= argc) return fail("--method needs a value");
            method = argv[++i];
            if (!valid_method(method)) return fail("unknown method '" + method + "'");
            continue;
        }
        entries.emplace_back();
        methods.push_back(0);
        if (!pack_file("", argv[i], method, &entries.back(), &methods.back())) return 1;
    }
    return write_archive(out_path, entries, methods);
}

// arc build OUT [--method M] [--count N] [--from DIR]... MANIFEST...
// A manifest line is "ENTRY SOURCE": the archive entry number and the file that fills it, looked up in the
// --from folders in order (else as written). Entries that no line names are empty; --count makes at least
// N entries. An entry named twice, a bad line or a missing file fails with the manifest's name and line.
int arc_build(int argc, char** argv)
{
    if (argc < 3) return fail("usage: datatool arc build OUT [--method M] [--count N] [--from DIR]... MANIFEST...");
    const std::string out_path = argv[1];
    std::string method = "deflate";
    long count = 0;
    std::vector<std::string> from, manifests;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--method" || a == "--count" || a == "--from") && i + 1 < argc) {
            const std::string v = argv[++i];
            if (a == "--method") method = v;
            else if (a == "--from") from.push_back(v);
            else count = std::strtol(v.c_str(), nullptr, 10);
        } else if (a.rfind("--", 0) == 0) {
            return fail("unknown or incomplete option " + a);
        } else {
            manifests.push_back(a);
        }
    }
    if (!valid_method(method)) return fail("unknown method '" + method + "'");
    if (count < 0 || count > 100000) return fail("bad --count");
    std::vector<Bytes> entries;
    entries.resize(size_t(count));
    std::vector<int32_t> methods(size_t(count), ARC_METHOD_RAW);
    std::vector<std::string> named_at;
    named_at.resize(size_t(count));
    for (const std::string& m : manifests) {
        std::ifstream in(m);
        if (!in) return fail("cannot read manifest " + m);
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            const std::string where = m + ":" + std::to_string(n) + ": ";
            const size_t hash = line.find('#');
            if (hash != std::string::npos) line.erase(hash);
            std::istringstream words(line);
            std::string number, source, extra;
            if (!(words >> number)) continue;
            char* end = nullptr;
            const long k = std::strtol(number.c_str(), &end, 10);
            if (*end || k < 0 || k >= 100000 || !(words >> source) || (words >> extra))
                return fail(where + "expected \"ENTRY SOURCE\"");
            if (size_t(k) >= entries.size()) {
                entries.resize(size_t(k) + 1);
                methods.resize(size_t(k) + 1, ARC_METHOD_RAW);
                named_at.resize(size_t(k) + 1);
            }
            if (!named_at[size_t(k)].empty())
                return fail(where + "entry " + number + " is already filled at " + named_at[size_t(k)]);
            named_at[size_t(k)] = m + ":" + std::to_string(n);
            std::string path = source;
            for (const std::string& dir : from) {
                const std::string candidate = dir + "/" + source;
                if (std::ifstream(candidate, std::ios::binary)) {
                    path = candidate;
                    break;
                }
            }
            if (!pack_file(where, path, method, &entries[size_t(k)], &methods[size_t(k)])) return 1;
        }
    }
    return write_archive(out_path, entries, methods);
}

bool open_archive(CARCHIVE* a, const std::string& native)
{
    std::u16string path;
    if (!fs_engine_path(native, &path)) return false;
    return arc_open(a, path.c_str()) == 0;
}

int arc_list(int argc, char** argv)
{
    if (argc != 2) return fail("usage: datatool arc list ARCHIVE");
    CARCHIVE a;
    arc_construct(&a);
    if (!open_archive(&a, argv[1])) return fail(std::string("cannot read archive ") + argv[1]);
    for (int k = 0; k < arc_entry_count(&a); ++k)
        std::printf("%d\t%u\t%u\t%d\n", k, arc_entry_offset(&a, k), arc_entry_size(&a, k), arc_entry_info(&a, k));
    return 0;
}

// The bytes of a loaded entry (a block expanded); false with the reason when the entry cannot be read.
bool entry_bytes(CARCHIVE* a, int entry, Bytes* data, std::string* why)
{
    const int method = arc_entry_info(a, entry);
    if (method == ARC_METHOD_RAW) {
        const uint8_t* p = arc_entry_data(a, entry);
        if (!p) return *why = "cannot read entry " + std::to_string(entry), false;
        data->assign(p, p + arc_entry_size(a, entry));
        return true;
    }
    if ((method >= 0 && method <= 9) || method == ARC_METHOD_LZSS) {
        const uint32_t n = arc_loaded_int8(a, entry);
        // No block expands by more than deflate's limit (about 1032:1); a larger claim is corrupt.
        if (uint64_t(n) > uint64_t(arc_entry_size(a, entry)) * 1032 + 64)
            return *why = "entry " + std::to_string(entry) + " claims an impossible size", false;
        data->resize(n);
        if (arc_extract(a, entry, data->data(), data->size(), method) != int(n))
            return *why = "entry " + std::to_string(entry) + " is corrupt", false;
        return true;
    }
    *why = "entry " + std::to_string(entry) + " has unknown method " + std::to_string(method);
    return false;
}

int arc_extract_one(CARCHIVE* a, const char* archive, const char* index, const char* out)
{
    char* end = nullptr;
    long k = std::strtol(index, &end, 10);
    if (!*index || *end || k < 0 || k >= arc_entry_count(a))
        return fail(std::string("no entry ") + index + " in " + archive);
    const int entry = int(k);
    if (arc_load_range(a, entry, entry + 1, 0) != 0) return fail("cannot read entry " + std::to_string(entry));
    Bytes data;
    std::string why;
    if (!entry_bytes(a, entry, &data, &why)) return fail(why);
    arc_free_range(a);
    if (!write_whole(out, data)) return fail(std::string("cannot write ") + out);
    return 0;
}

// Every entry into DIR, each file named by its index. Entries are read in runs of consecutive entries
// (one read each); a run that cannot be read is read again entry by entry, so one damaged entry costs
// only itself. Exits 1 when any entry could not be written.
int arc_extract_all(CARCHIVE* a, const std::string& dir)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail("cannot create " + dir);
    constexpr int kRunEntries = 256;
    constexpr uint64_t kRunBytes = 16u << 20;
    const int count = arc_entry_count(a);
    int failed = 0;
    Bytes data;
    for (int first = 0; first < count;) {
        int end = first + 1;
        uint64_t bytes = arc_entry_size(a, first);
        while (end < count && end - first < kRunEntries && bytes + arc_entry_size(a, end) <= kRunBytes)
            bytes += arc_entry_size(a, end++);
        const bool run = arc_load_range(a, first, end, 0) == 0;
        for (int k = first; k < end; ++k) {
            std::string why;
            if (!run && arc_load_range(a, k, k + 1, 0) != 0) {
                why = "cannot read entry " + std::to_string(k);
            } else if (entry_bytes(a, k, &data, &why)) {
                const std::string out = dir + "/" + std::to_string(k);
                if (write_whole(out, data)) continue;
                why = "cannot write " + out;
            }
            fail(why);
            ++failed;
        }
        first = end;
    }
    arc_free_range(a);
    return failed ? 1 : 0;
}

int arc_extract_cmd(int argc, char** argv)
{
    const bool all = argc == 4 && !std::strcmp(argv[2], "--all");
    if (argc != 4) return fail("usage: datatool arc extract ARCHIVE INDEX OUT | arc extract ARCHIVE --all DIR");
    CARCHIVE a;
    arc_construct(&a);
    if (!open_archive(&a, argv[1])) return fail(std::string("cannot read archive ") + argv[1]);
    int result = all ? arc_extract_all(&a, argv[3]) : arc_extract_one(&a, argv[1], argv[2], argv[3]);
    arc_close(&a);
    return result;
}

int arc_main(int argc, char** argv)
{
    if (argc >= 2 && !std::strcmp(argv[1], "create")) return arc_create(argc - 1, argv + 1);
    if (argc >= 2 && !std::strcmp(argv[1], "build")) return arc_build(argc - 1, argv + 1);
    if (argc >= 2 && !std::strcmp(argv[1], "list")) return arc_list(argc - 1, argv + 1);
    if (argc >= 2 && !std::strcmp(argv[1], "extract")) return arc_extract_cmd(argc - 1, argv + 1);
    return fail("usage: datatool arc create|build|list|extract ... (see datatool --help)");
}

}  // namespace

DATATOOL_COMMAND("arc",
                 "  arc create OUT [--method raw|stored|deflate|lzss] FILE...   pack the files in order (default deflate)\n"
                 "  arc build OUT [--method M] [--count N] [--from DIR]... MANIFEST...\n"
                 "                                    entries from manifests of \"ENTRY SOURCE\" lines; gaps are empty\n"
                 "  arc list ARCHIVE                  one line per entry: index, data offset, stored size, method\n"
                 "  arc extract ARCHIVE INDEX OUT     write the entry's bytes (a block expanded) to OUT\n"
                 "  arc extract ARCHIVE --all DIR     write every entry into DIR, each named by its index",
                 arc_main);
