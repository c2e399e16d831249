/*
 * Chooses the scene text for a case by the first test that matches; spans also have a geometry, so
 * is_span must come before has_geometry.
 */
#include "bench/cases.h"

namespace throughput {

const char* scene_label(const Case& c, Scene s) {
  if (c.kind == Kind::write || c.kind == Kind::write_run) return scene_info(s).rows;
  if (c.kind == Kind::quad && c.lanes != Lanes::walk)
    return "1024^2 path";
  if (is_span(c)) return c.surface == Surface::wide ? "4096^2 span" : "1024^2 span";
  if (has_geometry(c)) return "1024^2 texels";
  if (!c.library) return "host loop";
  return scene_name(s);
}

}  // namespace throughput
