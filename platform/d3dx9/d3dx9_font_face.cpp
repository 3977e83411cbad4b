// Face resolution and glyph rendering for the overlay font, as GDI sizes, places and
// shades a TrueType font for D3DX (its public documentation and its observed behaviour).
// - Face: fontconfig's order for the request; the best face with Japanese when the
//   request needs it, and a proportional one first when the family names itself
//   proportional, as Japanese faces do with a "Ｐ" (ＭＳ Ｐゴシック against ＭＳ ゴシック).
// - Size: a positive height is the cell height. The VDMX table's entry for a 1:1 device
//   with the largest size that fits decides it where the font has one; otherwise the em
//   is height × unitsPerEm / (usWinAscent + usWinDescent), rounded, and one less when the
//   rounded ascent and descent would exceed the height. A negative height is the em.
// - Width: a requested average width scales glyphs horizontally by its ratio to the
//   face's own average (xAvgCharWidth at that em, rounded) after hinting.
// - Glyphs: hinted outlines (FreeType's TrueType interpreter), anti-aliased coverage in
//   GGO_GRAY8_BITMAP's 65 levels (level = coverage × 65 / 256, alpha = level × 255 / 64),
//   placed from the caret by their bitmap origin with the baseline at the ascent, and
//   clipped to the line (ascent above the baseline, descent below).
// - Advances: a fixed-pitch face (post's isFixedPitch or a monospaced PANOSE proportion)
//   steps narrow glyphs by the average width and wide ones by twice it; a proportional
//   face steps each glyph by its hinted advance, scaled and rounded up.
// fontconfig is started for each face that is opened and finished right after it.
// One FreeType library serves every face; it lives until the process ends.
#include "platform/d3dx9/d3dx9_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#define FONT_FACE_MAX_CELL 1024
#define FONT_FACE_MAX_INK 4096       // largest glyph bitmap side rendered, pixels
#define FONT_FACE_PANOSE_MONOSPACED 9
#define FONT_FACE_FULL_WIDTH_P "\xEF\xBC\xB0"  // "Ｐ"

struct FontFace {
    FT_Face face;
    int ascent;
    int descent;
    int average;          // average character width, pixels
    int natural_average;  // the face's own at this em
    bool fixed_pitch;
    std::vector<uint8_t> alpha;
};

struct VerticalMetrics {
    int ppem;
    int ascent;
    int descent;
};

static FT_Library g_library;

static FT_Library library() {
    if (g_library == nullptr && FT_Init_FreeType(&g_library) != 0) g_library = nullptr;
    return g_library;
}

static bool has_language(FcPattern* font, const char* language) {
    FcLangSet* languages = nullptr;
    if (FcPatternGetLangSet(font, FC_LANG, 0, &languages) != FcResultMatch) return false;
    return FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>(language)) !=
           FcLangDifferentLang;
}

// fontconfig marks monospaced and dual-width faces; a proportional face has no spacing.
static bool is_proportional(FcPattern* font) {
    int spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
    return spacing == FC_PROPORTIONAL;
}

// The chosen installed face for the request, or none; the caller destroys it.
static FcPattern* choose(const FontFaceRequest& request) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return nullptr;
    const bool named = request.family != nullptr && request.family[0] != '\0';
    if (named) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.family));
    }
    if (request.japanese) {
        FcLangSet* languages = FcLangSetCreate();
        if (languages != nullptr) {
            FcLangSetAdd(languages, reinterpret_cast<const FcChar8*>("ja"));
            FcPatternAddLangSet(pattern, FC_LANG, languages);
            FcLangSetDestroy(languages);
        }
    }
    if (request.weight != 0) {
        int weight = static_cast<int>(std::min(request.weight, 1000u));
        FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    }
    FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);

    FcFontSet* sorted = nullptr;
    if (FcConfigSubstitute(nullptr, pattern, FcMatchPattern)) {
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    }
    FcPatternDestroy(pattern);
    if (sorted == nullptr) return nullptr;

    const bool proportional = named && std::strstr(request.family, FONT_FACE_FULL_WIDTH_P) != nullptr;
    FcPattern* first = nullptr;
    FcPattern* chosen = nullptr;
    for (int i = 0; i < sorted->nfont && chosen == nullptr; ++i) {
        FcPattern* font = sorted->fonts[i];
        if (request.japanese && !has_language(font, "ja")) continue;
        if (first == nullptr) first = font;
        if (!proportional || is_proportional(font)) chosen = font;
    }
    if (chosen == nullptr) chosen = first;
    if (chosen != nullptr) FcPatternReference(chosen);
    FcFontSetDestroy(sorted);
    return chosen;
}

