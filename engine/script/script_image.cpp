// Script image loader: copies a compiled script (loose file or archive entry) into a thread record.
#include "engine/script/script_vm.h"

#include "engine/base/archive.h"
#include "engine/base/file.h"

#include <cstdlib>
#include <cstring>

// Allocates a thread's image block for a body of `body` bytes: the code base on a 64-aligned address with
// room for the 48-byte header just before it (so an image can be read or expanded whole, in place), and
// zeroed bytes behind the body so that the last string is always terminated. Returns where the header goes.
static uint8_t* alloc_image(SCRIPT_THREAD* t, size_t body)
{
    constexpr size_t kTail = 16;
    const size_t size = VM_IMAGE_HEADER_SIZE + 63 + body + kTail;
    uint8_t* buf = static_cast<uint8_t*>(std::malloc(size));
    if (!buf) return nullptr;
    uintptr_t base = (reinterpret_cast<uintptr_t>(buf) + VM_IMAGE_HEADER_SIZE + 63) & ~uintptr_t(63);
    t->buffer = buf;
    t->code = reinterpret_cast<uint8_t*>(base);
    std::memset(t->code + body, 0, size_t(buf + size - (t->code + body)));
    return t->code - VM_IMAGE_HEADER_SIZE;
}

// Undoes a load that failed part-way: no block and no sizes.
static void free_image(SCRIPT_THREAD* t)
{
    std::free(t->buffer);
    t->buffer = nullptr;
    t->code = nullptr;
    t->body_size = t->code_size = t->string_table_pos = t->string_count = 0;
}

// Takes the three sizes of an image header (code, string data, string table) after checking them against
// the body length; false when they do not fit.
static bool take_sizes(SCRIPT_THREAD* t, const uint8_t* header, size_t length)
{
    if (length < size_t(VM_IMAGE_HEADER_SIZE) || length - VM_IMAGE_HEADER_SIZE > 0x7FFFFFC0u) return false;
    int32_t sizes[3];
    std::memcpy(sizes, header + 8, sizeof(sizes));
    const int64_t body = int64_t(length) - VM_IMAGE_HEADER_SIZE;
    if (sizes[0] < 0 || sizes[1] < 0 || sizes[2] < 0) return false;
    if (int64_t(sizes[0]) + sizes[1] + sizes[2] > body) return false;
    t->body_size = int32_t(body);
    t->code_size = sizes[0];
    t->string_table_pos = sizes[0] + sizes[1];
    t->string_count = int32_t(uint32_t(sizes[2]) / 4);
    return true;
}

int vm_image_from_bytes(SCRIPT_THREAD* t, const uint8_t* data, size_t length)
{
    if (!data || !take_sizes(t, data, length)) return 1;
    if (!alloc_image(t, size_t(t->body_size))) return free_image(t), 1;
    std::memcpy(t->code, data + VM_IMAGE_HEADER_SIZE, size_t(t->body_size));
    return 0;
}

int vm_image_copy(SCRIPT_THREAD* dst, const SCRIPT_THREAD* src)
{
    if (!src->buffer || !alloc_image(dst, size_t(src->body_size))) return 1;
    std::memcpy(dst->code, src->code, size_t(src->body_size));
    dst->body_size = src->body_size;
    dst->code_size = src->code_size;
    dst->string_table_pos = src->string_table_pos;
    dst->string_count = src->string_count;
    return 0;
}

// Loose image file: the header is checked first, then the body is read straight into the thread's block.
static int load_loose(SCRIPT_THREAD* t, const char16_t* path)
{
    CFILE f;
    file_construct(&f, path, 1);
    if (file_open(&f, GENERIC_READ)) return 1;
    const uint32_t length = file_size(&f);
    uint8_t header[VM_IMAGE_HEADER_SIZE];
    uint32_t got = 0;
    int result = 1;
    if (length >= uint32_t(VM_IMAGE_HEADER_SIZE) && !file_read_at(&f, header, 0, sizeof header, &got, 1) &&
        got == sizeof header && take_sizes(t, header, length)) {
        const uint32_t body = uint32_t(t->body_size);
        if (alloc_image(t, body) && !file_read_at(&f, t->code, VM_IMAGE_HEADER_SIZE, body, &got, 1) && got == body)
            result = 0;
        else
            free_image(t);
    }
    file_close(&f);
    return result;
}

// Largest expanded script entry accepted; the archive's own header gives the size.
constexpr uint32_t kMaxExpandedImage = 64u << 20;

// Entry n of an archive: raw bytes used in place, or a block expanded into a private buffer.
static int load_entry(CARCHIVE* a, SCRIPT_THREAD* t, int n)
{
    if (n < 0 || n >= arc_entry_count(a)) return 1;
    const uint8_t* data = arc_entry_data(a, n);
    if (!data) {
        // Not in this thread's loaded run: load the entry alone.
        if (arc_load_range(a, n, n + 1, 0)) return 1;
        data = arc_entry_data(a, n);
        if (!data) return 1;
    }
    int method = arc_entry_info(a, n);
    if (method == ARC_METHOD_RAW) return vm_image_from_bytes(t, data, arc_entry_size(a, n));
    // A block expands straight into the thread's block, header first.
    uint32_t size = arc_loaded_int8(a, n);
    if (size < uint32_t(VM_IMAGE_HEADER_SIZE) || size > kMaxExpandedImage) return 1;
    uint8_t* image = alloc_image(t, size - VM_IMAGE_HEADER_SIZE);
    if (!image) return 1;
    int got = arc_extract(a, n, image, size, method);
    if (got <= 0 || uint32_t(got) != size || !take_sizes(t, image, size)) {
        free_image(t);
        return 1;
    }
    return 0;
}

int vm_load_image(CSCRIPT_VM* vm, SCRIPT_THREAD* t, const char16_t* path, int script_index)
{
    if (script_index == -1) return path ? load_loose(t, path) : 1;
    if (script_index < 0) return 1;
    if (vm->archive) return load_entry(vm->archive, t, script_index);
    if (!path) return 1;
    CARCHIVE a;
    arc_construct(&a);
    int result = 1;
    if (!arc_open(&a, path)) {
        if (!arc_load_range(&a, script_index, script_index + 1, 0)) result = load_entry(&a, t, script_index);
        arc_free_range(&a);
    }
    arc_close(&a);
    return result;
}
