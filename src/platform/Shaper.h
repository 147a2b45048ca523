#pragma once
// The text shaper, opened when a text first needs it. Plain text in a font the
// build has measured (printable ASCII, kerned from the build's table), or in a
// font with no layout tables at all, is laid out without it: the shaper and the
// three libraries it brings cost every request their loading otherwise.
#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>

#define TAMREL_SHAPER_CALLS(X)          \
  X(hb_buffer_create)                   \
  X(hb_buffer_destroy)                  \
  X(hb_buffer_clear_contents)           \
  X(hb_buffer_add_utf32)                \
  X(hb_buffer_guess_segment_properties) \
  X(hb_buffer_get_glyph_infos)          \
  X(hb_buffer_get_glyph_positions)      \
  X(hb_buffer_get_length)               \
  X(hb_buffer_get_segment_properties)   \
  X(hb_buffer_get_direction)            \
  X(hb_segment_properties_equal)        \
  X(hb_shape_plan_create_cached2)       \
  X(hb_shape_plan_execute)              \
  X(hb_shape_plan_destroy)              \
  X(hb_shape)                           \
  X(hb_face_reference)                  \
  X(hb_face_destroy)                    \
  X(hb_font_get_face)                   \
  X(hb_font_get_var_coords_normalized)  \
  X(hb_font_destroy)                    \
  X(hb_font_set_scale)                  \
  X(hb_font_get_nominal_glyph)          \
  X(hb_font_get_glyph_h_advance)        \
  X(hb_ft_font_create_referenced)       \
  X(hb_ft_font_set_load_flags)          \
  X(hb_ot_font_set_funcs)               \
  X(hb_unicode_general_category)        \
  X(hb_unicode_funcs_get_default)

struct ShaperCalls {
#define TAMREL_SHAPER_SLOT(name) decltype(&::name) name;
  TAMREL_SHAPER_CALLS(TAMREL_SHAPER_SLOT)
#undef TAMREL_SHAPER_SLOT
};

// The shaper's calls, the library opened on the first ask (once per process);
// null when it cannot be opened.
const ShaperCalls* Shaper();
// Whether the shaper has been opened in this process.
bool ShaperOpened();
