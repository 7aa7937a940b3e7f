#include "draw/lifted_painting.hpp"

#ifdef TARVEX_HAVE_RSVG

#include <pango/pangocairo.h>

#include <cstdint>
#include <unordered_map>

namespace tarvex::draw {
namespace {

// A character laid out as librsvg lays out a text element of it.
struct LaidOutCharacter {
  PangoLayout* layout = nullptr;
  double baseline = 0.0;  // pixels below the layout's top
};

// Distinct characters and sizes kept per thread; more start the cache afresh.
constexpr std::size_t kCharactersKept = 4096;

struct CharacterCache {
  // librsvg measures on a recording surface and lays out against it; the
  // surface's font options join the layout's fonts.
  cairo_surface_t* recording = nullptr;
  cairo_t* measuring = nullptr;
  std::unordered_map<std::uint32_t, LaidOutCharacter> characters;

  CharacterCache() {
    recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    measuring = cairo_create(recording);
  }
  CharacterCache(const CharacterCache&) = delete;
  CharacterCache& operator=(const CharacterCache&) = delete;
  ~CharacterCache() {
    clear();
    cairo_destroy(measuring);
    cairo_surface_destroy(recording);
  }
  void clear() {
    for (auto& [key, character] : characters) g_object_unref(character.layout);
    characters.clear();
  }
};

// A fresh context for every character, set up as librsvg sets up one for
// every text element, so that no layout sees another's updated context.
PangoContext* label_context() {
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  pango_context_set_round_glyph_positions(context, FALSE);
  const PangoMatrix identity = PANGO_MATRIX_INIT;
  pango_context_set_matrix(context, &identity);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(context, 72.0);
  pango_context_set_base_gravity(context, PANGO_GRAVITY_SOUTH);
  pango_context_set_base_dir(context, PANGO_DIRECTION_LTR);
  return context;
}

LaidOutCharacter lay_out(CharacterCache& cache, char text, std::uint32_t font_size) {
  PangoContext* context = label_context();
  PangoLayout* layout = pango_layout_new(context);
  g_object_unref(context);  // the layout holds it

  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, "sans-serif");
  pango_font_description_set_style(font, PANGO_STYLE_NORMAL);
  pango_font_description_set_weight(font, PANGO_WEIGHT_NORMAL);
  pango_font_description_set_stretch(font, PANGO_STRETCH_NORMAL);
  pango_font_description_set_size(font, static_cast<gint>(font_size) * PANGO_SCALE);
  PangoAttrList* attributes = pango_attr_list_new();
  PangoAttribute* font_attribute = pango_attr_font_desc_new(font);
  pango_font_description_free(font);
  PangoAttribute* spacing = pango_attr_letter_spacing_new(0);
  for (PangoAttribute* attribute : {font_attribute, spacing}) {
    attribute->start_index = 0;
    attribute->end_index = 1;
    pango_attr_list_insert(attributes, attribute);
  }
  pango_layout_set_attributes(layout, attributes);
  pango_attr_list_unref(attributes);
  pango_layout_set_text(layout, &text, 1);
  pango_layout_set_auto_dir(layout, FALSE);

  const double baseline = static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
  pango_cairo_update_layout(cache.measuring, layout);
  return {layout, baseline};
}

}  // namespace

void paint_label_glyphs(cairo_t* context, std::span<const LabelGlyph> glyphs) {
  thread_local CharacterCache cache;
  for (const LabelGlyph& glyph : glyphs) {
    const std::uint32_t key = glyph.font_size << 8 | static_cast<unsigned char>(glyph.text);
    auto found = cache.characters.find(key);
    if (found == cache.characters.end()) {
      if (cache.characters.size() >= kCharactersKept) cache.clear();
      found = cache.characters.emplace(key, lay_out(cache, glyph.text, glyph.font_size)).first;
    }
    const LaidOutCharacter& character = found->second;
    cairo_move_to(context, static_cast<double>(glyph.x),
                  static_cast<double>(glyph.y) - character.baseline);
    pango_cairo_layout_path(context, character.layout);
    set_librsvg_colour(context, glyph.rgb);
    cairo_fill(context);
  }
}

}  // namespace tarvex::draw

#endif