static FT_Face load(FcPattern* font) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return nullptr;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    FT_Library lib = library();
    FT_Face face = nullptr;
    if (lib == nullptr ||
        FT_New_Face(lib, reinterpret_cast<const char*>(file), index, &face) != 0) {
        return nullptr;
    }
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    return face;
}

static unsigned be16(const uint8_t* bytes) { return static_cast<unsigned>(bytes[0] << 8 | bytes[1]); }

// The VDMX entry for the height on a 1:1 device, from the first ratio range that takes
// 1:1 (all zero: any ratio). A positive height takes the largest size whose yMax - yMin
// fits, a negative one the entry of its size. False when the font has no usable entry.
static bool vdmx_metrics(FT_Face face, int height, VerticalMetrics* out) {
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, TTAG_VDMX, 0, nullptr, &length) != 0 || length < 6) return false;
    std::vector<uint8_t> table(length);
    if (FT_Load_Sfnt_Table(face, TTAG_VDMX, 0, table.data(), &length) != 0) return false;
    const size_t ratios = be16(&table[4]);
    const size_t offsets = 6 + ratios * 4;
    if (offsets + ratios * 2 > length) return false;
    for (size_t r = 0; r < ratios; ++r) {
        const uint8_t* range = &table[6 + r * 4];
        const unsigned x_ratio = range[1], y_start = range[2], y_end = range[3];
        const bool any = x_ratio == 0 && y_start == 0 && y_end == 0;
        if (!any && (y_start > x_ratio || x_ratio > y_end)) continue;
        const size_t group = be16(&table[offsets + r * 2]);
        if (group + 4 > length) return false;
        const size_t records = be16(&table[group]);
        if (group + 4 + records * 6 > length) return false;
        bool found = false;
        for (size_t i = 0; i < records; ++i) {
            const uint8_t* entry = &table[group + 4 + i * 6];
            const int ppem = static_cast<int>(be16(entry));
            const int y_max = static_cast<int16_t>(be16(entry + 2));
            const int y_min = static_cast<int16_t>(be16(entry + 4));
            if (ppem == 0 || ppem > FONT_FACE_MAX_CELL || y_max <= y_min) continue;
            const bool fits = height < 0 ? ppem == -height
                                         : y_max - y_min <= height && (!found || ppem > out->ppem);
            if (!fits) continue;
            *out = VerticalMetrics{ppem, y_max, -y_min};
            found = true;
        }
        return found;
    }
    return false;
}

static int scale_units(long units, int ppem, long units_per_em) {
    return static_cast<int>((units * ppem + units_per_em / 2) / units_per_em);
}

// The em, ascent and descent from usWinAscent and usWinDescent (hhea's ascender and
// descender when the font has no OS/2 values, 4/5 and 1/5 of the em when neither).
static VerticalMetrics win_metrics(FT_Face face, const TT_OS2* os2, int height) {
    const long units_per_em = face->units_per_EM;
    long ascender = os2 != nullptr ? os2->usWinAscent : 0;
    long descender = os2 != nullptr ? os2->usWinDescent : 0;
    if (ascender + descender == 0) {
        ascender = face->ascender;
        descender = -face->descender;
    }
    if (ascender < 0 || descender < 0 || ascender + descender == 0) {
        ascender = units_per_em * 4 / 5;
        descender = units_per_em - ascender;
    }
    const long span = ascender + descender;
    int ppem = height < 0 ? -height : static_cast<int>((height * units_per_em + span / 2) / span);
    ppem = std::clamp(ppem, 1, FONT_FACE_MAX_CELL);
    if (height > 0 && ppem > 1 &&
        scale_units(ascender, ppem, units_per_em) + scale_units(descender, ppem, units_per_em) >
            height) {
        --ppem;
    }
    return VerticalMetrics{ppem, scale_units(ascender, ppem, units_per_em),
                           scale_units(descender, ppem, units_per_em)};
}

