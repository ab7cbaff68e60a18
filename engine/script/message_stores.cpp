// Message log, read-text table and byte store.
#include "engine/script/message_stores.h"
#include "engine/base/str.h"

#include <cstdlib>
#include <cstring>

// ---- message log ----

void backlog_set_enabled(BACKLOG_LOG* log, int32_t word) { log->enabled = word; }
int32_t backlog_enabled(const BACKLOG_LOG* log) { return log->enabled; }
int32_t backlog_entry_count(const BACKLOG_LOG* log) { return log->count; }

// The pointer refers to a slot, not to a fixed message: once the log is full, each addition shifts
// the entries down by one.
BACKLOG_ENTRY* backlog_entry(BACKLOG_LOG* log, int32_t i)
{
    if (i < 0 || i >= log->count || i >= BACKLOG_MAX) return nullptr;
    return &log->entries[i];
}

void backlog_clear(BACKLOG_LOG* log)
{
    std::memset(log->entries, 0, sizeof log->entries);
    log->count = 0;
}

// Brings an out-of-range count back into bounds first, then drops the oldest entry if the log is
// full, so that entries[count] is a free slot afterwards.
void backlog_make_room(BACKLOG_LOG* log)
{
    if (log->count < 0) log->count = 0;
    if (log->count > BACKLOG_MAX) log->count = BACKLOG_MAX;
    if (log->count < BACKLOG_MAX) return;
    std::memmove(&log->entries[0], &log->entries[1], sizeof(BACKLOG_ENTRY) * (BACKLOG_MAX - 1));
    log->count -= 1;
}

// The slot is not counted yet; the caller fills it and then raises count.
static BACKLOG_ENTRY* next_entry(BACKLOG_LOG* log)
{
    backlog_make_room(log);
    BACKLOG_ENTRY* e = &log->entries[log->count];
    std::memset(e, 0, sizeof *e);  // no stale fields from a dropped entry
    return e;
}

BACKLOG_ENTRY* backlog_add_text(BACKLOG_LOG* log, int kind, int16_t script, int32_t string, const uint8_t* voice_keys,
                                const uint8_t* colors, const MESSAGE_VARS* vars)
{
    BACKLOG_ENTRY* e = next_entry(log);
    e->kind = (uint8_t)kind;
    e->script = script;
    e->string = string;
    // The source must hold 12 bytes here and 8 for the colors. Missing voice keys become 0xFF, as
    // in picture entries.
    if (voice_keys) std::memcpy(e->voice_keys, voice_keys, sizeof e->voice_keys);
    else std::memset(e->voice_keys, 0xFF, sizeof e->voice_keys);
    if (colors) std::memcpy(e->colors, colors, sizeof e->colors);
    if (vars) e->vars = *vars;
    log->count += 1;
    return e;
}

BACKLOG_ENTRY* backlog_add_picture(BACKLOG_LOG* log, int32_t a, int16_t b, int16_t width, int16_t height)
{
    BACKLOG_ENTRY* e = next_entry(log);
    e->kind = 2;
    e->script = -1;
    e->string = -1;
    std::memset(e->voice_keys, 0xFF, sizeof e->voice_keys);
    // One byte holds the value and 255 stands for -1, so an a of 255 reads back as -1.
    e->colors[1] = (uint8_t)(a == -1 ? 255 : a);
    std::memcpy(&e->colors[2], &b, 2);
    std::memcpy(&e->colors[4], &width, 2);
    std::memcpy(&e->colors[6], &height, 2);
    log->count += 1;
    return e;
}

void backlog_picture_fields(const BACKLOG_ENTRY* e, int32_t* a, int16_t* b, int16_t* width, int16_t* height)
{
    if (a) *a = e->colors[1] == 255 ? -1 : e->colors[1];
    if (b) std::memcpy(b, &e->colors[2], 2);
    if (width) std::memcpy(width, &e->colors[4], 2);
    if (height) std::memcpy(height, &e->colors[6], 2);
}

// Strings without a terminator are refused because later reads would run past their arrays.
int backlog_validate(const BACKLOG_LOG* log)
{
    if (log->count < 0 || log->count > BACKLOG_MAX) return 1;
    for (int32_t i = 0; i < log->count; ++i) {
        const BACKLOG_ENTRY* e = &log->entries[i];
        if (e->kind > 2) return 1;
        for (const auto& s : e->vars.strings)
            if (strnlen(s, sizeof s) == sizeof s) return 1;
    }
    return 0;
}

