// Script image loader: copies a compiled script (loose file or archive entry) into a thread record.
#include "engine/script/script_vm.h"

#include "engine/base/archive.h"
#include "engine/base/file.h"

#include <cstdlib>
#include <cstring>

// Allocates the body block of a thread: body + 64 bytes, code base on the first 64-aligned address, the
// spare bytes behind the body zeroed so that the last string is always terminated.
static bool alloc_body(SCRIPT_THREAD* t, size_t body)
{
    uint8_t* buf = static_cast<uint8_t*>(std::malloc(body + 64));
    if (!buf) return false;
    uintptr_t base = (reinterpret_cast<uintptr_t>(buf) + 63) & ~uintptr_t(63);
    t->buffer = buf;
    t->code = reinterpret_cast<uint8_t*>(base);
    std::memset(t->code + body, 0, size_t(buf + body + 64 - (t->code + body)));
    return true;
}

int vm_image_from_bytes(SCRIPT_THREAD* t, const uint8_t* data, size_t length)
{
    if (!data || length < size_t(VM_IMAGE_HEADER_SIZE) || length - VM_IMAGE_HEADER_SIZE > 0x7FFFFFC0u) return 1;
    int32_t sizes[3];
    std::memcpy(sizes, data + 8, sizeof(sizes));
    int64_t body = int64_t(length) - VM_IMAGE_HEADER_SIZE;
    if (sizes[0] < 0 || sizes[1] < 0 || sizes[2] < 0) return 1;
    if (int64_t(sizes[0]) + sizes[1] + sizes[2] > body) return 1;
    if (!alloc_body(t, size_t(body))) return 1;
    std::memcpy(t->code, data + VM_IMAGE_HEADER_SIZE, size_t(body));
    t->body_size = int32_t(body);
    t->code_size = sizes[0];
    t->string_table_pos = sizes[0] + sizes[1];
    t->string_count = int32_t(uint32_t(sizes[2]) / 4);
    return 0;
}

int vm_image_copy(SCRIPT_THREAD* dst, const SCRIPT_THREAD* src)
{
    if (!src->buffer || !alloc_body(dst, size_t(src->body_size))) return 1;
    std::memcpy(dst->code, src->code, size_t(src->body_size));
    dst->body_size = src->body_size;
    dst->code_size = src->code_size;
    dst->string_table_pos = src->string_table_pos;
    dst->string_count = src->string_count;
    return 0;
}

// Loose image file: the whole file is read and checked like any other image.
static int load_loose(SCRIPT_THREAD* t, const char16_t* path)
{
    CFILE f;
    file_construct(&f, path, 1);
    if (file_open(&f, GENERIC_READ)) return 1;
    uint32_t length = file_size(&f);
    int result = 1;
    if (length >= uint32_t(VM_IMAGE_HEADER_SIZE) && length <= 0x7FFFFFC0u) {
        uint8_t* data = static_cast<uint8_t*>(std::malloc(length));
        uint32_t got = 0;
        if (data && !file_read_at(&f, data, 0, length, &got, 1) && got == length)
            result = vm_image_from_bytes(t, data, length);
        std::free(data);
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
    uint32_t size = arc_loaded_int8(a, n);
    if (size == 0 || size > kMaxExpandedImage) return 1;
    uint8_t* buf = static_cast<uint8_t*>(std::malloc(size));
    if (!buf) return 1;
    int got = arc_extract(a, n, buf, size, method);
    int result = (got > 0 && uint32_t(got) == size) ? vm_image_from_bytes(t, buf, size) : 1;
    std::free(buf);
    return result;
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
