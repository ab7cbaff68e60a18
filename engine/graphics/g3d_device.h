#pragma once
// CG3D_IF_GL: the drawing device of renderer kind 1, over the OpenGL device of the platform layer.
#include <array>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/graphics/g3d.h"
#include "engine/graphics/g3d_frame_log.h"
#include "platform/gl/gl_device.h"

namespace platform {
struct WINDOW;
}

class CG3D_IF_GL;

// A texture with its device copy; the device copy is made on the render thread when first drawn, and the
// CPU copy is then given up unless reads keep it. A render target filled before it has either copy keeps
// only the colour, which its device copy starts with.
class CGL_TEXTURE : public CG3D_TEXTURE {
public:
    explicit CGL_TEXTURE(CG3D_IF_GL* device) : device_(device) {}
    ~CGL_TEXTURE() override;
    void release() override;
    bool has_device_copy() const override;
    int read_back() override;

private:
    friend class CG3D_IF_GL;
    CG3D_IF_GL* device_;
    uint32_t gl_ = 0;
    bool fill_pending_ = false;
    uint32_t fill_argb_ = 0;
};

class CG3D_IF_GL : public CG3D_IF {
public:
    explicit CG3D_IF_GL(void* window);
    ~CG3D_IF_GL() override;

    int init_device(uint32_t window_style, int32_t width, int32_t height, int32_t windowed, int32_t min_texture,
                    int32_t shader_requirement, int32_t japanese, char16_t* detail, size_t detail_cap) override;
    bool has_device() const override { return gl_ != nullptr; }
    int present() override;
    void end_frame_unshown() override;
    void fill_texture(int32_t id, uint8_t r, uint8_t g, uint8_t b, uint8_t a) override;
    int capture_to_g2d(CG2D* g, int32_t id) override;
    int capture_to_texture(int32_t id) override;
    // The screen (back buffer) as last drawn; 0 on success.
    int read_screen(std::vector<uint32_t>* out, int32_t* w, int32_t* h);

    // Frames presented without drawing them again, because they repeated the last frame.
    int64_t frames_skipped() const { return frames_skipped_; }
    // Frames made only where they differ from the last frame.
    int64_t frames_partial() const { return frames_partial_; }

    // Texture support for CGL_TEXTURE.
    void discard_texture(uint32_t tex);
    int read_back(CGL_TEXTURE* t);

protected:
    CG3D_TEXTURE* new_texture() override;
    PRIMITIVE_NODE* exec_line(PRIMITIVE_NODE* n) override;
    PRIMITIVE_NODE* exec_sprites(PRIMITIVE_NODE* n) override;
    PRIMITIVE_NODE* exec_fill_rect(PRIMITIVE_NODE* n) override;
    PRIMITIVE_NODE* exec_set_target(PRIMITIVE_NODE* n) override;
    PRIMITIVE_NODE* exec_clear(PRIMITIVE_NODE* n) override;
    PRIMITIVE_NODE* exec_scissor(PRIMITIVE_NODE* n) override;
    PRIMITIVE_NODE* exec_colour_mask(PRIMITIVE_NODE* n) override;
    PRIMITIVE_NODE* exec_blend(PRIMITIVE_NODE* n) override;

private:
    static constexpr int32_t kBatchQuads = 143;

    bool on_render_thread() const;
    int setup_states(int32_t japanese, char16_t* detail, size_t detail_cap);
    // The device copy of a texture, made or refreshed from the CPU copy; 0 when none can be made. A render
    // target made without a CPU copy starts in its colour (transparent black, or the fill put off); with
    // start non-null that colour goes there instead, to be cleared by the caller, which binds it next.
    uint32_t sync(CGL_TEXTURE* t, uint32_t* start = nullptr, bool* started = nullptr);
    CGL_TEXTURE* slot_texture(int32_t id);
    void flush_discarded();
    // Deletes a device texture, settling the work put off that needs it first.
    void delete_texture(uint32_t tex);
    int ensure_back_buffer();
    int switch_target(int32_t id);
    void mark_drawn();
    void quad_vertices(const PRIM_SPRITE_NODE* s, int32_t tw, int32_t th, int32_t t2w, int32_t t2h,
                       platform::GL_VERTEX* out);
    // Copies the quad's pixels without shading them when that draws exactly what the copy technique would;
    // false when it does not (nothing drawn then).
    bool copy_unshaded(const PRIM_SPRITE_NODE* s, CGL_TEXTURE* src, int32_t tw, int32_t th);
    // Makes the work put off: the clear of the bound target, and the screen's picture in the back buffer
    // (the copy put off, and for a draw onto the screen the frame last presented).
    void settle(bool for_screen_draw);
    void settle_clear();
    void settle_screen(bool for_screen_draw);