FontFace* font_face_open(const FontFaceRequest& request) {
    if (request.height == 0 || request.height > FONT_FACE_MAX_CELL ||
        request.height < -FONT_FACE_MAX_CELL || request.width > FONT_FACE_MAX_CELL / 2) {
        return nullptr;
    }
    FcPattern* font = choose(request);
    FT_Face face = font != nullptr ? load(font) : nullptr;
    if (font != nullptr) FcPatternDestroy(font);
    // Nothing of fontconfig is needed once the face is open: finishing it gives back all
    // it holds, including what it would otherwise never free.
    FcFini();
    if (face == nullptr) return nullptr;

    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    VerticalMetrics metrics{};
    if (!vdmx_metrics(face, request.height, &metrics)) metrics = win_metrics(face, os2, request.height);
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(metrics.ppem)) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    auto* result = new (std::nothrow) FontFace{};
    if (result == nullptr) {
        FT_Done_Face(face);
        return nullptr;
    }
    result->face = face;
    result->ascent = metrics.ascent;
    result->descent = metrics.descent;
    result->natural_average = std::max(
        os2 != nullptr && os2->xAvgCharWidth > 0
            ? scale_units(os2->xAvgCharWidth, metrics.ppem, face->units_per_EM)
            : (metrics.ppem + 1) / 2,
        1);
    result->average = request.width != 0 ? static_cast<int>(request.width) : result->natural_average;
    result->fixed_pitch =
        FT_IS_FIXED_WIDTH(face) || (os2 != nullptr && os2->panose[3] == FONT_FACE_PANOSE_MONOSPACED);
    if (result->average != result->natural_average) {
        // Outlines are scaled after hinting; metrics stay those of the unscaled glyph.
        FT_Matrix matrix{static_cast<FT_Fixed>((static_cast<long long>(result->average) << 16) /
                                               result->natural_average),
                         0, 0, 0x10000};
        FT_Set_Transform(face, &matrix, nullptr);
    }
    return result;
}

void font_face_close(FontFace* face) {
    if (face == nullptr) return;
    FT_Done_Face(face->face);
    delete face;
}

int font_face_ascent(const FontFace* face) { return face->ascent; }
int font_face_descent(const FontFace* face) { return face->descent; }

const char* font_face_family(const FontFace* face) {
    return face->face->family_name != nullptr ? face->face->family_name : "";
}

// GDI's caret step for a glyph of the given hinted advance (26.6 pixels, unscaled).
static int advance_of(const FontFace* face, FT_Pos hinted) {
    const long long denominator = static_cast<long long>(face->natural_average) * 64;
    const int scaled =
        static_cast<int>((std::max<FT_Pos>(hinted, 0) * face->average + denominator - 1) / denominator);
    if (!face->fixed_pitch) return scaled;
    return scaled > face->average ? 2 * face->average : face->average;
}

// Alpha for a coverage byte, through GGO_GRAY8_BITMAP's 65 levels.
static uint8_t alpha_of(unsigned coverage) { return static_cast<uint8_t>(coverage * 65 / 256 * 255 / 64); }

bool font_face_render(FontFace* face, char32_t code_point, GlyphBitmap* glyph) {
    *glyph = GlyphBitmap{};
    FT_Face ft = face->face;
    if (FT_Load_Glyph(ft, FT_Get_Char_Index(ft, code_point), FT_LOAD_NO_BITMAP) != 0) return false;
    glyph->advance = advance_of(face, ft->glyph->metrics.horiAdvance);
    FT_BBox box{};
    FT_Outline_Get_CBox(&ft->glyph->outline, &box);
    if (box.xMax - box.xMin > FONT_FACE_MAX_INK * 64 || box.yMax - box.yMin > FONT_FACE_MAX_INK * 64 ||
        FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        return true;
    }
    const FT_Bitmap& bitmap = ft->glyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.buffer == nullptr || bitmap.pitch <= 0) {
        return true;
    }
    // Rows of the bitmap inside the line, and the ink box among them.
    const int line = face->ascent + face->descent;
    const int top = face->ascent - ft->glyph->bitmap_top;
    const int first_row = std::max(0, -top);
    const int end_row = std::min(static_cast<int>(bitmap.rows), line - top);
    int min_x = static_cast<int>(bitmap.width), max_x = -1, min_y = end_row, max_y = -1;
    for (int row = first_row; row < end_row; ++row) {
        const unsigned char* source = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
        for (int column = 0; column < static_cast<int>(bitmap.width); ++column) {
            if (alpha_of(source[column]) == 0) continue;
            min_x = std::min(min_x, column);
            max_x = std::max(max_x, column);
            min_y = std::min(min_y, row);
            max_y = std::max(max_y, row);
        }
    }
    if (max_x < 0) return true;
    const int width = max_x - min_x + 1, height = max_y - min_y + 1;
    face->alpha.resize(static_cast<size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
        const unsigned char* source =
            bitmap.buffer + static_cast<long>(min_y + row) * bitmap.pitch + min_x;
        uint8_t* out = face->alpha.data() + static_cast<size_t>(row) * width;
        for (int column = 0; column < width; ++column) out[column] = alpha_of(source[column]);
    }
    glyph->left = ft->glyph->bitmap_left + min_x;
    glyph->top = top + min_y;
    glyph->width = width;
    glyph->height = height;
    glyph->alpha = face->alpha.data();
    return true;
}
