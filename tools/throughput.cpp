/*
 * Times image reads, writes and span reads of a loaded library, with scalar code as the baseline,
 * and compares the values they give. kInfo says how each op is called and which table slot serves
 * it. Bench::init fills the tables and symbols and must succeed before a library subject is used.
 * run walks rows, measure_once reduces repeated rows to a median, and probe_run stores the medians
 * under subject names, by which the print functions look them up. Results land in global buffers,
 * so one thread at a time may run this code.
 */
#include "tools/throughput.h"

#include <dlfcn.h>
#include <emmintrin.h>
#include <sched.h>
#include <math.h>
#include <string.h>
#include <x86intrin.h>

#include <algorithm>
#include <chrono>

#include "tools/elf_symbols.h"
#include "tools/table_check.h"

namespace throughput {

using img::ImageDescriptor;
using Clock = std::chrono::steady_clock;

// The read does not wait for earlier instructions to finish, so it blurs the edges of an interval
// slightly; timing whole rows keeps that small per sample.
uint64_t tsc() { return __rdtsc(); }

// Spins instead of sleeping until the time is up, then divides ticks by the nanoseconds that
// really passed. With 20 ms and 60,000,000 ticks the result is 3.0 ticks a nanosecond, which is
// also the rate in GHz.
double calibrate_tsc(double milliseconds) {
  const auto t0 = Clock::now();
  const uint64_t c0 = tsc();
  const auto until = t0 + std::chrono::duration<double, std::milli>(milliseconds);
  auto t1 = t0;
  while ((t1 = Clock::now()) < until) {
  }
  const uint64_t c1 = tsc();
  const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
  return double(c1 - c0) / ns;
}

double core_ghz_estimate() {
  // A chain of dependent integer adds retires one add a core cycle.
  constexpr uint64_t kAdds = 20000000;
  // Each pass does ten adds on v, so n starts at 2,000,000. The dec and jnz do not depend on v and
  // can run beside the chain. If the run takes 5,000,000 ns, the estimate is 4.0 GHz.
  uint64_t v = 0, n = kAdds / 10;
  const auto t0 = Clock::now();
  __asm__ volatile(
      "1:\n\t"
      "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
      "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
      "dec %1\n\tjnz 1b"
      : "+r"(v), "+r"(n)
      :
      : "cc");
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
  return double(kAdds) / ns;
}

// Ties the calling thread to the processor it is on at this moment. Returns false when the
// processor cannot be read or the affinity call is refused; the thread then stays free to move.
bool pin_to_current_cpu() {
  const int cpu = sched_getcpu();
  if (cpu < 0) return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

const char* scene_name(Scene s) {
  return s == Scene::magnified ? "1024^2 x0.93" : "4096^2 x3.7";
}

namespace {

// How an op is called.
enum class Kind { read, read_int, write, write_run, quad, quad_body, octet, quad3d, span };

// One row for each op. run, available and the labels take their decisions from these fields, so a
// new op needs a correct row here before anything else works.
struct OpInfo {
  Op op;
  const char* name;
  Kind kind;
  bool plain;       // FunctionTable (else FunctionTableTransposed)
  unsigned slot;    // first slot of the sub-table, or the single slot
  unsigned index;   // sampler index added to slot
  bool both_scenes;
};

namespace sm = img::sampler;
// The second argument says whether coordinates are normalized. The names ending in U pass false
// and go with spans whose origin and step are in texels; the others need coordinates divided by
// the image size.
constexpr unsigned kNearestEdge = sm::index(sm::clamp_edge, true, sm::nearest);
constexpr unsigned kNearestBorder = sm::index(sm::clamp, true, sm::nearest);
constexpr unsigned kLinearEdge = sm::index(sm::clamp_edge, true, sm::linear);
constexpr unsigned kLinearBorder = sm::index(sm::clamp, true, sm::linear);
constexpr unsigned kLinearEdgeU = sm::index(sm::clamp_edge, false, sm::linear);
constexpr unsigned kNearestBorderU = sm::index(sm::clamp, false, sm::nearest);
constexpr unsigned kLinearBorderU = sm::index(sm::clamp, false, sm::linear);

// For the integer-coordinate read the index is the bare address mode, because that sub-table holds
// traps for normalized or linear samplers. call_only carries slot 0 as a filler: available refuses
// it for library subjects, so the slot is not called.
constexpr OpInfo kInfo[] = {
    {Op::call_only, "call only (no-op)", Kind::read, false, 0, 0, false},
    {Op::nearest_2d, "nearest 2D", Kind::read, false, host::tslot::read_2d, kNearestEdge, true},
    {Op::bilinear_2d, "bilinear 2D", Kind::read, false, host::tslot::read_2d, kLinearEdge, true},
    {Op::trilinear_3d, "trilinear 3D", Kind::read, false, host::tslot::read_3d, kLinearEdge, false},
    {Op::bilinear_array, "bilinear array", Kind::read, false, host::tslot::read_2d_arr, kLinearEdge,
     false},
    {Op::int_read_2d, "integer-coord 2D", Kind::read_int, false, host::tslot::read_2d_fi,
     sm::clamp_edge, true},
    {Op::write_texel, "write texel", Kind::write, false, host::tslot::write_2d_fi, 0, true},
    {Op::write_run, "write run", Kind::write_run, true, host::slot::write_array_2d, 0, true},
    {Op::read4_nearest_run, "read4 near run", Kind::quad, true, host::slot::read4_2d, kNearestEdge,
     false},
    {Op::read4_nearest_run_body, "read4 near run bd", Kind::quad_body, true, host::slot::read4_2d,
     kNearestEdge, false},
    {Op::read4_nearest_gather, "read4 near gather", Kind::quad, true, host::slot::read4_2d,
     kNearestEdge, false},
    {Op::read4_nearest_border, "read4 near border", Kind::quad, true, host::slot::read4_2d,
     kNearestBorder, false},
    {Op::read4_nearest_row, "read4 near row", Kind::quad, true, host::slot::read4_2d, kNearestEdge,
     true},
    {Op::read8_nearest_row, "read8 near row", Kind::octet, true, host::slot::read8_2d, kNearestEdge,
     true},
    {Op::read4_linear_contiguous, "read4 lin contig", Kind::quad, true, host::slot::read4_2d,
     kLinearEdge, false},
    {Op::read4_linear_contiguous_body, "read4 lin contig bd", Kind::quad_body, true,
     host::slot::read4_2d, kLinearEdge, false},
    {Op::read4_linear_stride2, "read4 lin stride2", Kind::quad, true, host::slot::read4_2d,
     kLinearEdge, false},
    {Op::read4_linear_gather, "read4 lin gather", Kind::quad, true, host::slot::read4_2d,
     kLinearEdge, false},
    {Op::read4_linear_border, "read4 lin border", Kind::quad, true, host::slot::read4_2d,
     kLinearBorder, false},
    {Op::read4_linear_row, "read4 lin row", Kind::quad, true, host::slot::read4_2d, kLinearEdge, true},
    {Op::read8_linear_row, "read8 lin row", Kind::octet, true, host::slot::read8_2d, kLinearEdge,
     true},
    {Op::read4_3d_nearest_row, "read4 3D near row", Kind::quad3d, true, host::slot::read4_3d,
     kNearestEdge, false},
    {Op::read4_3d_linear_row, "read4 3D trilin row", Kind::quad3d, true, host::slot::read4_3d,
     kLinearEdge, false},
#define IMG_SPAN_INFO(op, name, index)                                                  \
  {Op::op, name, Kind::span, true, host::slot::span_2d, index, false},                   \
  {Op::op##_t, name " cm", Kind::span, false, host::tslot::span_2d, index, false}
    IMG_SPAN_INFO(span_edge_step1, "span edge k1", kLinearEdgeU),
    IMG_SPAN_INFO(span_edge_step2, "span edge k2", kLinearEdgeU),
    IMG_SPAN_INFO(span_edge_slant, "span edge slant", kLinearEdgeU),
    IMG_SPAN_INFO(span_edge_fraction, "span edge frac", kLinearEdgeU),
    IMG_SPAN_INFO(span_edge_general, "span edge general", kLinearEdgeU),
    IMG_SPAN_INFO(span_border_nearest_row, "span bord near row", kNearestBorderU),
    IMG_SPAN_INFO(span_border_linear_step1, "span bord lin k1", kLinearBorderU),
    IMG_SPAN_INFO(span_border_linear_fraction, "span bord lin frac", kLinearBorderU),
    IMG_SPAN_INFO(span_wrapper_linear, "span wrap lin edge", kLinearEdge),
#undef IMG_SPAN_INFO
};
static_assert(sizeof kInfo / sizeof *kInfo == kOpCount);
// info indexes the table with the op's integer value, so a row out of place would make one op run
// with another's slot and kind. Checking at compile time turns that into a build error.
constexpr bool info_in_order() {
  for (int i = 0; i < kOpCount; ++i)
    if (kInfo[i].op != Op(i)) return false;
  return true;
}
static_assert(info_in_order(), "kInfo follows the order of Op");

const OpInfo& info(Op op) { return kInfo[int(op)]; }

// True for the four-sample reads that have a single scene. The row walks read4_nearest_row and
// read4_linear_row run in both scenes, so they keep the ordinary scene label.
bool is_path_op(Op op) {
  const Kind k = info(op).kind;
  return (k == Kind::quad || k == Kind::quad_body) && !info(op).both_scenes;
}

// One span call a row: row r of rows has origin (ox, oy + r) and the step
// (dx, dy), first_index 0 (normalized: everything over the image size).
struct SpanCase {
  // Values are in texels even when normalized is set; build_pattern and span_row do the division.
  // dx and dy are the step from sample to sample, while the step from row to row is one texel.
  float ox, oy, dx, dy;
  uint64_t count;
  unsigned rows;
  bool normalized;
};

SpanCase span_case(Op op) {
  // The counts keep the samples inside a 1024 x 1024 image. At step 0.93 the last of 1096 samples
  // sits at 0.8 + 1095 * 0.93 = 1019.15; the slanted case ends at y = 0.3 + 499 + 511 = 1010.3. A
  // count must also fit the 2048 samples of g_span.
  switch (op) {
    case Op::span_edge_step1:
    case Op::span_edge_step1_t:
    case Op::span_border_linear_step1:
    case Op::span_border_linear_step1_t: return {0.8f, 0.3f, 1.0f, 0.0f, 1020, 1000, false};
    case Op::span_edge_step2:
    case Op::span_edge_step2_t: return {0.8f, 0.3f, 2.0f, 0.0f, 508, 1000, false};
    case Op::span_edge_slant:
    case Op::span_edge_slant_t: return {0.8f, 0.3f, 1.0f, 1.0f, 512, 500, false};
    case Op::span_edge_fraction:
    case Op::span_edge_fraction_t:
    case Op::span_border_linear_fraction:
    case Op::span_border_linear_fraction_t: return {0.8f, 0.3f, 0.93f, 0.0f, 1096, 1000, false};
    case Op::span_edge_general:
    case Op::span_edge_general_t: return {0.8f, 0.3f, 0.93f, 0.37f, 1096, 600, false};
    case Op::span_border_nearest_row:
    case Op::span_border_nearest_row_t: return {0.5f, 0.5f, 1.0f, 0.0f, 1024, 1000, false};
    // Serves the span wrapper ops, the ones with normalized coordinates. A new span op without its
    // own case would silently land here.
    default: return {0.25f, 0.25f, 0.93f, 0.0f, 1096, 1000, true};
  }
}

}  // namespace

bool is_span_op(Op op) { return info(op).kind == Kind::span; }

const char* scene_label(Op op, Scene s) {
  const Kind k = info(op).kind;
  if (k == Kind::write || k == Kind::write_run)
    return s == Scene::magnified ? "1024^2 rows" : "4096^2 rows";
  if (is_path_op(op)) return "1024^2 path";
  if (k == Kind::span) return "1024^2 span";
  if (op == Op::call_only) return "host loop";
  return scene_name(s);
}

const char* op_name(Op op) { return info(op).name; }

// Each op has the magnified scene; the second one is optional. Loops over kScenes must ask this
// first, or they would measure an op in a scene its table row excludes.
bool op_has_scene(Op op, Scene s) { return s == Scene::magnified || info(op).both_scenes; }

// The text is the key under which probe_run files a figure. print_table looks up "scalar" and
// print_span_table appends " read4" to a build name, so changing a string here makes those lookups
// miss.
std::string Subject::name() const {
  if (baseline) return "scalar";
  return quad_partner ? std::string(host::build_name(build)) + " read4" : host::build_name(build);
}

namespace {

// Prototypes of the entry-point kinds measured here.
using ReadFn = __m128 (*)(const ImageDescriptor*, __m128);                 // float coordinates
using ReadIntFn = __m128 (*)(const ImageDescriptor*, __m128i);             // integer coordinates
using WriteFn = void (*)(const ImageDescriptor*, __m128, __m128i);         // colour, texel
using RunWriteFn = int (*)(const ImageDescriptor*, int64_t, int64_t, uint64_t, const float*);

// Every result lands here, so no call is dead; the stores have no
// loop-carried dependency.
alignas(64) __m128 g_sink[16];
// Collects the status values of span reads and run writes, which leave nothing in g_sink.
// Bench::checksum folds both together.
uint32_t g_checksum = 0;

// ---------------------------------------------------------------------------
// The scalar baseline: one sample at a time, a branch per tap, library
// floor, the descriptor read on every call, like a naive runtime.

struct Taps {
  // The two neighbouring texel indices along one axis and the weight of i1; i0 gets 1 - w.
  int i0, i1;
  float w;
};

inline float clamp01(float q) {
  if (q < 0.0f) q = 0.0f;
  if (q > 1.0f) q = 1.0f;
  return q;
}

inline Taps linear_taps_edge(float q, float size, int max) {
  // Texel centres lie at half positions, hence the - 0.5. With size 1024, q = 0 gives u = -0.5 and
  // taps -1 and 0, both ending at texel 0; q = 1 gives u = 1023.5 and taps 1023 and 1024, both
  // ending at 1023.
  const float u = clamp01(q) * size - 0.5f;
  const float f = floorf(u);
  Taps t{int(f), int(f) + 1, u - f};
  // One test for each tap is enough: clamp01 keeps u between -0.5 and size - 0.5, so i0 can fall
  // below zero but not above max, and i1 the other way round.
  if (t.i0 < 0) t.i0 = 0;
  if (t.i1 > max) t.i1 = max;
  return t;
}

inline void fetch(const ImageDescriptor* d, int x, int y, int z, float out[4]) {
  // A texel is four 16-bit channels, 8 bytes. The products are formed in 64 bits so that large
  // pitches do not overflow an int. The indices must already be in range, as nothing is clamped
  // here.
  const int16_t* p = reinterpret_cast<const int16_t*>(d->texels + int64_t(x) * 8 +
                                                      int64_t(y) * d->row_pitch +
                                                      int64_t(z) * d->slice_pitch);
  for (int c = 0; c < 4; ++c) {
    float v = float(p[c]) * (1.0f / 32767.0f);
    // The 16-bit range is lopsided: -32768 / 32767 lies just below -1, so it is raised to -1 and
    // shares its value with -32767.
    if (v < -1.0f) v = -1.0f;
    out[c] = v;
  }
}

inline float lerp(float a, float b, float w) { return a + w * (b - a); }

inline __m128 bilinear_layer(const ImageDescriptor* d, float x, float y, int layer) {
  // Blends along x inside each of the two rows, then blends the two results along y. The layer is
  // taken as it comes, so the caller clamps it.
  const Taps tx = linear_taps_edge(x, d->size[0], d->max_coord[0]);
  const Taps ty = linear_taps_edge(y, d->size[1], d->max_coord[1]);
  float t00[4], t10[4], t01[4], t11[4], r[4];
  fetch(d, tx.i0, ty.i0, layer, t00);
  fetch(d, tx.i1, ty.i0, layer, t10);
  fetch(d, tx.i0, ty.i1, layer, t01);
  fetch(d, tx.i1, ty.i1, layer, t11);
  for (int c = 0; c < 4; ++c)
    r[c] = lerp(lerp(t00[c], t10[c], tx.w), lerp(t01[c], t11[c], tx.w), ty.w);
  return _mm_loadu_ps(r);
}

__m128 scalar_nearest_2d(const ImageDescriptor* d, __m128 coord) {
  float q[4], r[4];
  _mm_storeu_ps(q, coord);
  int x = int(clamp01(q[0]) * d->size[0]);
  int y = int(clamp01(q[1]) * d->size[1]);
  // Needed for a coordinate of exactly 1: 1.0 * 1024 gives column 1024, one past the last. No
  // lower test is needed, since clamp01 has removed negative values.
  if (x > d->max_coord[0]) x = d->max_coord[0];
  if (y > d->max_coord[1]) y = d->max_coord[1];
  fetch(d, x, y, 0, r);
  return _mm_loadu_ps(r);
}

__m128 scalar_bilinear_2d(const ImageDescriptor* d, __m128 coord) {
  float q[4];
  _mm_storeu_ps(q, coord);
  return bilinear_layer(d, q[0], q[1], 0);
}

__m128 scalar_bilinear_array(const ImageDescriptor* d, __m128 coord) {
  float q[4];
  _mm_storeu_ps(q, coord);
  // The layer coordinate is an index, not a fraction of the depth, and rounds to the nearest
  // layer: 0.4 picks layer 0 and 0.5 picks layer 1. It is then clamped to the layers that exist.
  int layer = int(floorf(q[2] + 0.5f));
  if (layer < 0) layer = 0;
  if (layer > d->max_coord[2]) layer = d->max_coord[2];
  return bilinear_layer(d, q[0], q[1], layer);
}

__m128 scalar_trilinear_3d(const ImageDescriptor* d, __m128 coord) {
  float q[4], r[4], t[8][4];
  _mm_storeu_ps(q, coord);
  const Taps tx = linear_taps_edge(q[0], d->size[0], d->max_coord[0]);
  const Taps ty = linear_taps_edge(q[1], d->size[1], d->max_coord[1]);
  const Taps tz = linear_taps_edge(q[2], d->size[2], d->max_coord[2]);
  // The bits of k pick the tap on each axis: bit 0 for x, bit 1 for y, bit 2 for z. So t[5] is the
  // right column, upper row index i0 and second slice, and the blends below rely on that order.
  for (int k = 0; k < 8; ++k)
    fetch(d, k & 1 ? tx.i1 : tx.i0, k & 2 ? ty.i1 : ty.i0, k & 4 ? tz.i1 : tz.i0, t[k]);
  for (int c = 0; c < 4; ++c) {
    const float a = lerp(lerp(t[0][c], t[1][c], tx.w), lerp(t[2][c], t[3][c], tx.w), ty.w);
    const float b = lerp(lerp(t[4][c], t[5][c], tx.w), lerp(t[6][c], t[7][c], tx.w), ty.w);
    r[c] = lerp(a, b, tz.w);
  }
  return _mm_loadu_ps(r);
}

__m128 scalar_int_read_2d(const ImageDescriptor* d, __m128i coord) {
  int32_t q[4];
  float r[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(q), coord);
  int x = q[0], y = q[1];
  // Clamping replaces the address mode here; the coordinates are texel indices and are not scaled.
  if (x > d->max_coord[0]) x = d->max_coord[0];
  if (x < 0) x = 0;
  if (y > d->max_coord[1]) y = d->max_coord[1];
  if (y < 0) y = 0;
  fetch(d, x, y, 0, r);
  return _mm_loadu_ps(r);
}

// Clamp to border, normalized: a sample or corner outside reads zero.
__m128 scalar_nearest_border(const ImageDescriptor* d, __m128 coord) {
  float q[4], r[4] = {0, 0, 0, 0};
  _mm_storeu_ps(q, coord);
  const float u = q[0] * d->size[0], v = q[1] * d->size[1];
  // The range is tested on the floats, before the conversion. int(-0.5) is 0, so a test on the
  // integers would take a sample just outside the left edge for column 0 instead of the zero
  // border.
  if (u >= 0.0f && u < d->size[0] && v >= 0.0f && v < d->size[1]) fetch(d, int(u), int(v), 0, r);
  return _mm_loadu_ps(r);
}

__m128 scalar_bilinear_border(const ImageDescriptor* d, __m128 coord) {
  float q[4], t[4][4], r[4];
  _mm_storeu_ps(q, coord);
  const float u = q[0] * d->size[0] - 0.5f, v = q[1] * d->size[1] - 0.5f;
  const float fu = floorf(u), fv = floorf(v);
  // The border counts for each corner, so a sample near the edge fades to zero. At x = 0.43 texels
  // u is -0.07: the taps are columns -1 and 0 with wx = 0.93, and 7 percent of the weight falls on
  // the border.
  const int i0 = int(fu), j0 = int(fv);
  const float wx = u - fu, wy = v - fv;
  for (int k = 0; k < 4; ++k) {
    // Corner order is bit 0 for x and bit 1 for y, which the blend after the loop expects.
    const int i = i0 + (k & 1), j = j0 + (k >> 1);
    if (i < 0 || i > d->max_coord[0] || j < 0 || j > d->max_coord[1]) {
      t[k][0] = t[k][1] = t[k][2] = t[k][3] = 0.0f;
    } else {
      fetch(d, i, j, 0, t[k]);
    }
  }
  for (int c = 0; c < 4; ++c)
    r[c] = lerp(lerp(t[0][c], t[1][c], wx), lerp(t[2][c], t[3][c], wx), wy);
  return _mm_loadu_ps(r);
}

inline void encode(const float c[4], unsigned char* texel) {
  int16_t out[4];
  for (int k = 0; k < 4; ++k) {
    float v = c[k];
    // Clamping first keeps the scaled value within the 16-bit range, so the lowest code written is
    // -32767.
    if (v > 1.0f) v = 1.0f;
    if (v < -1.0f) v = -1.0f;
    const float s = v * 32767.0f;
    // The cast truncates toward zero, so half is added with the sign of s to round to nearest: 0.5
    // becomes 16383.5 and is stored as 16384, and -0.5 as -16384.
    out[k] = int16_t(int(s >= 0.0f ? s + 0.5f : s - 0.5f));
  }
  memcpy(texel, out, 8);
}

void scalar_write_texel(const ImageDescriptor* d, __m128 color, __m128i coord) {
  float c[4];
  int32_t q[4];
  _mm_storeu_ps(c, color);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(q), coord);
  // The position is used without clipping. write_row keeps it inside by passing columns below the
  // image width and a row that run has wrapped to the height.
  encode(c, d->texels + int64_t(q[0]) * 8 + int64_t(q[1]) * d->row_pitch);
}

int scalar_write_run(const ImageDescriptor* d, int64_t x, int64_t y, uint64_t count,
                     const float* src) {
  // The row address is found once for the whole run, and src supplies four floats for each texel.
  // The return value 1 goes into the checksum the same way the library's status does.
  unsigned char* row = d->texels + y * d->row_pitch;
  for (uint64_t i = 0; i < count; ++i) encode(src + 4 * i, row + (x + int64_t(i)) * 8);
  return 1;
}

// ---------------------------------------------------------------------------
// The loops that drive one row of a walk. They are the same for the library
// and the baseline: one indirect call a sample (a call a row for run writes).

__attribute__((noinline)) void read_row(ReadFn fn, const ImageDescriptor* d, __m128 base,
                                        __m128 step, unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    // The position is computed from i each time rather than by adding step repeatedly. That avoids
    // growing rounding error and keeps one sample from waiting for the one before it.
    const __m128 c = _mm_add_ps(base, _mm_mul_ps(_mm_set1_ps(float(int(i))), step));
    g_sink[i & 15] = fn(d, c);
  }
}

__attribute__((noinline)) void read_int_row(ReadIntFn fn, const ImageDescriptor* d, __m128 base,
                                            __m128 step, unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    const __m128 c = _mm_add_ps(base, _mm_mul_ps(_mm_set1_ps(float(int(i))), step));
    // Converts by truncation, which picks the texel containing a non-negative position: 0.25 + 2 *
    // 0.93 = 2.11 gives column 2.
    g_sink[i & 15] = fn(d, _mm_cvttps_epi32(c));
  }
}

__attribute__((noinline)) void write_row(WriteFn fn, const ImageDescriptor* d, int y,
                                         const float* colors, unsigned n) {
  for (unsigned i = 0; i < n; ++i)
    fn(d, _mm_load_ps(colors + 4 * i), _mm_setr_epi32(int(i), y, 0, 0));
}

// The assembly call loops (quad_loop.S).
using QuadLoop = void (*)(const void* fn, const ImageDescriptor* d, const float* coords,
                          uint64_t calls, float* out, __m128 row_y);
extern "C" {
// These loops share the QuadLoop signature so that Impl::loop can return any of them. Parameter
// order and types must stay in step with the assembly, because extern "C" names carry no types for
// the linker to check.
void img_quad_regs_sse(const void*, const ImageDescriptor*, const float*, uint64_t, float*, __m128);
void img_quad_regs_avx(const void*, const ImageDescriptor*, const float*, uint64_t, float*, __m128);
void img_quad_body_sse(const void*, const ImageDescriptor*, const float*, uint64_t, float*, __m128);
void img_quad_body_avx(const void*, const ImageDescriptor*, const float*, uint64_t, float*, __m128);
void img_octet_sse(const void*, const ImageDescriptor*, const float*, uint64_t, float*, __m128);
void img_octet_avx(const void*, const ImageDescriptor*, const float*, uint64_t, float*, __m128);
void img_quad3d_regs_sse(const void*, const ImageDescriptor*, const float*, uint64_t, float*,
                         __m128);
void img_quad3d_regs_avx(const void*, const ImageDescriptor*, const float*, uint64_t, float*,
                         __m128);
}

using SpanPlain = int (*)(const ImageDescriptor*, __m128, __m128, int32_t, uint64_t, float*);
using SpanPlanes = int (*)(const ImageDescriptor*, __m128, __m128, int32_t, uint64_t, float*,
                           float*, float*, float*);
// Span outputs: 2048 samples texel-major, or four planes of 2048.
alignas(64) float g_span[4 * 2048];

// Room for one call's results: eight lanes of four channels, or four lanes in the first half.
alignas(64) float g_out[32];

// The baseline of the several-sample reads: the same coordinates, one
// sample at a time.
__attribute__((noinline)) void scalar_lanes_row(ReadFn fn, const ImageDescriptor* d,
                                                const float* coords, unsigned calls,
                                                unsigned lanes, float row_y) {
  for (unsigned q = 0; q < calls; ++q) {
    // A record holds the x values of all lanes, then their y offsets: 8 floats for four lanes and
    // 16 for eight. Call 3 therefore starts at float 24 or at float 48.
    const float* p = coords + 2 * lanes * q;
    for (unsigned k = 0; k < lanes; ++k)
      g_sink[k] = fn(d, _mm_setr_ps(p[k], row_y + p[lanes + k], 0.0f, 0.0f));
  }
}

// The same for the 3D reads: records of x[4], y offsets[4], z[4].
__attribute__((noinline)) void scalar_lanes3d_row(ReadFn fn, const ImageDescriptor* d,
                                                  const float* coords, unsigned calls,
                                                  float row_y) {
  for (unsigned q = 0; q < calls; ++q) {
    // A 3D record has 12 floats, and row_y is added to y alone; z is used as stored.
    const float* p = coords + 12 * q;
    for (unsigned k = 0; k < 4; ++k)
      g_sink[k] = fn(d, _mm_setr_ps(p[k], row_y + p[4 + k], p[8 + k], 0.0f));
  }
}

__m128 scalar_nearest_3d(const ImageDescriptor* d, __m128 coord) {
  float q[4], r[4];
  _mm_storeu_ps(q, coord);
  int c[3];
  for (int a = 0; a < 3; ++a) {
    // With two slices the measured depth 0.5 becomes 1.0 and reads slice 1. A coordinate of 1 is
    // brought back to the last index, as in the 2D read.
    c[a] = int(clamp01(q[a]) * d->size[a]);
    if (c[a] > d->max_coord[a]) c[a] = d->max_coord[a];
  }
  fetch(d, c[0], c[1], c[2], r);
  return _mm_loadu_ps(r);
}

// ---------------------------------------------------------------------------

__attribute__((noinline)) __m128 no_op(const ImageDescriptor*, __m128 coord) {
  // The empty statement claims to change coord, so the compiler must produce the argument and
  // cannot remove the call. That leaves the bare cost of the loop and the indirect call.
  __asm__("" : "+x"(coord));
  return coord;
}

ReadFn scalar_of(Op op) {
  // The filter, address mode and dimensions must match those in kInfo, or max_difference would
  // compare two different samplers. Integer reads and writes do not come through here, as run
  // names their scalar functions itself; an op without a case gets the plain bilinear read.
  switch (op) {
    case Op::call_only: return no_op;
    case Op::nearest_2d:
    case Op::read4_nearest_run:
    case Op::read4_nearest_run_body:
    case Op::read4_nearest_gather:
    case Op::read4_nearest_row:
    case Op::read8_nearest_row: return scalar_nearest_2d;
    case Op::read4_nearest_border: return scalar_nearest_border;
    case Op::read4_linear_border: return scalar_bilinear_border;
    case Op::trilinear_3d:
    case Op::read4_3d_linear_row: return scalar_trilinear_3d;
    case Op::read4_3d_nearest_row: return scalar_nearest_3d;
    case Op::bilinear_array: return scalar_bilinear_array;
    default: return scalar_bilinear_2d;
  }
}

// Coordinates of the several-sample reads for one scene: `calls` records of
// x[lanes] then y offsets[lanes]; row j adds y0 + j * dy to every y.
struct Pattern {
  // Owned by the struct and released with free, since it comes from posix_memalign. A copy would
  // free the block twice, which is why Impl keeps patterns behind unique_ptr.
  float* coords = nullptr;
  unsigned calls = 0, lanes = 4, rows = 1;
  unsigned record = 8;  // floats a call: x, y offsets (and z for 3D)
  float y0 = 0, dy = 0;
  ~Pattern() { free(coords); }
};

void build_pattern(Op op, Scene sc, float w, float h, Pattern* p) {
  const unsigned lanes = info(op).kind == Kind::octet ? 8 : 4;
  const float step = sc == Scene::magnified ? 0.93f : 3.7f;
  std::vector<float> x, yo, z;  // per call, lanes each
  // Takes one group in texel units and divides by the image size, so these patterns hold
  // normalized coordinates that fit the normalized sampler indices of their ops.
  auto lane4 = [&](float a, float b, float c, float d, float ya, float yb, float yc, float yd) {
    x.insert(x.end(), {a / w, b / w, c / w, d / w});
    yo.insert(yo.end(), {ya / h, yb / h, yc / h, yd / h});
  };
  p->lanes = lanes;
  if (info(op).kind == Kind::span) {
    // The span's positions, one record a group: x0 + dx * t and dy * t
    // (the row's y0 is added by the call loop), t = float(k).
    const SpanCase c = span_case(op);
    const float sx = c.normalized ? 1.0f / w : 1.0f, sy = c.normalized ? 1.0f / h : 1.0f;
    const float ox = c.ox * sx, dx = c.dx * sx, dy = c.dy * sy;
    // Rounds the count up to a whole group of four: 1020 stays 1020, while 1021 would yield 1024
    // positions. max_difference ignores the extra lanes.
    for (uint64_t k = 0; k < (c.count + 3) / 4 * 4; ++k) {
      // The same formula as origin + step * t for the span. Adding the step repeatedly would drift
      // away from it and show up as a false difference.
      const float t = float(int(k));
      x.push_back(ox + dx * t);
      yo.push_back(dy * t);
    }
    // p->dy moves down one texel for each row. It is unrelated to c.dy, the slope within a span,
    // which is already in the y offsets.
    p->rows = c.rows, p->y0 = c.oy * sy, p->dy = sy;
    z.clear();
  } else switch (op) {
    case Op::read4_nearest_run:
    case Op::read4_nearest_run_body:  // texel centres of four consecutive columns
      for (unsigned q = 0; q < unsigned(w) / 4; ++q)
        lane4(4 * q + 0.5f, 4 * q + 1.5f, 4 * q + 2.5f, 4 * q + 3.5f, 0, 0, 0, 0);
      p->rows = unsigned(h), p->y0 = 0.5f / h, p->dy = 1.0f / h;
      break;
    case Op::read4_linear_contiguous:
    case Op::read4_linear_contiguous_body:  // taps 4q + k and 4q + k + 1
      // Leaves out the last group so that the right-hand taps stay inside. For width 1024 there
      // are 255 groups, the last sample is at 1019.8, and its taps are 1019 and 1020.
      for (unsigned q = 0; q < unsigned(w - 4) / 4; ++q)
        lane4(4 * q + 0.8f, 4 * q + 1.8f, 4 * q + 2.8f, 4 * q + 3.8f, 0, 0, 0, 0);
      p->rows = unsigned(h), p->y0 = 0.3f / h, p->dy = 1.0f / h;
      break;
    case Op::read4_linear_stride2:  // taps 8q + 2k and 8q + 2k + 1
      for (unsigned q = 0; q < unsigned(w - 8) / 8; ++q)
        lane4(8 * q + 0.8f, 8 * q + 2.8f, 8 * q + 4.8f, 8 * q + 6.8f, 0, 0, 0, 0);
      p->rows = unsigned(h), p->y0 = 0.3f / h, p->dy = 1.0f / h;
      break;
    case Op::read4_nearest_gather:
    case Op::read4_linear_gather:  // 2 x 2 pixel quads, 0.93 texel apart
      // The 1.5 keeps the second sample of a quad inside: width 1024 gives 549 quads, the last
      // starting at 1019.53 and reaching 1020.46.
      for (unsigned q = 0; q < unsigned((w - 1.5f) / 1.86f); ++q) {
        const float a = 0.25f + 1.86f * q;
        lane4(a, a + 0.93f, a, a + 0.93f, 0, 0, 0.93f, 0.93f);
      }
      // Rows advance by 1.86 texels, twice the sample spacing, because each quad already covers
      // two sample rows.
      p->rows = unsigned((h - 1.5f) / 1.86f), p->y0 = 0.25f / h, p->dy = 1.86f / h;
      break;
    case Op::read4_nearest_border:
    case Op::read4_linear_border:  // quads down the left edge, lanes 0 and 2 outside
      for (unsigned q = 0; q < unsigned((h - 1.5f) / 1.86f); ++q) {
        const float b = 0.25f + 1.86f * q;
        lane4(-0.5f, 0.43f, -0.5f, 0.43f, b, b, b + 0.93f, b + 0.93f);
      }
      // The y offsets cover the whole edge, so there is a single row and repeated rows read the
      // same quads again.
      p->rows = 1, p->y0 = 0, p->dy = 0;
      break;
    default:  // a row walk, lanes consecutive samples
      // Drops samples that do not fill a call. Width 1024 at step 0.93 has 1101 samples: 275 calls
      // of four lanes use 1100, and 137 calls of eight use 1096.
      for (unsigned q = 0; q < unsigned(w / step) / lanes; ++q)
        for (unsigned k = 0; k < lanes; ++k) {
          x.push_back((0.25f + float(lanes * q + k) * step) / w);
          yo.push_back(0.0f);
        }
      p->rows = unsigned(h / step), p->y0 = 0.25f / h, p->dy = step / h;
      // 3D: halfway between the two slices of the volume.
      if (info(op).kind == Kind::quad3d) z.assign(x.size(), 0.5f);
      break;
  }
  p->calls = unsigned(x.size() / lanes);
  // 8 or 16 floats for 2D reads and 12 for 3D. Each is a multiple of four, so in the 64-byte
  // aligned block every group of four floats can be read with an aligned load.
  p->record = (z.empty() ? 2 : 3) * lanes;
  void* mem = nullptr;
  if (posix_memalign(&mem, 64, sizeof(float) * p->record * p->calls + 64) != 0) abort();
  p->coords = static_cast<float*>(mem);
  for (unsigned q = 0; q < p->calls; ++q)
    for (unsigned k = 0; k < lanes; ++k) {
      // Turns the per-lane lists into records, with all x values of a call first and its y offsets
      // next, so that one vector load fetches one coordinate for a whole group.
      p->coords[p->record * q + k] = x[lanes * q + k];
      p->coords[p->record * q + lanes + k] = yo[lanes * q + k];
      if (!z.empty()) p->coords[p->record * q + 2 * lanes + k] = z[lanes * q + k];
    }
}

void fill_random(const host::Image& im) {
  // The start value must not be zero, because this shift-and-xor generator would then stay at
  // zero. Being fixed, it gives the same texels in every run, so differences can be reproduced.
  uint64_t s = 0x9E3779B97F4A7C15ull;
  unsigned char* p = im.descriptor()->texels;
  const size_t n = im.extent() / 8;
  for (size_t i = 0; i < n; ++i) {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    memcpy(p + 8 * i, &s, 8);
  }
}

}  // namespace

