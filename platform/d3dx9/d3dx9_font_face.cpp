// Face resolution and glyph rendering for the overlay font. fontconfig picks the face:
// the requested family first, and when that face lacks a required language, the best
// installed face that has it. FreeType renders 8-bit anti-aliased coverage, scaled so
// that the face's ascender to descender spans the cell height, each glyph centred on
// its cell and squeezed horizontally when its advance is wider than the cell.
// fontconfig is started for each face that is opened and finished right after it.
// One FreeType library serves every face; it lives until the process ends.
#include "platform/d3dx9/d3dx9_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cstring>
#include <new>

#define FONT_FACE_MAX_CELL 1024

struct FontFace {
    FT_Face face;
    int cell_height;
    int half_width;
    int baseline;  // from the cell top, in pixels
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

// The best match for the request, with or without its family; the caller destroys it.
static FcPattern* match(const FontFaceRequest& request, bool with_family) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return nullptr;
    if (with_family && request.family != nullptr && request.family[0] != '\0') {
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

    FcPattern* found = nullptr;
    if (FcConfigSubstitute(nullptr, pattern, FcMatchPattern)) {
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        found = FcFontMatch(nullptr, pattern, &result);
    }
    FcPatternDestroy(pattern);
    if (found != nullptr && request.japanese && !has_language(found, "ja")) {
        FcPatternDestroy(found);
        found = nullptr;
    }
    return found;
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

FontFace* font_face_open(const FontFaceRequest& request) {
    if (request.height == 0 || request.height > FONT_FACE_MAX_CELL ||
        request.height < -FONT_FACE_MAX_CELL || request.width > FONT_FACE_MAX_CELL / 2) {
        return nullptr;
    }
    FcPattern* font = match(request, true);
    if (font == nullptr) font = match(request, false);
    FT_Face face = font != nullptr ? load(font) : nullptr;
    if (font != nullptr) FcPatternDestroy(font);
    // Nothing of fontconfig is needed once the face is open: finishing it gives back all
    // it holds, including what it would otherwise never free.
    FcFini();
    if (face == nullptr) return nullptr;

    // Ascender to descender in font units; the em square when the face gives none.
    long span = static_cast<long>(face->ascender) - face->descender;
    long ascender = face->ascender;
    if (span <= 0 || ascender < 0 || ascender > span) {
        span = face->units_per_EM;
        ascender = face->units_per_EM * 4 / 5;
    }
    int cell_height = request.height > 0
                          ? request.height
                          : static_cast<int>((-request.height * span + face->units_per_EM / 2) /
                                             face->units_per_EM);
    cell_height = std::max(cell_height, 1);
    // Pixels per em in 26.6, so that the span fills the cell height.
    FT_F26Dot6 ppem = static_cast<FT_F26Dot6>(
        (static_cast<long long>(cell_height) * 64 * face->units_per_EM + span / 2) / span);
    if (FT_Set_Char_Size(face, ppem, ppem, 72, 72) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    auto* result = new (std::nothrow) FontFace{};
    if (result == nullptr) {
        FT_Done_Face(face);
        return nullptr;
    }
    result->face = face;
    result->cell_height = cell_height;
    result->half_width =
        request.width != 0 ? static_cast<int>(request.width) : std::max((cell_height + 1) / 2, 1);
    result->baseline = static_cast<int>((ascender * cell_height + span / 2) / span);
    return result;
}

void font_face_close(FontFace* face) {
    if (face == nullptr) return;
    FT_Done_Face(face->face);
    delete face;
}

int font_face_cell_height(const FontFace* face) { return face->cell_height; }

int font_face_cell_width(const FontFace* face, bool full_width) {
    return full_width ? face->half_width * 2 : face->half_width;
}

bool font_face_render(FontFace* face, char32_t code_point, bool full_width, uint8_t* coverage,
                      GlyphInk* ink) {
    const int cell_width = font_face_cell_width(face, full_width);
    const int cell_height = face->cell_height;
    std::memset(coverage, 0, static_cast<size_t>(cell_width) * cell_height);
    *ink = GlyphInk{};

    FT_Face ft = face->face;
    FT_UInt glyph = FT_Get_Char_Index(ft, code_point);
    FT_Fixed advance = 0;  // 16.16 pixels
    if (FT_Get_Advance(ft, glyph, FT_LOAD_NO_BITMAP, &advance) != 0) return false;

    // Squeeze a glyph wider than its cell; otherwise centre it.
    FT_Matrix matrix{0x10000, 0, 0, 0x10000};
    FT_Fixed cell_fixed = static_cast<FT_Fixed>(cell_width) << 16;
    if (advance > cell_fixed) {
        matrix.xx = FT_DivFix(cell_fixed, advance);
        advance = cell_fixed;
    }
    FT_Set_Transform(ft, &matrix, nullptr);
    FT_Error error = FT_Load_Glyph(ft, glyph, FT_LOAD_NO_BITMAP);
    if (error == 0) error = FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL);
    FT_Set_Transform(ft, nullptr, nullptr);
    if (error != 0) return false;

    const FT_Bitmap& bitmap = ft->glyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.buffer == nullptr || bitmap.pitch <= 0) {
        return true;
    }
    int pen = static_cast<int>(((cell_fixed - advance) / 2 + 0x8000) >> 16);
    int left = pen + ft->glyph->bitmap_left;
    int top = face->baseline - ft->glyph->bitmap_top;
    int min_x = cell_width, min_y = cell_height, max_x = -1, max_y = -1;
    for (int row = 0; row < static_cast<int>(bitmap.rows); ++row) {
        int y = top + row;
        if (y < 0 || y >= cell_height) continue;
        const unsigned char* source = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
        for (int column = 0; column < static_cast<int>(bitmap.width); ++column) {
            int x = left + column;
            if (x < 0 || x >= cell_width || source[column] == 0) continue;
            coverage[y * cell_width + x] = source[column];
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
            min_y = std::min(min_y, y);
            max_y = std::max(max_y, y);
        }
    }
    if (max_x >= 0) *ink = GlyphInk{min_x, min_y, max_x - min_x + 1, max_y - min_y + 1};
    return true;
}