// A null name equals nothing, not even another null.
int str_equal(const char* a, const char* b)
{
    if (!a || !b) return 0;
    auto fold = [](uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; };
    for (;;) {
        const uint8_t x = uint8_t(*a), y = uint8_t(*b);
        // The second byte of a double-byte character can have the value of an ASCII letter, so
        // folding it would make different characters equal. The test of a[1] keeps a lone lead
        // byte from stepping over the terminator.
        if (str_is_lead_byte(x) && a[1]) {
            if (x != y || a[1] != b[1]) return 0;
            a += 2, b += 2;
            continue;
        }
        if (fold(x) != fold(y)) return 0;
        if (!x) return 1;
        ++a, ++b;
    }
}

// ---- read-text table ----

int readtext_find(const READ_TEXT_TABLE* t, int16_t script, int32_t string, int32_t* found)
{
    *found = 0;
    // The unsigned comparison catches negative counts as well.
    if ((uint32_t)t->count > (uint32_t)READTEXT_MAX) return 1;
    for (int32_t k = 0; k < t->count; ++k) {
        if (t->scripts[k] == script && t->strings[k] == string) {
            *found = 1;
            break;
        }
    }
    return 0;
}

// Duplicates are not looked for; calling readtext_find first saves slots.
int readtext_add(READ_TEXT_TABLE* t, int16_t script, int32_t string)
{
    if ((uint32_t)t->count >= (uint32_t)READTEXT_MAX) return 1;
    t->scripts[t->count] = script;
    t->strings[t->count] = string;
    t->count += 1;
    return 0;
}

// ---- byte store ----

int bytestore_init(BYTE_STORE* b, int32_t kilobytes)
{
    std::memset(b, 0, sizeof *b);
    // The limit of 1 << 20 kilobytes keeps the byte count at 2^30 or less, within int32_t.
    if (kilobytes <= 0 || kilobytes > (1 << 20)) return 1;
    b->capacity = kilobytes * 1024;
    b->raw = (uint8_t*)std::malloc((size_t)b->capacity + 32);
    if (!b->raw) {
        b->capacity = 0;
        return 1;
    }
    // The 32 spare bytes cover the rounding: an address ending in 0x05 becomes one ending in 0x20.
    b->data = (uint8_t*)(((uintptr_t)b->raw + 31) & ~(uintptr_t)31);
    return 0;
}

void bytestore_clear(BYTE_STORE* b)
{
    b->used = 0;
    std::memset(b->entries, 0, sizeof b->entries);
    b->count = 0;
}

void bytestore_free(BYTE_STORE* b)
{
    // raw is the pointer malloc returned; data may lie some bytes further on and must not be
    // freed.
    std::free(b->raw);
    b->raw = b->data = nullptr;
    b->used = b->capacity = b->count = 0;
}

// Closes the gap at the front, so blocks stay contiguous in order of age. Pointers and indexes
// obtained from bytestore_find no longer fit afterwards.
int bytestore_drop_oldest(BYTE_STORE* b)
{
    if (b->count <= 0) return 1;
    const int32_t gone = b->entries[0].length;
    std::memmove(b->data, b->data + gone, (size_t)(b->used - gone));
    b->used -= gone;
    std::memmove(&b->entries[0], &b->entries[1], sizeof(BYTE_STORE_ENTRY) * (BYTESTORE_MAX - 1));
    b->count -= 1;
    std::memset(&b->entries[BYTESTORE_MAX - 1], 0, sizeof(BYTE_STORE_ENTRY));
    // Offsets follow the moved bytes: with lengths 10 and 20, the second block goes from offset 10
    // to 0.
    for (int32_t i = 0; i < b->count; ++i) b->entries[i].offset -= gone;
    return 0;
}

int bytestore_add(BYTE_STORE* b, int16_t key, int32_t key2, const void* data, int32_t length)
{
    // A block that can never fit is refused before anything stored is dropped.
    if (!b->data || length < 0 || length > b->capacity) return 1;
    // Oldest blocks go until both an entry and enough bytes are free; the length check above
    // ensures that an emptied store suffices.
    while (b->count >= BYTESTORE_MAX || b->used + length > b->capacity)
        if (bytestore_drop_oldest(b)) return 1;
    BYTE_STORE_ENTRY* e = &b->entries[b->count];
    e->key = key;
    e->key2 = key2;
    e->offset = b->used;
    e->length = length;
    if (length) std::memcpy(b->data + b->used, data, (size_t)length);
    b->used += length;
    b->count += 1;
    return 0;
}

const uint8_t* bytestore_find(const BYTE_STORE* b, int16_t key, int32_t key2, int32_t* length, int32_t* index)
{
    // Searching from the newest end makes the latest block win when a key pair was stored more
    // than once.
    for (int32_t i = b->count - 1; i >= 0; --i) {
        const BYTE_STORE_ENTRY* e = &b->entries[i];
        if (e->key == key && e->key2 == key2) {
            if (length) *length = e->length;
            if (index) *index = i;
            return b->data + e->offset;
        }
    }
    if (length) *length = 0;
    if (index) *index = -1;
    return nullptr;
}