// Keeps what should be built once: tables, symbols, images and patterns. tables and runs are
// indexed by the integer value of a build, and entries whose runs flag is false must not be
// called.
struct Bench::Impl {
  host::Constants constants;
  host::Tables tables[3];
  bool runs[3] = {false, false, false};
  elfsym::SymbolTable symbols;
  host::Image image[2];  // per scene
  host::Image volume, array;
  bool made[2] = {false, false};
  bool made_volume = false, made_array = false;
  float* colors = nullptr;  // 4096 colours, 16-byte aligned
  uintptr_t base = 0;  // load address of the library
  double ghz = 1.0;    // TSC ticks a nanosecond
  // The next row for each op and scene. It goes on from one measurement to the next, so
  // repetitions move down the image.
  uint64_t cursor[kOpCount][2] = {};
  std::unique_ptr<Pattern> patterns[kOpCount][2];

  const Pattern& pattern(Op op, Scene sc, const ImageDescriptor* d) {
    // Built on the first request and kept. The cache key is op and scene, not the descriptor, so d
    // must be the image that descriptor returns for the same pair.
    std::unique_ptr<Pattern>& p = patterns[int(op)][int(sc)];
    if (!p) {
      p.reset(new Pattern);
      build_pattern(op, sc, d->size[0], d->size[1], p.get());
    }
    return *p;
  }

