#include "engine/graphics/g3d_texture.h"

#include <cstdlib>
#include <cstring>

CG3D_TEXTURE::~CG3D_TEXTURE()
{
    std::free(pixels_);
}

int CG3D_TEXTURE::allocate(int32_t w, int32_t h, int32_t render_target)
{
    if (w < 1 || h < 1 || w > IMG_MAX_SIDE || h > IMG_MAX_SIDE || int64_t(w) * h > IMG_MAX_PIXELS) return 1;
    int32_t aw = w, ah = h;
    compute_alloc_size(&aw, &ah);
    if (aw < w || ah < h || int64_t(aw) * ah > IMG_MAX_PIXELS) return 1;
    std::free(pixels_);
    pixels_ = nullptr;
    alloc_w_ = aw, alloc_h_ = ah;
    img_info_clear(&info_);
    info_.width = w, info_.height = h;
    render_target_ = render_target ? 1 : 0;
    cpu_dirty_ = false, gpu_newer_ = false, keep_cpu_ = false;
    return 0;
}

int CG3D_TEXTURE::create(int32_t w, int32_t h, int32_t render_target)
{
    if (allocate(w, h, render_target)) return 1;
    // A render target starts transparent black without a CPU copy; a plain texture needs its copy.
    if (!render_target_ && ensure_cpu_copy(false)) {
        release();
        return 1;
    }
    return 0;
}

int CG3D_TEXTURE::ensure_cpu_copy(bool whole)
{
    if (pixels_) return 0;
    const size_t n = size_t(alloc_w_) * size_t(alloc_h_);
    if (!n) return 1;
    const bool from_device = has_device_copy();
    pixels_ = static_cast<uint32_t*>(whole || from_device ? std::malloc(n * 4) : std::calloc(n, 4));
    if (!pixels_) return 1;
    if (from_device && !whole) {
        gpu_newer_ = true;
        if (read_back()) {
            std::free(pixels_);
            pixels_ = nullptr;
            return 1;
        }
        keep_cpu_ = true;
    } else {
        // The CPU copy is the picture now (transparent black, or what the caller writes).
        cpu_dirty_ = true, gpu_newer_ = false;
    }
    return 0;
}

void CG3D_TEXTURE::drop_cpu_copy()
{
    if (!pixels_ || !render_target_ || keep_cpu_ || locked_ || cpu_dirty_) return;
    std::free(pixels_);
    pixels_ = nullptr;
    gpu_newer_ = false;
}

int CG3D_TEXTURE::load_image(const char16_t* path, const void* memory, uint32_t a, uint32_t size,
                             int32_t render_target)
{
    CIMAGE img;
    img_init(&img, 0);
    int result = 1;
    if (img_open(&img, memory ? nullptr : path, memory, a, memory ? size : 0) == 0) {
        const CIMAGE_INFO info = *img_get_info(&img);
        // Decoded straight into the CPU copy, which the device takes at the first draw.
        if (allocate(info.width, info.height, render_target) == 0 && ensure_cpu_copy(true) == 0 &&
            img_decode_padded(&img, pixels_, alloc_w_, alloc_h_, 0) == 0) {
            info_ = info;
            result = 0;
        }
    }
    img_close(&img);
    if (result) release();
    return result;
}

void CG3D_TEXTURE::release()
{
    std::free(pixels_);
    pixels_ = nullptr;
    alloc_w_ = alloc_h_ = 0;
    cpu_dirty_ = gpu_newer_ = keep_cpu_ = false;
}

int CG3D_TEXTURE::write_pixels(const uint32_t* src, int32_t row_length, int32_t rows)
{
    if (!src || row_length < 1 || rows < 1) return 1;
    const int32_t n = row_length < info_.width ? row_length : info_.width;
    const int32_t m = rows < info_.height ? rows : info_.height;
    // Pixels that replace the whole picture need nothing of the old one.
    if (!locked_ && n == alloc_w_ && m == alloc_h_) {
        if (ensure_cpu_copy(true)) return 1;
        gpu_newer_ = false;
    }
    int32_t pitch = 0;
    uint8_t* bits = nullptr;
    if (lock(&pitch, &bits, nullptr, 1)) return 1;
    for (int32_t y = 0; y < m; ++y)
        std::memcpy(bits + size_t(y) * pitch, src + size_t(y) * row_length, size_t(n) * 4);
    return unlock();
}

int CG3D_TEXTURE::lock(int32_t* pitch, uint8_t** bits, const G3D_RECT* rect, int32_t write)
{
    if (!alloc_w_ || locked_) return 1;
    G3D_RECT r = rect ? *rect : G3D_RECT{0, 0, info_.width, info_.height};
    if (r.left < 0 || r.top < 0 || r.right > alloc_w_ || r.bottom > alloc_h_ || r.left > r.right ||
        r.top > r.bottom)
        return 1;
    // A picture the device drew into is read back first; when that cannot be done here the lock is refused
    // rather than handing out pixels older than the picture.
    if (!pixels_) {
        if (ensure_cpu_copy(false)) return 1;
    } else if (render_target_ && gpu_newer_) {
        if (read_back()) return 1;
        keep_cpu_ = true;
    }
    locked_ = true;
    lock_write_ = write != 0;
    *pitch = alloc_w_ * 4;
    *bits = reinterpret_cast<uint8_t*>(pixels_ + size_t(r.top) * alloc_w_ + r.left);
    return 0;
}

int CG3D_TEXTURE::unlock()
{
    if (!locked_) return 0;
    if (lock_write_) cpu_dirty_ = true;
    locked_ = lock_write_ = false;
    return 0;
}

int CG3D_TEXTURE::fill(uint32_t argb)
{
    if (locked_ || ensure_cpu_copy(true)) return 1;
    for (size_t i = 0, n = size_t(alloc_w_) * alloc_h_; i < n; ++i) pixels_[i] = argb;
    // The whole picture is replaced: whatever the device drew is no longer wanted.
    cpu_dirty_ = true, gpu_newer_ = false;
    return 0;
}
