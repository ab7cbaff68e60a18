#pragma once
// CG3D_TEXTURE: the picture of one texture slot. A device keeps the picture in its own memory; the CPU copy
// (32-bit B, G, R, A, rows of the allocated width) exists only while the CPU needs it: a decoded or written
// picture until the device has taken it, and a render target whose pixels were read back from then on
// (reads are rarely once only). A render target that has neither copy yet is transparent black. Textures
// that are not render targets cannot be read back and keep their CPU copy. Pixels written through a lock
// are uploaded before the next draw that uses the texture, and a render target's drawn content is read
// back before the CPU reads it.
#include <cstdint>

#include "engine/graphics/image.h"

struct G3D_RECT {
    int32_t left, top, right, bottom;
};

class CG3D_TEXTURE {
public:
    CG3D_TEXTURE() = default;
    virtual ~CG3D_TEXTURE();
    CG3D_TEXTURE(const CG3D_TEXTURE&) = delete;
    CG3D_TEXTURE& operator=(const CG3D_TEXTURE&) = delete;

    // An empty texture of w x h (render targets start transparent black; so do plain ones here). 0 or 1.
    virtual int create(int32_t w, int32_t h, int32_t render_target);
    // Decodes a picture from a file (memory null) or a memory block of `size` bytes. 0 or 1.
    virtual int load_image(const char16_t* path, const void* memory, uint32_t a, uint32_t size,
                           int32_t render_target);
    // Gives up the device copy and the CPU copy.
    virtual void release();
    // The device holds the picture (made from the CPU copy or drawn there).
    virtual bool has_device_copy() const { return false; }
    // Copies `rows` rows of `row_length` pixels into the picture, clipped to the allocated size. 0 or 1.
    int write_pixels(const uint32_t* pixels, int32_t row_length, int32_t rows);
    // Locks a rectangle (null: the whole picture) of the CPU copy; out: pitch in bytes and the address of
    // the rectangle's first pixel. A render target is read back first. 0 or 1.
    int lock(int32_t* pitch, uint8_t** bits, const G3D_RECT* rect, int32_t write);
    int unlock();
    // Every pixel of the allocated size becomes argb (no read-back needed). 0 or 1.
    int fill(uint32_t argb);
    virtual void on_device_lost() {}
    virtual void on_device_reset() {}
    // Render target: the device content copied into the CPU copy (0); plain textures 1.
    virtual int read_back() { return render_target_ ? 0 : 1; }

    void get_alloc_size(int32_t* w, int32_t* h) const { *w = alloc_w_, *h = alloc_h_; }
    void get_image_size(int32_t* w, int32_t* h) const { *w = info_.width, *h = info_.height; }
    const CIMAGE_INFO& get_image_info() const { return info_; }
    int is_render_target() const { return render_target_; }
    // CPU copy (alloc_w x alloc_h pixels), null while the device alone holds the picture.
    uint32_t* pixels() { return pixels_; }
    // Frees the CPU copy of a render target once the device holds the picture, unless reads keep it.
    void drop_cpu_copy();
    bool locked() const { return locked_; }
    // The CPU copy changed since the device last took it.
    bool cpu_dirty() const { return cpu_dirty_; }
    void set_cpu_dirty(bool v) { cpu_dirty_ = v; }
    // The device drew into the texture since the CPU copy was last refreshed.
    bool gpu_newer() const { return gpu_newer_; }
    void set_gpu_newer(bool v) { gpu_newer_ = v; }

protected:
    // The allocated size for a picture size (the device has no size restriction: unchanged).
    virtual void compute_alloc_size(int32_t* w, int32_t* h) const { (void)w, (void)h; }
    int allocate(int32_t w, int32_t h, int32_t render_target);
    // Makes the CPU copy when there is none: read back from the device, transparent black when the device
    // has nothing yet, or left as it is when the caller replaces every pixel (whole). 0 or 1.
    int ensure_cpu_copy(bool whole);

    int32_t alloc_w_ = 0, alloc_h_ = 0;
    CIMAGE_INFO info_ = {};
    uint32_t* pixels_ = nullptr;
    int32_t render_target_ = 0;
    bool cpu_dirty_ = false, gpu_newer_ = false;
    bool locked_ = false, lock_write_ = false;
    // Set by the first read-back: the CPU copy is kept from then on.
    bool keep_cpu_ = false;
};