  // The slot of op, or of the four-sample read that stands in for a span.
  static std::pair<bool, unsigned> slot_of(const Subject& s, Op op) {
    const OpInfo& i = info(op);
    if (s.quad_partner)
      return {i.plain, (i.plain ? host::slot::read4_2d : host::tslot::read4_2d) + i.index};
    return {i.plain, i.slot + i.index};
  }
  std::string entry_name(const Subject& s, Op op) const {
    const auto [plain, slot] = slot_of(s, op);
    return tablecheck::expected(plain, slot, s.build);
  }
  // The entry point, or for the body ops the store function it adapts.
  const void* callee(const Subject& s, Op op) const {
    if (info(op).kind != Kind::quad_body) return reinterpret_cast<const void*>(address(s, op));
    // The body is not in a table, so it is found by name: the entry's name plus ".store". The
    // symbol value is relative to the load address, hence the added base. Null means the build has
    // no such symbol, and available then refuses the op.
    const elfsym::Symbol* sym = symbols.find(entry_name(s, op) + ".store");
    return sym ? reinterpret_cast<const void*>(base + sym->value) : nullptr;
  }
  QuadLoop loop(const Subject& s, Op op) const {
    const bool avx = s.build == host::Build::AVX10;
    switch (info(op).kind) {
      case Kind::span:
      case Kind::quad: return avx ? img_quad_regs_avx : img_quad_regs_sse;
      case Kind::quad3d: return avx ? img_quad3d_regs_avx : img_quad3d_regs_sse;
      case Kind::quad_body: return avx ? img_quad_body_avx : img_quad_body_sse;
      default: return avx ? img_octet_avx : img_octet_sse;
    }
  }

