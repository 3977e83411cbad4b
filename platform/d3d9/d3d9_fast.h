// The span table: fast spans as rows with explicit preconditions over the general span,
// which is always right. Not for use outside platform/d3d9.
#pragma once

#include "platform/d3d9/d3d9_pixel.h"

// The span for a shade: the first fast row whose precondition holds, else the general
// span. name receives the row's name ("general" for the general span).
SpanFn span_select(const Shade& shade, bool fast_paths, const char** name);

// Whether the processor runs the AVX2 rows, and those rows: texture spans of either
// filter, source over destination or copied, tinted or not, any addressing (with a form
// for power-of-two wrapped textures whose rows are their width apart).
bool avx2_available();
SpanFn span_texture_avx2(Filter filter, bool over, bool tinted, bool pow2_wrap);
// The same for shades whose s varies along x only and t along y only.
SpanFn span_aligned_avx2(Filter filter, bool over, bool tinted);
// Lets the rows use their AVX2 forms where the processor has it (the default), or not.
void span_allow_avx2(bool allowed);

// The general span: every filter, addressing mode, stage operation and blend factor.
void span_general(const Shade& shade, const Span* spans, int count);
