/*
 * Replays lifted paths through cairo: paint_lifted_paths sets caps and joins once, then for each
 * path has build_path rebuild the outline and applies that path's own width, miter limit and fill
 * rule before painting.
 */
#include "draw/lifted_painting.hpp"

#ifdef TARVEX_HAVE_RSVG

#include <cstddef>
#include <cstdint>

namespace tarvex::draw {
namespace {

void build_path(cairo_t* context, const LiftedPath& path) {
  cairo_new_path(context);
  // Move and line each use up two numbers of `points` and close uses none, so move, line, line,
  // close reads six.
  std::size_t point = 0;
  for (const LiftedPath::Step step : path.steps) {
    switch (step) {
      case LiftedPath::Step::move:
        cairo_move_to(context, path.points[point], path.points[point + 1]);
        point += 2;
        break;
      case LiftedPath::Step::line:
        cairo_line_to(context, path.points[point], path.points[point + 1]);
        point += 2;
        break;
      case LiftedPath::Step::close:
        cairo_close_path(context);
        break;
    }
  }
}

}  // namespace

void paint_lifted_paths(cairo_t* context, std::span<const LiftedPath> paths) {
  if (paths.empty()) return;
  cairo_save(context);
  cairo_set_line_cap(context, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(context, CAIRO_LINE_JOIN_MITER);
  for (const LiftedPath& path : paths) {
    build_path(context, path);
    cairo_set_line_width(context, static_cast<double>(path.line_width));
    cairo_set_miter_limit(context, static_cast<double>(path.miter_limit));
    cairo_set_fill_rule(context,
                        path.even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    if (path.filled) {
      set_librsvg_colour(context, path.fill);
      // The fill must keep the path, because the stroke below draws the same outline.
      cairo_fill_preserve(context);
    }
    set_librsvg_colour(context, path.stroke);
    cairo_stroke(context);
  }
  cairo_restore(context);
}

}  // namespace tarvex::draw

#endif