  ~Impl() { free(colors); }

  bool make(host::Image& im, host::ImageKind kind, int64_t side, int64_t depth, bool& made) {
    // Each image is created once and filled with random texels. A failure to create one ends the
    // process, so callers need no error path and can use the descriptor at once.
    if (made) return true;
    host::ImageSpec spec;
    spec.kind = kind;
    spec.width = spec.height = side;
    spec.depth = depth;
    std::string error;
    if (!im.create(spec, constants, &error)) {
      fprintf(stderr, "throughput: %s\n", error.c_str());
      abort();
    }
    fill_random(im);
    made = true;
    return true;
  }

  const ImageDescriptor* descriptor(Op op, Scene sc) {
    const int k = sc == Scene::magnified ? 0 : 1;
    // The volume and the array ignore sc, because their ops run in one scene. The 2D images are
    // shared by reads and writes: after a write op, reads of that scene see the written colours in
    // those rows.
    if (op == Op::trilinear_3d || info(op).kind == Kind::quad3d) {
      make(volume, host::ImageKind::image3d, 1024, 2, made_volume);
      return volume.descriptor();
    }
    if (op == Op::bilinear_array) {
      make(array, host::ImageKind::array2d, 1024, 2, made_array);
      return array.descriptor();
    }
    make(image[k], host::ImageKind::image2d, k == 0 ? 1024 : 4096, 1, made[k]);
    return image[k].descriptor();
  }