    // The device calls. Draws and the states they use go into the frame's log; the others make the log
    // first, and those that change a picture count as writes.
    int dev_set_target(uint32_t tex, int32_t w, int32_t h);
    void dev_scissor(int32_t x, int32_t y, int32_t w, int32_t h);
    int dev_copy(uint32_t src, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx, int32_t dy);
    void dev_blend(int32_t kind, int32_t alpha_mode);
    void dev_mask(int32_t mask);
    void dev_clear(uint32_t argb);
    void dev_draw(const platform::GL_DRAW* d);
    uint32_t dev_texture_create(int32_t w, int32_t h, int32_t render_target, const uint32_t* clear);
    void dev_texture_delete(uint32_t tex);
    int dev_upload(uint32_t tex, int32_t w, int32_t h, const uint32_t* pixels);
    int dev_download(uint32_t tex, int32_t w, int32_t h, uint32_t* pixels);
    void logged();
    void make_logged();
    void device_write();
    // Ends the frame at present: its log is dropped when it repeats the last frame's, else made.
    void finish_frame();
    // Shows frame_ in the window.
    void show_frame(platform::WINDOW* window);

    platform::GL_DEVICE* gl_ = nullptr;
    G3D_FRAME_LOG log_;
    // Device writes outside the log that made the log first (uploads into pictures it uses, textures
    // deleted): all of them, and the count when the current and the last frame began.
    uint64_t writes_ = 0, writes_at_frame_ = 0, writes_at_last_frame_ = ~uint64_t(0);
    // Textures made or given pixels ahead of the log (no command waiting used them) in this frame and in
    // the last.
    std::vector<uint32_t> written_now_, written_last_;
    int64_t frames_skipped_ = 0, frames_partial_ = 0;
    std::vector<G3D_DAMAGE> damage_;
    // frame_ holds the pixels of texture frame_from_, and nothing has been made on the device since but
    // the frame just presented, which redrew frame_stale_ of it.
    uint32_t frame_from_ = 0;
    bool frame_valid_ = false;
    std::vector<G3D_DAMAGE> frame_stale_;
    std::thread::id render_thread_;
    // The last target switch succeeded; quads and clears draw only then.
    bool target_ok_ = false;
    int32_t colour_mask_ = 15;
    bool scissor_full_ = true;  // the scissor rectangle covers the whole bound target
    // The screen's picture while it is not in the back buffer: a whole copy of a render target that is
    // made only when something else needs it (0: none), or the frame last presented, kept in frame_.
    uint32_t screen_copy_of_ = 0;
    bool screen_in_frame_ = false;
    // A clear of the bound target not made yet: its texture and colour.
    bool clear_pending_ = false;
    uint32_t clear_tex_ = 0, clear_argb_ = 0;
    uint32_t back_buffer_ = 0;
    int32_t bb_w_ = 0, bb_h_ = 0;
    std::array<platform::GL_VERTEX, kBatchQuads * 6> batch_{};
    // Techniques the driver could not build, by id from G3D_TECH_FIRST.
    std::array<bool, G3D_TECH_LAST - G3D_TECH_FIRST + 1> program_failed_{};
    std::vector<uint32_t> frame_;
    // The window surface that holds frame_ as last presented (null: none does), with the window's present
    // count just after; parts of frame_ redrawn since then (whole: all of it).
    void* shown_surface_ = nullptr;
    uint64_t shown_count_ = 0;
    std::vector<G3D_DAMAGE> shown_stale_;
    bool shown_whole_ = true;
    std::mutex discard_lock_;
    std::vector<uint32_t> discarded_;
};
