// The configuration tables by field name (config_layout.h).
#include "tools/datatool/config_layout.h"

#include <cstdlib>
#include <type_traits>

#include "Classes/component/config.h"

namespace datatool {

namespace {

// Only declared here, because each specialisation comes from CFG_RECORD below. A class used as a
// field type but given no CFG_RECORD therefore fails the build instead of getting an empty
// description.
template <typename T>
const CfgRecord* record_of();

// Picks the kind at compile time by exact type match, so the width and sign that cfg_value_fits
// later checks come from the declaration itself. An enum or bool field matches no branch and stops
// the build at the assertion.
template <typename E>
constexpr CfgKind scalar_kind()
{
    // int8_t is a signed char, which C++ treats as a different type from plain char. An int8_t
    // array is therefore a run of numbers, while a char array is a text and never reaches this
    // function.
    if constexpr (std::is_same_v<E, int8_t>) return CfgKind::I8;
    else if constexpr (std::is_same_v<E, uint8_t>) return CfgKind::U8;
    else if constexpr (std::is_same_v<E, int16_t>) return CfgKind::I16;
    else if constexpr (std::is_same_v<E, uint16_t> || std::is_same_v<E, char16_t>) return CfgKind::U16;
    else if constexpr (std::is_same_v<E, int32_t>) return CfgKind::I32;
    else if constexpr (std::is_same_v<E, uint32_t>) return CfgKind::U32;
    else {
        // The condition depends on E, so it is checked only for a type that has fallen through
        // every branch above. Adding a scalar type means a new branch here, a new CfgKind, and new
        // cases in cfg_kind_name and cfg_value_fits.
        static_assert(std::is_same_v<E, float>, "a configuration field of another type");
        return CfgKind::F32;
    }
}

// A field from its declared type: char arrays are texts, classes are records, the rest scalars.
template <typename T>
CfgField make_field(const char* name, size_t offset)
{
    using E = std::remove_all_extents_t<T>;
    // The rank and extents must come from T, since E has already lost all its array dimensions.
    // For int16_t[4][8], E is int16_t, rank is 2 and the extents are 4, 8 and 0.
    constexpr int rank = int(std::rank_v<T>);
    // dims holds three entries, here and in the local copy that cfg_resolve works on, so a fourth
    // dimension would have nowhere to go.
    static_assert(rank <= 3, "arrays of more than three dimensions");
    const uint32_t extents[3] = {uint32_t(std::extent_v<T, 0>), uint32_t(std::extent_v<T, 1>),
                                 uint32_t(std::extent_v<T, 2>)};
    // The field starts as a record with no description, and the branches below correct the kind or
    // fill in the pointer. sizeof(E) is the size of one innermost element, not of the whole array.
    CfgField f{name, offset, CfgKind::RECORD, rank, {1, 1, 1}, sizeof(E), nullptr};
    // std::extent_v gives 0 for a dimension that does not exist, so only the real ones are copied.
    // The others stay 1 and can't turn a product into zero.
    for (int i = 0; i < rank; ++i) f.dims[i] = extents[i];
    if constexpr (std::is_same_v<E, char>) {
        // A text needs at least one dimension for its length. Without this check, rank - 1 would
        // index before the start of both arrays below.
        static_assert(rank >= 1, "a single char field");
        f.kind = CfgKind::TEXT;
        // The last dimension of a char array is the text's length, so it moves from the dimensions
        // into the element size. For char[4][16] this leaves rank 1, dims {4, 1, 1} and element
        // 16: four texts of 16 bytes. A plain char[16] becomes rank 0, a single value that can't
        // be indexed.
        f.rank = rank - 1;
        f.element = extents[rank - 1];
        f.dims[rank - 1] = 1;
    } else if constexpr (std::is_class_v<E>) {
        // Fetching the nested description builds it first if need be, while the outer one is still
        // under construction. This can't go round in circles, because a class can't contain itself
        // by value.
        f.record = record_of<E>();
    } else {
        f.kind = scalar_kind<E>();
    }
    return f;
}

// Each description is a function-local static, built on the first call and then kept until the
// program ends, so the pointers stored in fields, tables and places stay valid. The alias S lets F
// name the members without repeating the class. It is marked as possibly unused because a record
// may list no fields, as MODE16_CONFIG does.
#define CFG_RECORD(T, ...)                                               \
    template <>                                                          \
    const CfgRecord* record_of<T>()                                      \
    {                                                                    \
        using S [[maybe_unused]] = T;                                    \
        static const CfgRecord record{#T, sizeof(T), {__VA_ARGS__}};     \
        return &record;                                                  \
    }
// Name, type and offset all come from the one member, so resizing or moving it in the struct is
// followed by recompiling alone. decltype keeps the array dimensions that make_field reads.
#define F(m) make_field<decltype(S::m)>(#m, offsetof(S, m))

// A record must stand before any record that contains it, since a template can't be specialised
// after it has been used. A member left out of its list is unknown to the tool: cfg_resolve can't
// find it, and cfg_walk and cfg_leaves pass over its bytes. The order within a list is the order
// in which they visit the fields.
CFG_RECORD(HIT_RECT, F(x), F(y), F(w), F(h))
CFG_RECORD(HIT_SOURCE_RECT, F(x), F(y), F(w), F(h))
CFG_RECORD(HIT_AREA, F(x), F(y), F(w), F(h), F(enabled), F(state), F(skip), F(group), F(warp_mode), F(warp_x),
           F(warp_y), F(cursor_flag), F(user_data), F(link_id), F(visible), F(rect_a), F(looks), F(rect_b),
           F(neighbour), F(user_word))
CFG_RECORD(RES_ENTRY, F(width), F(height), F(value))
CFG_RECORD(APP_SETTINGS, F(text_speed), F(text_setting2), F(setting3), F(defaults_applied), F(all_sound),
           F(master_volume), F(run_in_background), F(screen_mode), F(option298), F(option299))
CFG_RECORD(USER_SETTINGS, F(version), F(options4), F(sound_switch), F(volume), F(banner_time), F(frame_opacity),
           F(handle_opacity), F(handle_x), F(handle_y), F(handle_auto_hide), F(options307), F(confirm_bits),
           F(action_codes), F(handle_drag_v), F(handle_drag_h), F(voice_bytes), F(level), F(pad_buttons))
CFG_RECORD(ALIGN_CODE, F(h_mode), F(h_percent), F(v_mode), F(v_percent))
CFG_RECORD(CFG_PICK_LIST, F(count), F(values))
CFG_RECORD(HELP_SETTINGS, F(x), F(y), F(w), F(h), F(align), F(on), F(text_x), F(text_y), F(line_spacing),
           F(font), F(flags), F(text_rgb), F(edge_rgb), F(slide), F(fade))
CFG_RECORD(DIALOG_LAYOUT, F(buttons), F(neighbour_navigation), F(window_picture), F(button_picture), F(window_x),
           F(window_y), F(text_x), F(text_y), F(font_size), F(line_height), F(centre_lines), F(font),
           F(text_flags), F(text_rgb), F(edge_rgb), F(button_x), F(button_y), F(button_looks))
CFG_RECORD(TITLE_MOTION, F(direction), F(alpha), F(distance), F(duration), F(start))
CFG_RECORD(TITLE_ITEM_MOTION, F(fade_in), F(fade_out))
CFG_RECORD(TITLE_CONFIG, F(script_title), F(shares_background), F(continue_fade_out), F(new_game_fade_out),
           F(continue_wait_sound), F(new_game_wait_sound), F(motion), F(items), F(align), F(nav_neighbours),
           F(effect_set), F(effect_x), F(effect_y), F(background), F(button_picture), F(decoration_picture),
           F(variant_flag), F(alternative_flag), F(alternative_picture), F(alternatives_used), F(help_on),
           F(help_x), F(help_y), F(background_variants), F(music), F(call_count), F(call_voices), F(hover_sound),
           F(decide_voice_count), F(decide_voices), F(alpha_hit_test), F(disabled_look), F(button_kind),
           F(button_parameter), F(language_dialog), F(notice_on), F(notice_version), F(notice_lines),
           F(opt_in_flag), F(items_placed), F(alternative_seen))
CFG_RECORD(ICON_STRIP, F(cell_w), F(cell_h), F(frames), F(frame_time))
CFG_RECORD(MSGLOG_LAYOUT, F(own_colours), F(names_scroll), F(separator), F(title_button), F(quit_button),
           F(voice_form), F(jump_buttons), F(entries_shown), F(window_x), F(window_y), F(margin_top),
           F(margin_bottom), F(margin_left), F(margin_right), F(bar_x), F(bar_y), F(voice_icon_x),
           F(voice_icon_y), F(voice_icon_w), F(voice_icon_h), F(voice_icon_sx), F(voice_icon_sy), F(jump_icon_x),
           F(jump_icon_y), F(jump_icon_w), F(jump_icon_h), F(jump_icon_sx), F(jump_icon_sy), F(row_x), F(row_y),
           F(text_row_extra), F(font), F(text_flags), F(text_rgb), F(edge_rgb), F(layout_width), F(line_pitch),
           F(ruby_width), F(after_picture_indent), F(picture_gap), F(min_row_height), F(no_slide), F(window_w),
           F(window_h))
CFG_RECORD(GAME_CONFIG, F(handle), F(menu_items), F(menu_align), F(log_items), F(items), F(nav_neighbours),
           F(duck_channels), F(continue_icon_picture), F(page_icon), F(continue_icon_strip), F(help_on),
           F(help_x), F(help_y), F(advance_sound), F(menu_open_sound), F(menu_close_sound), F(hide_sound),
           F(unhide_sound), F(options_sound), F(voice_channel_base), F(voices_follow_window), F(banner_count),
           F(banner_music), F(banner_picture), F(banner_x), F(banner_y), F(movie_flag_base),
           F(two_state_choices), F(continue_icon), F(continue_icon_x), F(continue_icon_y), F(text_slot_w),
           F(text_slot_h), F(ruby_slot_w), F(ruby_slot_h), F(menu_frame_picture), F(uses_options_items),
           F(bar_picture), F(menu_buttons_picture), F(menu_button_while_closed), F(menu_style), F(uses_opener),
           F(script_runs_in_menu), F(disabled_look), F(mask_hover), F(close_after_toggle), F(menu_darkens),
           F(auto_indicator), F(auto_indicator_picture), F(skip_indicator), F(skip_indicator_picture), F(log),
           F(screenshot_prefix), F(mark_picture), F(mark_x), F(mark_y), F(handle_placed), F(menu_placed),
           F(log_placed))
CFG_RECORD(SAVELOAD_CONFIG, F(present), F(slots_per_page), F(page_count), F(thumbnails), F(page_style),
           F(number_display), F(line_display), F(line2_hidden), F(line3_display), F(detail_area),
           F(form_buttons), F(slot_dragging), F(quit_button), F(title_button), F(save_any_time),
           F(replay_saving), F(saving_allowed), F(load_fade_out), F(load_wait_sound), F(items), F(align),
           F(nav_neighbours), F(background), F(over_caller), F(disabled_opacity), F(thumb_x), F(thumb_y),
           F(thumb_w), F(thumb_h), F(number_x), F(number_y), F(number_w), F(number_h), F(number_scale),
           F(summary_bytes), F(font), F(text_flags), F(summary_x), F(summary_y), F(line_w), F(line_h), F(line_x),
           F(line_y), F(line_scale), F(line_rgb), F(detail_thumb_x), F(detail_thumb_y), F(detail_line_x),
           F(detail_line_y), F(capture_w), F(capture_h), F(help_on), F(help_x), F(help_y), F(frame_style),
           F(no_slide), F(background_variants), F(keeps_game_sound), F(load_sound), F(greeting_count),
           F(greetings), F(reserved_slot), F(reserved_mark_x), F(reserved_mark_y), F(reserved_mark_rect),
           F(newest_mark), F(newest_mark_x), F(newest_mark_y), F(newest_mark_rect), F(fixed_picture),
           F(items_placed))
CFG_RECORD(OPTIONS_CONFIG, F(present), F(master_row), F(music_row), F(voice_row), F(movie_row), F(volume_numbers),
           F(sound_switches), F(test_buttons), F(window_mode_fixed), F(no_full_screen), F(no_background_running),
           F(defaults_button), F(quit_button), F(title_button), F(first_visit_picture), F(default_app), F(default_user),
           F(text_page), F(sound_page), F(voice_page), F(display_page), F(system_page), F(confirm_page), F(key_page),
           F(page_count), F(sub_page), F(lit_tab), F(items), F(align), F(nav_neighbours), F(background),
           F(ui46_replacement), F(ui49_replacement), F(over_caller), F(display_slider), F(help_on), F(help_x),
           F(help_y), F(background_variants), F(banner_choice), F(title_music_aside), F(keeps_game_sound), F(row_tests),
           F(voice_tests), F(open_sound_count), F(open_sounds), F(character_picture), F(character_flag_base),
           F(character_count), F(select_buttons), F(voice_slider_rows), F(voice_numbers), F(voice_test_buttons),
           F(character_decoration), F(character_toggle), F(mute_value_number), F(mute_value), F(voice_marks_character),
           F(speed_widget), F(second_speed_slider), F(choice_widgets), F(window_option_choices), F(click_stops_auto),
           F(font_colour_widget), F(choice_option_widgets), F(preview), F(speed_numbers), F(auto_parameter),
           F(font_colours), F(preview_x), F(preview_y), F(preview_texts), F(preview_text), F(preview_segment),
           F(system_sliders), F(system_items), F(script_option_widget), F(decoration_opacity), F(decoration_pictures),
           F(decoration_handle), F(system_numbers), F(frame_objects), F(interface_pictures), F(confirm_widgets),
           F(key_icons), F(second_picture), F(handle_limits), F(items_placed))
CFG_RECORD(CG_ANIMATION, F(first), F(last), F(loop), F(fps))
CFG_RECORD(CG_CONFIG, F(present), F(group_style), F(page_style), F(completion), F(thumb_numbers),
           F(viewer_controls), F(jump_present), F(auto_unlock), F(jump_target), F(jump_parameter),
           F(back_to_title), F(items), F(align), F(nav_neighbours), F(background), F(step_fade), F(fill_rgb),
           F(frame_picture), F(frame_x), F(frame_y), F(first_thumbnail), F(hover_frame_picture),
           F(hover_frame_x), F(hover_frame_y), F(background_mode), F(first_background), F(page_digits),
           F(completion_align), F(opened_x), F(total_x), F(opened_y), F(total_y), F(variation_digits),
           F(variation_x), F(variation_y), F(per_page), F(per_row), F(group_size), F(overlay), F(pictures),
           F(movies), F(animation_count), F(animations), F(scroll_controls), F(help_on), F(help_x), F(help_y),
           F(background_variants), F(music), F(voice_count), F(voices), F(items_placed), F(entry_count),
           F(variation_count), F(rows_per_screen), F(group_pictures))
CFG_RECORD(MUSIC_CONFIG, F(present), F(page_style), F(volume), F(play_stops), F(random_button), F(repeat_button),
           F(mute_button), F(now_playing_view), F(jump_present), F(simple_mode), F(auto_unlock), F(jump_target),
           F(jump_parameter), F(back_to_title), F(track_flag_base), F(items), F(align), F(nav_neighbours),
           F(background), F(first_list_picture), F(row_look), F(rows_per_page), F(track_count), F(tracks),
           F(row_mark_picture), F(row_mark_x), F(row_mark_y), F(highlight_picture), F(transport_always),
           F(scroll_controls), F(help_on), F(help_x), F(help_y), F(no_slide), F(background_variants),
           F(voice_count), F(voices), F(first_track_picture), F(pictures_per_track), F(second_picture_base),
           F(items_placed), F(page_count))
CFG_RECORD(SCENE_STYLE_SET, F(label), F(digits), F(locked))
CFG_RECORD(SCENE_RECORD, F(thumbnail), F(flag), F(entry), F(style), F(number))
CFG_RECORD(SCENE_TITLE_RANGE, F(low), F(high))
CFG_RECORD(SCENE_CONFIG, F(present), F(category_style), F(unlocked_tabs_only), F(page_style), F(progress),
           F(action_present), F(action_target), F(action_argument), F(cancel_to_title), F(flag_base), F(items),
           F(align), F(nav_neighbours), F(background), F(number_style), F(complete_picture), F(frame_picture),
           F(last_frame_picture), F(frame_x), F(frame_y), F(first_thumbnail), F(thumb_style),
           F(halves_side_by_side), F(style_sets), F(selection_picture), F(first_caption), F(caption_x),
           F(caption_y), F(background_mode), F(first_background), F(per_page), F(category_size), F(scenes),
           F(help_on), F(help_x), F(help_y), F(title_range_count), F(title_ranges), F(titles),
           F(background_variants), F(music), F(voice_count), F(voices), F(items_placed))
CFG_RECORD(EXTRAS_CONFIG, F(present), F(shares_background), F(items), F(align), F(nav_neighbours), F(background),
           F(button_picture), F(help_on), F(help_x), F(help_y), F(background_variants), F(music), F(action),
           F(argument), F(items_placed))
CFG_RECORD(NAMEENTRY_CONFIG, F(present), F(reset_button), F(items), F(align), F(decoration_kind), F(grid),
           F(cell_rgb), F(hover_rgb), F(cursor_x), F(cursor_y), F(box_x), F(box_y), F(box_flags), F(help_on),
           F(help_x), F(help_y), F(background_variants), F(music), F(confirm_sound), F(items_placed))
CFG_RECORD(CHAPTER_ENTRY, F(kind), F(locked_style), F(hover_fade), F(page), F(argument), F(confirmation))
CFG_RECORD(CHAPTER_CONFIG, F(present), F(page_style), F(back_button), F(items), F(align), F(nav_neighbours),
           F(entry_picture), F(page_picture_a), F(page_picture_b), F(help_on), F(help_x), F(help_y),
           F(background_variants), F(page_music), F(choice_sound), F(entries), F(items_placed))
CFG_RECORD(MAP_DESTINATION, F(style), F(x), F(y), F(w), F(h), F(name_style), F(frame), F(timer))
CFG_RECORD(MAP_DEFINITION, F(picture), F(music), F(count), F(destinations))
CFG_RECORD(MAP_MARKER_KIND, F(picture), F(hovered), F(frames), F(frame_time))
CFG_RECORD(MAP_NAME_PLACEMENT, F(marker_x), F(name_a_x), F(name_b_x), F(marker_y), F(name_a_y), F(name_b_y),
           F(names_shown))
CFG_RECORD(MAP_CONFIG, F(present), F(flag_base), F(variable_base), F(items), F(align),
           F(first_destination_picture), F(first_name_picture), F(date_digits), F(markers), F(hover_zoom),
           F(help_on), F(help_x), F(help_y), F(hover_sound), F(choice_sound), F(names), F(maps), F(items_placed))
CFG_RECORD(MANUAL_CONFIG, F(present), F(page_style), F(close_on_last_page), F(items), F(align),
           F(nav_neighbours), F(button_fades), F(over_opener), F(pages), F(help_on), F(help_x), F(help_y),
           F(page_variants), F(page_count), F(items_placed))
CFG_RECORD(MODE16_CONFIG)
CFG_RECORD(BACKUP_CONFIG, F(present), F(shares_background), F(items), F(align), F(background),
           F(decoration_picture), F(button_picture), F(help_on), F(help_x), F(help_y), F(background_variants),
           F(info_font), F(info_anchor), F(info_x), F(info_y), F(music), F(items_placed))
CFG_RECORD(STATUS_TEXT, F(disabled), F(kind), F(flags), F(text_rgb), F(edge_rgb))
CFG_RECORD(STATUS_CONFIG, F(present), F(variable_base), F(over_game), F(items), F(align), F(font), F(texts),
           F(help_on), F(help_x), F(help_y), F(background_variants), F(music), F(items_placed))
CFG_RECORD(SYSTEM_CONFIG, F(flags), F(region), F(caption_wide), F(caption_wide2), F(caption_copy), F(caption),
           F(game_folder), F(icon_switch), F(icon_file), F(dx_installer), F(frame_wait_ms), F(workbuf_a_mb),
           F(unattended_run), F(title_idle_seconds), F(auto_save), F(scene_unlock_form), F(ask_language),
           F(font_entry), F(font_face), F(font_points), F(font_id), F(gdi_face), F(gdi_weight), F(renderer_kind),
           F(min_texture_size), F(shader_requirement), F(design_w), F(design_h), F(logical_w), F(logical_h),
           F(splash_entry), F(loader_thread), F(image_cache), F(cache_budget), F(cache_max_image),
           F(effect_layer), F(fade_rgba), F(log_backdrop_rgba), F(variants), F(sound_mode), F(music_loop_entry),
           F(sound_loop_entry), F(system_sounds), F(async_sound), F(voice_loading), F(right_button_mode),
           F(pad_switch), F(handle_up), F(handle_down), F(handle_left), F(handle_right), F(handle_dead_zone),
           F(swipe), F(swipe_distance), F(wait_indicator), F(message_dialog), F(help_caption), F(mail_address),
           F(link_text), F(idle_timer), F(idle_seconds))
CFG_RECORD(RANGE_A_RECORD, F(low), F(high), F(data))
CFG_RECORD(RANGE_A_CONFIG, F(count), F(records))
CFG_RECORD(RANGE_B_RECORD, F(low), F(high), F(values))
CFG_RECORD(RANGE_B_CONFIG, F(count), F(records))
CFG_RECORD(KEYED_RECORD, F(key), F(low), F(high), F(values))
CFG_RECORD(KEYED_CONFIG, F(count), F(records))

#undef F
#undef CFG_RECORD

}  // namespace

// The vector is built on the first call and is const from then on, so the element addresses that
// cfg_find_table and cfg_resolve hand out stay valid.
const std::vector<CfgTable>& cfg_tables()
{
    // A name here is the first part of every path into that table, so it must contain neither '.'
    // nor '[', where cfg_resolve cuts it off. The numbers are not positions in this list: 1 is
    // absent, so range_a is the second entry but has number 2. music0 and music1 share one record
    // layout under two numbers, as do scene0 and scene1.
    static const std::vector<CfgTable> tables = {
        {"system", 0, record_of<SYSTEM_CONFIG>()},       {"range_a", 2, record_of<RANGE_A_CONFIG>()},
        {"range_b", 3, record_of<RANGE_B_CONFIG>()},     {"keyed", 4, record_of<KEYED_CONFIG>()},
        {"title", 5, record_of<TITLE_CONFIG>()},         {"game", 6, record_of<GAME_CONFIG>()},
        {"saveload", 7, record_of<SAVELOAD_CONFIG>()},   {"options", 8, record_of<OPTIONS_CONFIG>()},
        {"cg", 9, record_of<CG_CONFIG>()},               {"music0", 10, record_of<MUSIC_CONFIG>()},
        {"music1", 11, record_of<MUSIC_CONFIG>()},       {"scene0", 12, record_of<SCENE_CONFIG>()},
        {"scene1", 13, record_of<SCENE_CONFIG>()},       {"extras", 14, record_of<EXTRAS_CONFIG>()},
        {"nameentry", 15, record_of<NAMEENTRY_CONFIG>()}, {"chapter", 16, record_of<CHAPTER_CONFIG>()},
        {"map", 17, record_of<MAP_CONFIG>()},            {"manual", 18, record_of<MANUAL_CONFIG>()},
        {"mode16", 19, record_of<MODE16_CONFIG>()},      {"backup", 20, record_of<BACKUP_CONFIG>()},
        {"status", 21, record_of<STATUS_CONFIG>()},
    };
    return tables;
}

// Compares the whole name, case included, and returns null when no table has it. cfg_resolve turns
// that null into its "unknown table" message.
const CfgTable* cfg_find_table(const std::string& name)
{
    for (const CfgTable& t : cfg_tables())
        if (name == t.name) return &t;
    return nullptr;
}

// HIT_AREA is not a table of its own, and record_of is private to this source file, so code
// elsewhere needs this function to reach its layout.
const CfgRecord* cfg_hit_area_record() { return record_of<HIT_AREA>(); }

// There is no default case, so a compiler can warn when a new kind is left out. The "?" is reached
// only by a value outside the enumeration.
const char* cfg_kind_name(CfgKind kind)
{
    switch (kind) {
    case CfgKind::I8: return "int8";
    case CfgKind::U8: return "uint8";
    case CfgKind::I16: return "int16";
    case CfgKind::U16: return "uint16";
    case CfgKind::I32: return "int32";
    case CfgKind::U32: return "uint32";
    case CfgKind::F32: return "float";
    case CfgKind::TEXT: return "text";
    case CfgKind::RECORD: return "record";
    }
    return "?";
}

// Tests a whole number against the field's range before it is narrowed: 200 fits U8 but not I8,
// and -1 fits none of the unsigned kinds. TEXT and RECORD hold no single number, so they refuse
// every value.
bool cfg_value_fits(CfgKind kind, int64_t v)
{
    switch (kind) {
    case CfgKind::I8: return v >= INT8_MIN && v <= INT8_MAX;
    case CfgKind::U8: return v >= 0 && v <= UINT8_MAX;
    case CfgKind::I16: return v >= INT16_MIN && v <= INT16_MAX;
    case CfgKind::U16: return v >= 0 && v <= UINT16_MAX;
    case CfgKind::I32: return v >= INT32_MIN && v <= INT32_MAX;
    case CfgKind::U32: return v >= 0 && v <= int64_t(UINT32_MAX);
    // The limit is 2 to the power 24. Up to there every whole number has its own float, whereas
    // 16777217 would be rounded to 16777216.
    case CfgKind::F32: return v >= -16777216 && v <= 16777216;  // exactly representable
    default: return false;
    }
}

namespace {

// Multiplies the dimensions from `from` up to but not including `rank`. With dims {3, 4, 5} and
// rank 3 it gives 60 from 0, and 20 from 1, which is the number of elements one step of the first
// index skips. An empty range gives 1, so a plain field counts as one element.
size_t product(const uint32_t* dims, int from, int rank)
{
    size_t n = 1;
    for (int i = from; i < rank; ++i) n *= dims[i];
    return n;
}

// The leaves of `count` consecutive elements of one kind from `offset`.
void collect(CfgKind kind, const CfgRecord* record, size_t element, size_t offset, size_t count,
             std::vector<CfgLeaf>* out)
{
    // All dimensions are already folded into count, which works because C++ stores arrays without
    // gaps between elements, the last index changing fastest.
    for (size_t e = 0; e < count; ++e) {
        const size_t at = offset + e * element;
        if (kind != CfgKind::RECORD) {
            // A text is one leaf whose element is its full length in bytes, not one leaf per
            // character.
            out->push_back({at, kind, element});
            continue;
        }
        // Field offsets are relative to their own record, so the position of this element is added
        // at each level. Three elements of a record with fields a and b give the leaves a, b, a,
        // b, a, b. Padding between fields gets no leaf, and a record without fields adds none.
        for (const CfgField& f : record->fields)
            collect(f.kind, f.record, f.element, at + f.offset, product(f.dims, 0, f.rank), out);
    }
}

// A record of a few scalars and nothing else.
bool flat(const CfgRecord* record)
{
    // Five fields is the most that walk hands over as one run; a larger record is walked field by
    // field. A record without fields passes the loop below and counts as flat.
    if (!record || record->fields.size() > 5) return false;
    for (const CfgField& f : record->fields)
        if (f.rank != 0 || f.kind == CfgKind::RECORD || f.kind == CfgKind::TEXT) return false;
    return true;
}

// Goes depth first through the fields in listed order and reports each run with its full path. The
// paths use the syntax that cfg_resolve parses, so the two must change together. base is the
// record's position in the table, and prefix is its path without a trailing dot.
void walk(const CfgRecord& record, size_t base, const std::string& prefix,
          const std::function<void(const CfgRun&)>& visit)
{
    for (const CfgField& f : record.fields) {
        const std::string path = prefix + "." + f.name;
        const size_t at = base + f.offset;
        if (f.rank == 0) {
            // A single scalar or text is a run of one. Its record pointer is null, which tells it
            // apart from the flat record reported by the next branch.
            if (f.kind != CfgKind::RECORD) visit({path, at, f.kind, f.element, 1, nullptr});
            else if (flat(f.record)) visit({path, at, f.kind, f.element, 1, f.record});
            else walk(*f.record, at, path, visit);
            continue;
        }
        // Every index but the last, then the innermost array: a run of scalars or one element each.
        const size_t outer = product(f.dims, 0, f.rank - 1), inner = f.dims[f.rank - 1];
        for (size_t o = 0; o < outer; ++o) {
            std::string index;
            size_t rest = o;
            // Splits the running number o back into its indexes, last one first, and puts each in
            // front of the text so far. With dims {2, 3, 4} and o = 5, 5 % 3 gives [2] and leaves
            // 1, then 1 % 2 gives [1], so index is "[1][2]".
            for (int d = f.rank - 2; d >= 0; --d) {
                index = "[" + std::to_string(rest % f.dims[d]) + "]" + index;
                rest /= f.dims[d];
            }
            // Each outer step skips one whole innermost array. In the same example o = 5 starts 20
            // elements into the field.
            const size_t first = at + o * inner * f.element;
            if (f.kind != CfgKind::RECORD && f.kind != CfgKind::TEXT) {
                // The path names the first element and the count covers the rest of the innermost
                // array. This matches cfg_resolve, where a place at "[0]" has a size reaching to
                // the end of that array.
                visit({path + index + "[0]", first, f.kind, f.element, uint32_t(inner), nullptr});
                continue;
            }
            // Texts and records are taken one at a time, each with its own complete index, because
            // a run's record pointer and size describe a single element here.
            for (size_t i = 0; i < inner; ++i) {
                const std::string element = path + index + "[" + std::to_string(i) + "]";
                const size_t where = first + i * f.element;
                // The test for TEXT comes first because a text has no record: flat would refuse
                // its null pointer, and the else branch would then dereference it.
                if (f.kind == CfgKind::TEXT || flat(f.record)) visit({element, where, f.kind, f.element, 1, f.record});
                else walk(*f.record, where, element, visit);
            }
        }
    }
}

}  // namespace

// Reads the path from left to right, narrowing p from the whole table to the named part. On
// failure it returns false with the reason in why and leaves *place untouched. The failing returns
// use the comma operator: the message is assigned first, then false is returned.
bool cfg_resolve(const std::string& path, const CfgEval& eval, CfgPlace* place, std::string* why)
{
    // A path that is only a table name has neither separator, so i is npos. substr then takes the
    // whole string, the loop below is skipped, and the result is the complete table.
    size_t i = path.find_first_of(".[");
    const CfgTable* table = cfg_find_table(path.substr(0, i));
    if (!table) return *why = "unknown table '" + path.substr(0, i) + "'", false;
    // Kind, rank and offset are not set below, so the first field step relies on the initial
    // values that CfgPlace gives them: it goes on only from a RECORD of rank 0.
    CfgPlace p;
    p.table = table;
    p.record = table->record;
    p.element = p.size = table->record->size;
    // Holds the dimensions still to be indexed, with the next one always in front. It is refilled
    // at each field and shifted at each index.
    uint32_t dims[3] = {1, 1, 1};
    while (i < path.size()) {
        if (path[i] == '.') {
            // The name runs to the next separator or to the end of the path. In "cg.pictures[2]"
            // the dot is at 2 and the bracket at 11, so the name has 11 - 2 - 1 = 8 characters.
            const size_t end = path.find_first_of(".[", i + 1);
            const std::string name = path.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            // An array of records must be fully indexed before one of its fields can be named. The
            // kind check also keeps the loop below from following the null record pointer of a
            // scalar or text.
            if (p.kind != CfgKind::RECORD || p.rank != 0)
                return *why = "'" + path.substr(0, i) + "' has no fields (an index first?)", false;
            const CfgField* field = nullptr;
            for (const CfgField& f : p.record->fields)
                if (name == f.name) field = &f;
            if (!field) return *why = "'" + path.substr(0, i) + "' has no field '" + name + "'", false;
            // The offset accumulates, because a field's offset counts from the start of its own
            // record. The other members describe only the newest part and are replaced.
            p.offset += field->offset;
            p.kind = field->kind;
            p.record = field->record;
            p.element = field->element;
            p.rank = field->rank;
            for (int d = 0; d < 3; ++d) dims[d] = field->dims[d];
            // Without an index the place covers the whole field, all dimensions included.
            p.size = product(dims, 0, p.rank) * p.element;
            p.ends_with_index = false;
            i = end == std::string::npos ? path.size() : end;
            continue;
        }
        // The index text ends at the first ']', so an index expression can't contain brackets
        // itself.
        const size_t close = path.find(']', i);
        if (close == std::string::npos) return *why = "'[' without ']' in '" + path + "'", false;
        // This also refuses an index into a single text, since make_field has taken the character
        // dimension out of the rank.
        if (p.rank == 0) return *why = "'" + path.substr(0, i) + "' is not an array", false;
        int64_t index = 0;
        // The text between the brackets goes to the caller's evaluator as it stands, so what
        // counts as an index is decided there. When it fails, why is left empty, unlike in every
        // other failure here.
        if (!eval(path.substr(i + 1, close - i - 1), &index)) return *why = "", false;
        // The test is made on the signed value, before the conversion to size_t below, where a
        // negative index would become a huge one.
        if (index < 0 || index >= int64_t(dims[0]))
            return *why = "index " + std::to_string(index) + " of '" + path.substr(0, i) + "' is outside 0-" +
                          std::to_string(dims[0] - 1),
                   false;
        // The number of bytes one step of this index skips. With dims {3, 4, 5} and 2-byte
        // elements it is 40, so index 1 adds 40 to the offset and leaves a size of (3 - 1) * 40 =
        // 80.
        const size_t stride = product(dims, 1, p.rank) * p.element;
        p.offset += size_t(index) * stride;
        p.size = (dims[0] - size_t(index)) * stride;  // this element and the ones after it
        // Moves the next dimension to the front: {3, 4, 5} becomes {4, 5, 1} with rank 2. A second
        // index of 1 then gives a size of (4 - 1) * 10 = 30 bytes, which ends with the current row
        // and does not run into the next one.
        for (int d = 0; d + 1 < 3; ++d) dims[d] = dims[d + 1];
        dims[2] = 1;
        --p.rank;
        // Tells the caller that size reaches from the chosen element to the end of its array,
        // rather than covering a field named as a whole.
        p.ends_with_index = true;
        i = close + 1;
    }
    *place = p;
    // Reached only when the entire path has been read, so the caller never sees a half-resolved
    // place.
    return true;
}

// Lists every scalar and text inside the place, with offsets counted from the start of the table.
// For a place that ends with an index, this includes the elements after the chosen one, as its
// size does.
std::vector<CfgLeaf> cfg_leaves(const CfgPlace& place)
{
    std::vector<CfgLeaf> out;
    // The division leaves no remainder, because cfg_resolve builds every size as a multiple of the
    // element size. It also flattens any remaining dimensions into the single count that collect
    // expects: 80 bytes of 2-byte elements are 40 leaves.
    collect(place.kind, place.record, place.element, place.offset, place.size / place.element, &out);
    return out;
}

void cfg_walk(const CfgTable& table, const std::function<void(const CfgRun&)>& visit)
{
    // Starting at 0 with the table's name makes offsets count from the start of the table and
    // gives complete paths, such as one beginning with "cg.". A table without fields, such as
    // mode16, produces no visit at all.
    walk(*table.record, 0, table.name, visit);
}

}  // namespace datatool