  host::Slot address(const Subject& s, Op op) const {
    const bool plain = info(op).plain;
    const unsigned slot = slot_of(s, op).second;
    const host::Tables& t = tables[int(s.build)];
    return plain ? t.plain[slot] : t.transposed[slot];
  }

  // Row `row` of a span op: the span read, or its four-sample stand-in.
  uint64_t span_row(const Subject& s, Op op, const ImageDescriptor* d, uint64_t row) {
    const SpanCase c = span_case(op);
    const Pattern& p = pattern(op, Scene::magnified, d);
    const float y = p.y0 + float(row % p.rows) * p.dy;
    if (s.quad_partner) {
      loop(s, op)(reinterpret_cast<const void*>(address(s, op)), d, p.coords, p.calls, g_out,
                  _mm_set1_ps(y));
      // Counts the span's samples, not calls times four, so both figures are divided by the same
      // number.
      return c.count;
    }
    const float sx = c.normalized ? 1.0f / d->size[0] : 1.0f;
    const float sy = c.normalized ? 1.0f / d->size[1] : 1.0f;
    // y already contains the origin and the row offset, scaled when normalized; adding c.oy again
    // would shift the row.
    const __m128 origin = _mm_setr_ps(c.ox * sx, y, 0.0f, 0.0f);
    const __m128 step = _mm_setr_ps(c.dx * sx, c.dy * sy, 0.0f, 0.0f);
    int r;
    // The two layouts have different signatures. The plain one writes four floats a sample to one
    // buffer; the other writes four planes, each starting 2048 floats after the last, which is why
    // no span may exceed 2048 samples.
    if (info(op).plain)
      r = reinterpret_cast<SpanPlain>(address(s, op))(d, origin, step, 0, c.count, g_span);
    else
      r = reinterpret_cast<SpanPlanes>(address(s, op))(d, origin, step, 0, c.count, g_span,
                                                       g_span + 2048, g_span + 4096,
                                                       g_span + 6144);
    g_checksum ^= uint32_t(r);
    return c.count;
  }
};

