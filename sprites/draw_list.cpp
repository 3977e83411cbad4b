// The frame's draw list. Layers are gathered from 8 down to 0; a layer whose first list
// member has a non-zero key is sorted into descending key order by a quicksort with an
// explicit range stack (ranges of 11 entries or fewer are left alone) followed by one
// insertion sort over the whole layer. The order among equal keys is what these exact
// steps produce, and it decides which sprite is drawn over which. Dispatch hands each
// run of equal keys to its kind in one call. All storage is static.
#include "sprites/draw_list.h"

#include <cstring>

static DrawList g_draw_list;
static Sprite* g_scratch[SPRITE_MAX];
static int32_t g_range_lo[DRAW_SORT_STACK];
static int32_t g_range_hi[DRAW_SORT_STACK];
static int32_t g_range_depth;

DrawList& draw_list() { return g_draw_list; }

void draw_list_clear() { std::memset(&g_draw_list, 0, sizeof(g_draw_list)); }

static bool qualifies(const Sprite* s) {
    if ((s->flags & SPRITE_DRAWABLE) == 0) return false;
    uint32_t group = (s->flags & SPRITE_GROUP_MASK) >> SPRITE_GROUP_SHIFT;
    return sprite_pool().group_hidden[group] == 0;
}

static void insertion_sort_descending(Sprite** a, int32_t n) {
    for (int32_t k = 1; k < n; ++k) {
        Sprite* e = a[k];
        int32_t m = k - 1;
        while (m >= 0 && a[m]->sort_key < e->sort_key) {
            a[m + 1] = a[m];
            --m;
        }
        a[m + 1] = e;
    }
}

// Partitions ranges of more than DRAW_SORT_THRESHOLD + 1 entries; the larger part of each
// split is stored and the smaller one worked on at once, so the stack stays shallow.
static void quicksort_descending(Sprite** a, int32_t n) {
    int32_t lo = 0;
    int32_t hi = n - 1;
    g_range_depth = 0;
    for (;;) {
        if (hi - lo <= DRAW_SORT_THRESHOLD) {
            if (g_range_depth == 0) return;
            g_range_depth -= 1;
            lo = g_range_lo[g_range_depth];
            hi = g_range_hi[g_range_depth];
        }
        uint32_t pivot = a[(lo + hi) / 2]->sort_key;
        int32_t i = lo;
        int32_t j = hi;
        for (;;) {
            while (a[i]->sort_key > pivot) ++i;
            while (a[j]->sort_key < pivot) --j;
            if (i >= j) break;
            Sprite* t = a[i];
            a[i] = a[j];
            a[j] = t;
            ++i;
            --j;
        }
        int32_t left = i - lo;
        int32_t right = hi - j;
        if (left > right) {
            if (left > DRAW_SORT_THRESHOLD) {
                g_range_lo[g_range_depth] = lo;
                g_range_hi[g_range_depth] = i - 1;
                g_range_depth += 1;
            }
            lo = j + 1;
        } else {
            if (right > DRAW_SORT_THRESHOLD) {
                g_range_lo[g_range_depth] = j + 1;
                g_range_hi[g_range_depth] = hi;
                g_range_depth += 1;
            }
            hi = i - 1;
        }
    }
}

int32_t layer_gather_sorted(Sprite* head, Sprite** out) {
    int32_t n = 0;
    for (Sprite* s = head; s != nullptr; s = s->layer_next) {
        if (!qualifies(s)) continue;
        s->sort_key = s->base_key;
        SpriteSortBitsFn sort_bits = sprite_kind(s->kind).sort_bits;
        if (sort_bits != nullptr) s->sort_key |= sort_bits(s);
        g_scratch[n++] = s;
    }
    if (n > 1) {
        quicksort_descending(g_scratch, n);
        insertion_sort_descending(g_scratch, n);
    }
    int32_t copied = 0;
    for (int32_t k = 0; k < n; ++k) {
        if ((g_scratch[k]->flags & SPRITE_DRAWABLE) != 0) out[copied++] = g_scratch[k];
    }
    return copied;
}

int32_t layer_gather(Sprite* head, Sprite** out) {
    int32_t n = 0;
    for (Sprite* s = head; s != nullptr; s = s->layer_next) {
        if (qualifies(s)) out[n++] = s;
    }
    return n;
}

void draw_list_build() {
    g_draw_list.count = 0;
    int32_t n = 0;
    for (int32_t layer = SPRITE_LAYERS - 1; layer >= 0; --layer) {
        Sprite* head = sprite_pool().layer_head[layer];
        if (head == nullptr) continue;
        Sprite** out = &g_draw_list.entries[n];
        n += head->sort_key != 0 ? layer_gather_sorted(head, out) : layer_gather(head, out);
    }
    g_draw_list.count = n;
}

// Dispatches runs whose entries agree with the run's first entry on the key bits in
// `mask`; with `all_layers` false only runs starting in [first, last] are drawn.
static void render_runs(uint32_t mask, bool all_layers, int32_t first, int32_t last) {
    const int32_t count = g_draw_list.count;
    int32_t i = 0;
    while (i < count) {
        Sprite* s = g_draw_list.entries[i];
        const uint32_t key = s->sort_key & mask;
        int32_t j = i;
        while (j + 1 < count && (g_draw_list.entries[j + 1]->sort_key & mask) == key) ++j;
        SpriteBatchDrawFn batch_draw = sprite_kind(s->kind).batch_draw;
        bool in_range = all_layers || (first <= s->layer && s->layer <= last);
        if (in_range && batch_draw != nullptr) batch_draw(&g_draw_list.entries[i], j - i + 1);
        i = j + 1;
    }
}

void draw_list_render_layers(int32_t first, int32_t last) {
    render_runs(0xFFFFFFFFu, false, first, last);
}

void draw_list_render_all() { render_runs(0x00FFFFFFu, true, 0, 0); }

void sprite_group_set_visible(int32_t group, int32_t visible) {
    sprite_pool().group_hidden[group] = visible == 0 ? 1 : 0;
}

void sprite_groups_set_visible(int32_t visible) {
    for (int32_t g = 0; g < SPRITE_GROUPS; ++g) sprite_group_set_visible(g, visible);
}