Bench::Bench() : impl_(new Impl) {
  void* p = nullptr;
  // 4096 colours of 16 bytes. That covers a full row of the wider image, and the alignment is what
  // the aligned loads in write_row require.
  if (posix_memalign(&p, 64, 4096 * 16) != 0) abort();
  impl_->colors = static_cast<float*>(p);
  uint32_t s = 12345;
  for (int i = 0; i < 4096 * 4; ++i) {
    s = s * 1664525u + 1013904223u;
    // The top 24 bits minus 2^23 run from -8388608 to 8388607, so the quotient runs from -1 to
    // just under 1. A float holds each of these integers exactly.
    impl_->colors[i] = float(int32_t(s >> 8) - (1 << 23)) / float(1 << 23);  // [-1, 1)
  }
}

Bench::~Bench() = default;

bool Bench::init(const host::Library& lib, std::string* error) {
  // Measures the tick rate that later turns ticks into nanoseconds. The thread should be pinned
  // before this, as probe_run does.
  impl_->ghz = calibrate_tsc(20);
  for (host::Build b : host::kBuilds) {
    // An unsupported build is not an error: its runs flag stays false and available reports its
    // ops as missing. A supported build whose tables cannot be read makes init fail.
    if (!host::cpu_supports(b)) continue;
    if (!lib.tables(b, &impl_->tables[int(b)], error)) return false;
    impl_->runs[int(b)] = true;
  }
  // An address inside the library is enough to find its load address and symbols; the SSE3 table
  // supplies it for all builds.
  const host::Tables& any = impl_->tables[int(host::Build::SSE3)];
  Dl_info where;
  if (!dladdr(reinterpret_cast<const void*>(any.plain), &where)) {
    *error = "cannot find the library's load address";
    return false;
  }
  impl_->base = reinterpret_cast<uintptr_t>(where.dli_fbase);
  return elfsym::load_for(reinterpret_cast<const void*>(any.plain), &impl_->symbols, error);
}

bool Bench::available(const Subject& s, Op op) const {
  // Spans have no scalar version; their comparison partner is the four-sample read. That partner
  // in turn exists for span ops alone, and call_only belongs to the baseline because it names no
  // library function.
  if (s.baseline) return !is_span_op(op);
  if (s.quad_partner && !is_span_op(op)) return false;
  if (op == Op::call_only) return false;
  if (!impl_->runs[int(s.build)]) return false;
  // The slot must hold exactly the member the table model names; anything
  // else is skipped.
  const std::string want = impl_->entry_name(s, op);
  // Comparing names before the first call keeps a shifted table or a trap slot from being timed as
  // if it were the op.
  if (impl_->symbols.name_at(reinterpret_cast<uintptr_t>(impl_->address(s, op))) != want)
    return false;
  return impl_->callee(s, op) != nullptr;
}

// Runs rows starting at row and returns the number of samples done, by which the caller divides
// the time. The caller must have asked available first. Everything before the loops is part of a
// one-row measurement, so setup has to stay cheap next to about a thousand samples.
uint64_t Bench::run(const Subject& s, Op op, Scene sc, uint64_t row, uint64_t rows) {
  const ImageDescriptor* d = impl_->descriptor(op, sc);
  const host::Slot fn = s.baseline ? nullptr : impl_->address(s, op);
  const float width = d->size[0], height = d->size[1];
  uint64_t samples = 0;
  const Kind kind = info(op).kind;
  if (kind == Kind::span) {
    for (uint64_t r = 0; r < rows; ++r) samples += impl_->span_row(s, op, d, row + r);
    return samples;
  }
  if (kind == Kind::quad || kind == Kind::quad_body || kind == Kind::octet ||
      kind == Kind::quad3d) {
    const Pattern& p = impl_->pattern(op, sc, d);
    const void* callee = s.baseline ? nullptr : impl_->callee(s, op);
    const QuadLoop loop = s.baseline ? nullptr : impl_->loop(s, op);
    for (uint64_t r = 0; r < rows; ++r) {
      // Wraps to the pattern's own row count, which differs between patterns: 1024 for the runs,
      // 549 for the quads and 1 for the border.
      const float y = p.y0 + float((row + r) % p.rows) * p.dy;
      if (s.baseline && kind == Kind::quad3d)
        scalar_lanes3d_row(scalar_of(op), d, p.coords, p.calls, y);
      else if (s.baseline)
        scalar_lanes_row(scalar_of(op), d, p.coords, p.calls, p.lanes, y);
      else
        loop(callee, d, p.coords, p.calls, g_out, _mm_set1_ps(y));
      samples += uint64_t(p.calls) * p.lanes;
    }
    return samples;
  }
  if (op == Op::write_texel || op == Op::write_run) {
    const unsigned n = unsigned(width), h = unsigned(height);
    for (uint64_t r = 0; r < rows; ++r) {
      // Wraps at the image height, so a growing cursor stays inside the image.
      const int y = int((row + r) % h);
      if (op == Op::write_texel) {
        write_row(s.baseline ? scalar_write_texel : reinterpret_cast<WriteFn>(fn), d, y,
                  impl_->colors, n);
      } else {
        const RunWriteFn w = s.baseline ? scalar_write_run : reinterpret_cast<RunWriteFn>(fn);
        g_checksum ^= uint32_t(w(d, 0, y, n, impl_->colors));
      }
      samples += n;
    }
    return samples;
  }
  // Reads: rows of samples `step` texels apart in x and in y.
  const float step = sc == Scene::magnified ? 0.93f : 3.7f;
  // Rounded down so the last sample stays inside: 1101 columns at step 0.93 on width 1024, the
  // last at 1023.25, and 1107 at step 3.7 on width 4096.
  const unsigned cols = unsigned(width / step), nrows = unsigned(height / step);
  // The integer read takes texel positions, so its scale factors are 1 and read_int_row truncates
  // the result to an index.
  const bool normalized = op != Op::int_read_2d;
  const float sx = normalized ? 1.0f / width : 1.0f, sy = normalized ? 1.0f / height : 1.0f;
  // 3D: halfway between the two slices; array: layer 1.
  const float z = op == Op::trilinear_3d ? 0.5f : op == Op::bilinear_array ? 1.0f : 0.0f;
  const __m128 stepv = _mm_setr_ps(step * sx, 0.0f, 0.0f, 0.0f);
  for (uint64_t r = 0; r < rows; ++r) {
    const unsigned j = unsigned((row + r) % nrows);
    // The start of row j, before any column step. In the magnified scene row 10 lies at 0.25 + 9.3
    // = 9.55 texels, which is then divided by the height.
    const __m128 base = _mm_setr_ps(0.25f * sx, (0.25f + float(j) * step) * sy, z, 0.0f);
    switch (kind) {
      case Kind::read:
        read_row(s.baseline ? scalar_of(op) : reinterpret_cast<ReadFn>(fn), d, base, stepv, cols);
        break;
      case Kind::read_int:
        read_int_row(s.baseline ? scalar_int_read_2d : reinterpret_cast<ReadIntFn>(fn), d, base,
                     stepv, cols);
        break;
      default: break;
    }
    samples += cols;
  }
  return samples;
}

double median_of(std::vector<double> x) {
  // Returns 0 for no values. The vector is a copy, so sorting leaves the caller's order alone. An
  // even count averages the middle two: 1, 2, 3, 10 gives 2.5, and the 10 has no pull on it.
  if (x.empty()) return 0.0;
  std::sort(x.begin(), x.end());
  const size_t m = x.size() / 2;
  return x.size() % 2 ? x[m] : (x[m - 1] + x[m]) / 2;
}

Figure Bench::measure_once(const Subject& s, Op op, Scene sc, double min_ms) {
  uint64_t& cursor = impl_->cursor[int(op)][int(sc)];
  // Advances the cursor before the run and leaves it there, so the first timed row is the one just
  // warmed: a cursor of 4 warms row 5 and then times rows 5, 6, 7.
  run(s, op, sc, ++cursor, 1);  // warm the code and the next rows
  // Row by row: a row takes microseconds, so the rows during which another
  // process held the core are outliers that the median drops.
  const auto until = Clock::now() + std::chrono::duration<double, std::milli>(min_ms);
  std::vector<double> cycles;
  // Testing the time after the row guarantees at least one value, even when a single row takes
  // longer than min_ms.
  do {
    const uint64_t c0 = tsc();
    const uint64_t n = run(s, op, sc, cursor++, 1);
    cycles.push_back(double(tsc() - c0) / double(n));
  } while (Clock::now() < until);
  const double c = median_of(cycles);
  // Ticks divided by ticks per nanosecond: 6 ticks a sample at 3.0 GHz are 2 ns. These are
  // time-stamp ticks, which can differ from core cycles when the core clock changes.
  return Figure{c / impl_->ghz, c};
}

double Bench::tsc_ghz() const { return impl_->ghz; }

Figure median(std::vector<Figure> v) {
  // ns and cycles get separate medians. Within one Bench they differ by a constant factor, so both
  // describe the same repetition.
  std::vector<double> ns, cycles;
  for (const Figure& f : v) ns.push_back(f.ns), cycles.push_back(f.cycles);
  return Figure{median_of(ns), median_of(cycles)};
}

double Bench::max_difference(const Subject& s, Op op, Scene sc) {
  // Returns 0 when there is nothing to compare, which looks the same as full agreement.
  // print_agreement therefore checks available before it calls.
  if (s.baseline || !available(s, op)) return 0.0;
  const ImageDescriptor* d = impl_->descriptor(op, sc);
  const host::Slot fn = impl_->address(s, op);
  double worst = 0.0;
  auto diff = [&worst](__m128 a, __m128 b) {
    float x[4], y[4];
    _mm_storeu_ps(x, a);
    _mm_storeu_ps(y, b);
    for (int k = 0; k < 4; ++k) {
      const double e = x[k] > y[k] ? double(x[k]) - y[k] : double(y[k]) - x[k];
      if (!(e <= worst)) worst = e;  // a NaN difference is the worst
    }
  };
  if (op == Op::write_texel || op == Op::write_run) {
    // Write row 0 both ways and compare the stored channels.
    const unsigned n = unsigned(d->size[0]);
    std::vector<int16_t> mine(4 * n), theirs(4 * n);
    const Subject base = baseline_subject();
    // Both writers fill row 0 of the same image, so the first result must be copied out before the
    // second run overwrites it. theirs holds the scalar result and mine the library's.
    run(base, op, sc, 0, 1);
    memcpy(theirs.data(), d->texels, 8 * n);
    run(s, op, sc, 0, 1);
    memcpy(mine.data(), d->texels, 8 * n);
    for (unsigned i = 0; i < 4 * n; ++i) {
      const int e = mine[i] > theirs[i] ? mine[i] - theirs[i] : theirs[i] - mine[i];
      // Converts a difference in stored steps to the channel scale, so a result one step off
      // counts as about 0.00003.
      if (e / 32767.0 > worst) worst = e / 32767.0;
    }
    return worst;
  }
  const Kind kind = info(op).kind;
  if (kind == Kind::span) {
    // Row 1: the span read against its four-sample stand-in, group by group.
    const Subject partner = partner_subject(s.build);
    if (!available(partner, op)) return 0.0;
    const uint64_t count = impl_->span_row(s, op, d, 1);
    const Pattern& p = impl_->pattern(op, sc, d);
    // Must give the same y as span_row does for row 1, or the two sides would sample different
    // places.
    const float y = p.y0 + float(1 % p.rows) * p.dy;
    const QuadLoop loop = impl_->loop(partner, op);
    const void* quad = reinterpret_cast<const void*>(impl_->address(partner, op));
    for (unsigned q = 0; q < p.calls; ++q) {
      loop(quad, d, p.coords + p.record * q, 1, g_out, _mm_set1_ps(y));
      // The second bound skips lanes added when the count was rounded up to a group of four, for
      // which the span wrote no result.
      for (unsigned k = 0; k < 4 && 4 * q + k < count; ++k) {
        const uint64_t i = 4 * q + k;
        if (info(op).plain) {
          // In the plain layout a sample's four channels are adjacent. In the other one g_out
          // holds four values of one channel after another, so lane k is gathered from k, 4 + k, 8
          // + k and 12 + k.
          diff(_mm_load_ps(g_out + 4 * k), _mm_load_ps(g_span + 4 * i));
        } else {
          diff(_mm_setr_ps(g_out[k], g_out[4 + k], g_out[8 + k], g_out[12 + k]),
               _mm_setr_ps(g_span[i], g_span[2048 + i], g_span[4096 + i], g_span[6144 + i]));
        }
      }
    }
    return worst;
  }
  if (kind == Kind::quad || kind == Kind::quad_body || kind == Kind::octet ||
      kind == Kind::quad3d) {
    // Row 1 of the pattern, one call at a time, against the scalar sampler.
    const Pattern& p = impl_->pattern(op, sc, d);
    const float y = p.y0 + float(1 % p.rows) * p.dy;
    const ReadFn scalar = scalar_of(op);
    for (unsigned q = 0; q < p.calls; ++q) {
      // Calls are issued one at a time here because each one overwrites g_out, and its lanes must
      // be compared before the next.
      const float* c = p.coords + p.record * q;
      if (kind == Kind::quad_body) {
        // The body loop keeps its results in its own frame: call it here.
        using StoreFn = void (*)(const ImageDescriptor*, float*, __m128, __m128);
        reinterpret_cast<StoreFn>(const_cast<void*>(impl_->callee(s, op)))(
            d, g_out, _mm_load_ps(c), _mm_add_ps(_mm_set1_ps(y), _mm_load_ps(c + 4)));
      } else {
        impl_->loop(s, op)(impl_->callee(s, op), d, c, 1, g_out, _mm_set1_ps(y));
      }
      const bool three = kind == Kind::quad3d;
      for (unsigned k = 0; k < p.lanes; ++k)
        diff(_mm_load_ps(g_out + 4 * k),
             scalar(d, _mm_setr_ps(c[k], y + c[p.lanes + k], three ? c[2 * p.lanes + k] : 0, 0)));
    }
    return worst;
  }
  const float step = sc == Scene::magnified ? 0.93f : 3.7f;
  const float width = d->size[0], height = d->size[1];
  const unsigned cols = unsigned(width / step);
  const bool normalized = op != Op::int_read_2d;
  const float sx = normalized ? 1.0f / width : 1.0f, sy = normalized ? 1.0f / height : 1.0f;
  const float z = op == Op::trilinear_3d ? 0.5f : op == Op::bilinear_array ? 1.0f : 0.0f;
  for (unsigned i = 0; i < cols; ++i) {
    // Compares one fixed row, at 0.25 + 7 * step: 6.76 texels down in the magnified scene and
    // 26.15 in the other. The scale and depth rules repeat those of run, so change both together.
    const __m128 c = _mm_setr_ps((0.25f + float(i) * step) * sx, (0.25f + 7 * step) * sy, z, 0);
    if (kind == Kind::read) {
      diff(reinterpret_cast<ReadFn>(fn)(d, c), scalar_of(op)(d, c));
    } else {
      const __m128i q = _mm_cvttps_epi32(c);
      diff(reinterpret_cast<ReadIntFn>(fn)(d, q), scalar_int_read_2d(d, q));
    }
  }
  return worst;
}

// Prints the larger difference of an op's scenes. For spans the reference is the four-sample read,
// as max_difference decides.
void print_agreement(FILE* out, Bench& bench, const Subject& s) {
  fprintf(out, "scalar baseline against %s, largest difference over one row:", s.name().c_str());
  bool any = false;
  for (Op op : kOps) {
    if (!bench.available(s, op)) continue;
    double worst = 0.0;
    for (Scene sc : kScenes)
      if (op_has_scene(op, sc)) {
        const double e = bench.max_difference(s, op, sc);
        if (!(e <= worst)) worst = e;
      }
    fprintf(out, "%s %s %.2g", any ? "," : "", op_name(op), worst);
    any = true;
  }
  fprintf(out, "%s\n", any ? "" : " nothing built");
}

uint32_t Bench::checksum() const {
  // Folds the raw bits of all stored results, so that the work has a visible use. The value
  // depends on how many rows fitted in the time, so it is not a constant to compare between runs.
  uint32_t c = g_checksum;
  for (const __m128& v : g_sink) {
    uint32_t w[4];
    memcpy(w, &v, 16);
    c ^= w[0] ^ w[1] ^ w[2] ^ w[3];
  }
  return c;
}

// ---------------------------------------------------------------------------

namespace {

const Figure* find(const Figures& f, const std::string& subject, Op op, Scene sc) {
  // Null means the case was not measured. The printers rely on this to show a dash or "not built"
  // instead of a zero time.
  auto it = f.find(Key{subject, op, sc});
  return it == f.end() ? nullptr : &it->second;
}

}  // namespace

void print_table(FILE* out, const Figures& f, const std::vector<std::string>& subjects) {
  fprintf(out, "%-19s %-13s %14s", "per sample", "scene", "scalar ns cyc");
  for (const std::string& s : subjects) fprintf(out, " | %6s ns   cyc  speedup", s.c_str());
  fprintf(out, "\n");
  for (Op op : kOps)
    for (Scene sc : kScenes) {
      // Spans are left out because they have no scalar figure; print_span_table lists them.
      if (!op_has_scene(op, sc) || is_span_op(op)) continue;
      const Figure* base = find(f, "scalar", op, sc);
      bool any = base != nullptr;
      for (const std::string& s : subjects) any = any || find(f, s, op, sc);
      if (!any) continue;
      fprintf(out, "%-19s %-13s", op_name(op), scene_label(op, sc));
      if (base)
        fprintf(out, " %7.2f %6.1f", base->ns, base->cycles);
      else
        fprintf(out, " %14s", "-");
      for (const std::string& s : subjects) {
        const Figure* g = find(f, s, op, sc);
        if (!g) {
          // call_only cannot exist for a library build, so it gets a dash instead of a hint that
          // something is absent.
          fprintf(out, " | %24s", op == Op::call_only ? "-" : "not built");
          continue;
        }
        fprintf(out, " | %9.2f %5.1f", g->ns, g->cycles);
        // Above 1 means the library is faster: 12 ns scalar against 3 ns gives 4.0x. Without a
        // scalar figure the column still gets its width, which keeps the later columns aligned.
        if (base)
          fprintf(out, " %7.1fx", base->ns / g->ns);
        else
          fprintf(out, " %8s", "-");
      }
      fprintf(out, "\n");
    }
  fprintf(out,
          "(cyc: TSC ticks; speedup: scalar time / library time, same run; every figure includes "
          "the host loop and call, as the first row shows)\n");
}

void print_span_table(FILE* out, const Figures& f, const std::vector<std::string>& subjects) {
  bool any = false;
  for (Op op : kOps)
    for (const std::string& s : subjects) any = any || (is_span_op(op) && find(f, s, op, Scene::magnified));
  // Prints nothing at all, not even a heading, when no subject has a span figure.
  if (!any) return;
  fprintf(out, "\n%-19s %-11s", "span per sample", "scene");
  for (const std::string& s : subjects) fprintf(out, " | %6s span ns cyc  read4 ns cyc  gain", s.c_str());
  fprintf(out, "\n");
  for (Op op : kOps) {
    if (!is_span_op(op)) continue;
    fprintf(out, "%-19s %-11s", op_name(op), scene_label(op, Scene::magnified));
    for (const std::string& s : subjects) {
      const Figure* a = find(f, s, op, Scene::magnified);
      // The key is rebuilt from the build name and must equal what Subject::name returns for a
      // partner.
      const Figure* b = find(f, s + " read4", op, Scene::magnified);
      if (a)
        fprintf(out, " | %11.2f %5.1f", a->ns, a->cycles);
      else
        fprintf(out, " | %17s", "not built");
      if (b)
        fprintf(out, " %8.2f %5.1f", b->ns, b->cycles);
      else
        fprintf(out, " %14s", "-");
      if (a && b)
        fprintf(out, " %5.2fx", b->ns / a->ns);
      else
        fprintf(out, " %6s", "-");
    }
    fprintf(out, "\n");
  }
  fprintf(out,
          "(cm: channel-major; read4: the four-sample read of the same setting and layout at the "
          "same positions, one call a group; gain: read4 time / span time, same run)\n");
}

int print_targets(FILE* out, const Figures& f, const std::vector<std::string>& subjects) {
  // Counts the targets that were measured and missed. Those without figures print n/a and do not
  // count, so a result of 0 does not show that everything was measured.
  int missed = 0;
  auto line = [&](const std::string& what, bool measured, bool met, const char* fmt, double v) {
    if (!measured) {
      fprintf(out, "target %-56s n/a (not built)\n", what.c_str());
      return;
    }
    char figure[64];
    // fmt must contain exactly one conversion for a double, since v is the one value passed.
    snprintf(figure, sizeof figure, fmt, v);
    fprintf(out, "target %-56s %s (%s)\n", what.c_str(), met ? "met" : "MISSED", figure);
    missed += !met;
  };
  for (const std::string& s : subjects)
    for (Scene sc : kScenes) {
      const Figure* g = find(f, s, Op::bilinear_2d, sc);
      line(s + " bilinear 2D read <= 20 cyc, " + scene_label(Op::bilinear_2d, sc), g, g && g->cycles <= 20.0,
           "%.1f cyc", g ? g->cycles : 0.0);
    }
  // The comparison between builds needs both sets of figures. probe_run passes a single subject,
  // so this block is skipped there.
  const bool both = std::find(subjects.begin(), subjects.end(), "SSE3") != subjects.end() &&
                    std::find(subjects.begin(), subjects.end(), "SSE41") != subjects.end();
  if (both)
    for (Op op : kOps)
      for (Scene sc : kScenes) {
        if (!op_has_scene(op, sc) || is_span_op(op)) continue;
        const Figure* a = find(f, "SSE3", op, sc);
        const Figure* b = find(f, "SSE41", op, sc);
        // The 0.0 is a placeholder that avoids reading a null figure; line prints n/a in that case
        // before it looks at the ratio.
        const double r = a && b ? a->cycles / b->cycles : 0.0;
        line(std::string("SSE3 <= 1.3x SSE41, ") + op_name(op) + ", " + scene_label(op, sc), a && b,
             r <= 1.3, "%.2fx", r);
      }
  struct Limit {
    Op op;
    double cycles;
    const char* what;
  };
  const Limit limits[] = {{Op::read4_nearest_run, 4.0, "four-sample nearest row run <= 4 cyc/sample"},
                          {Op::read4_linear_contiguous, 6.0, "four-sample contiguous_run <= 6 cyc/sample"},
                          {Op::read4_linear_gather, 12.0, "four-sample bilinear gather <= 12 cyc/sample"}};
  for (const std::string& s : subjects)
    for (const Limit& l : limits) {
      const Figure* g = find(f, s, l.op, Scene::magnified);
      line(s + " " + l.what, g, g && g->cycles <= l.cycles, "%.1f cyc", g ? g->cycles : 0.0);
    }
  // Each pair times the same samples through the table entry and directly through its store
  // function, so the ratio shows what the entry adds: 4.4 against 4.0 cycles is 1.10x, right at
  // the limit.
  const std::pair<Op, Op> adapters[] = {{Op::read4_nearest_run, Op::read4_nearest_run_body},
                                        {Op::read4_linear_contiguous, Op::read4_linear_contiguous_body}};
  for (const std::string& s : subjects)
    for (const auto& [entry, body] : adapters) {
      const Figure* a = find(f, s, entry, Scene::magnified);
      const Figure* b = find(f, s, body, Scene::magnified);
      const double r = a && b ? a->cycles / b->cycles : 0.0;
      line(s + " adapter <= 1.1x body, " + op_name(entry), a && b, r <= 1.1, "%.2fx", r);
    }
  return missed;
}

void probe_run(FILE* out, const host::Library& lib, host::Build b) {
  // Comes before the Bench is initialised so that calibration and timing use the same processor.
  // The result is ignored: if pinning fails, the run goes on unpinned.
  pin_to_current_cpu();
  Bench bench;
  std::string error;
  if (!bench.init(lib, &error)) {
    fprintf(out, "throughput: %s\n", error.c_str());
    return;
  }
  const auto t0 = Clock::now();
  const double ghz = bench.tsc_ghz();
  const Subject lib_subject = library_subject(b), base = baseline_subject();
  struct Case {
    Subject s;
    Op op;
    Scene sc;
  };
  // Only available cases enter the list, so the timing loop needs no checks. Scalar, library and
  // partner cases of an op are neighbours and are timed close together.
  std::vector<Case> cases;
  for (Op op : kOps)
    for (Scene sc : kScenes) {
      if (!op_has_scene(op, sc)) continue;
      if (bench.available(base, op)) cases.push_back({base, op, sc});
      if (bench.available(lib_subject, op)) cases.push_back({lib_subject, op, sc});
      if (bench.available(partner_subject(b), op)) cases.push_back({partner_subject(b), op, sc});
    }
  // Repetitions interleaved over all cases, so a drifting clock moves every
  // figure alike and the ratios hold.
  constexpr int kRepetitions = 5;
  // reps[i] belongs to cases[i]. With 5 repetitions of at least 2 ms each, 100 cases take a second
  // or more.
  std::vector<std::vector<Figure>> reps(cases.size());
  for (int k = 0; k < kRepetitions; ++k)
    for (size_t i = 0; i < cases.size(); ++i)
      reps[i].push_back(bench.measure_once(cases[i].s, cases[i].op, cases[i].sc, 2.0));
  Figures f;
  for (size_t i = 0; i < cases.size(); ++i)
    f[Key{cases[i].s.name(), cases[i].op, cases[i].sc}] = median(reps[i]);
  // Taken after the measurements, while the core is still busy, so it can be set against the tick
  // rate when reading the cycle columns.
  const double core = core_ghz_estimate();
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  fprintf(out,
          "\nthroughput of %s, one core, medians of %d interleaved repetitions of row medians (%.2f s; checksum "
          "%08x)\nTSC %.3f GHz against steady_clock; core clock now about %.2f GHz (add chain)\n",
          host::build_name(b), kRepetitions, s, bench.checksum(), ghz, core);
  print_table(out, f, {lib_subject.name()});
  print_span_table(out, f, {lib_subject.name()});
  // Runs after the timing is finished, so its extra calls and its writes to the shared images
  // cannot affect the figures.
  print_agreement(out, bench, lib_subject);
  print_targets(out, f, {lib_subject.name()});
}

}  // namespace throughput
