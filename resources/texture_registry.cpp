// The texture registry: every texture of the system in one list in registration order,
// each entry on the heap with a copy of its name and one reference to its texture.
// Marks are saved entry counts released newest first; a mark above the current count
// (released out of order) releases nothing. A failed load or creation leaves the
// registry exactly as it was. All textures are managed, so a device reset needs nothing.
// Beside the list, a tail pointer makes registering constant and a name index (the oldest
// entry of each name) makes finding constant: entries leave newest first, so an indexed
// entry leaves only with every later entry of its name.
#include "resources/texture_registry.h"

#include <cstdlib>
#include <cstring>

#include "platform/d3dx9/d3dx9.h"
#include "render/graphics.h"
#include "resources/texture_pack.h"
#include "sprites/quad_kind.h"
#include "util/name_index.h"

static TextureRegistry g_registry;
static TextureEntry* g_last;     // tail of the entry list; none when empty
static NameIndex g_by_name;      // the oldest entry of each name

TextureRegistry& texture_registry() { return g_registry; }

void texture_registry_init() {
    crop_table_release();
    std::memset(&g_registry, 0, sizeof(g_registry));
    g_last = nullptr;
    name_index_clear(&g_by_name);
    quad_tables_init();
    registry_mark(&g_registry.base_mark);
}

void texture_registry_shutdown() { registry_release_to(&g_registry.base_mark); }

// Appends a zeroed entry, lets `create` make its texture (and fill the image size), and
// completes the entry on success; on failure the entry is unlinked and freed again.
template <typename Create>
static TextureEntry* registry_add(const char* name, Create create) {
    TextureEntry* entry = static_cast<TextureEntry*>(std::calloc(1, sizeof(TextureEntry)));
    if (entry == nullptr) return nullptr;
    TextureEntry* const last_before = g_last;
    if (last_before != nullptr) last_before->next = entry;
    else g_registry.textures = entry;
    g_last = entry;
    const int32_t count_before = g_registry.count;
    g_registry.count += 1;

    IDirect3DTexture9* texture = nullptr;
    const bool created = create(entry, &texture) && texture != nullptr;
    const size_t name_size = std::strlen(name) + 1;
    char* name_copy = created ? static_cast<char*>(std::malloc(name_size)) : nullptr;
    if (name_copy != nullptr) std::memcpy(name_copy, name, name_size);
    if (name_copy == nullptr || !name_index_add(&g_by_name, name_copy, entry)) {
        if (texture != nullptr) texture->Release();
        if (last_before != nullptr) last_before->next = nullptr;
        else g_registry.textures = nullptr;
        g_last = last_before;
        std::free(name_copy);
        std::free(entry);
        g_registry.count = count_before;
        return nullptr;
    }

    entry->name = name_copy;
    entry->hash = name_hash(name_copy);
    IDirect3DSurface9* level0 = nullptr;
    if (texture->GetSurfaceLevel(0, &level0) >= 0 && level0 != nullptr) {
        D3DSURFACE_DESC desc{};
        level0->GetDesc(&desc);
        entry->tex_width = static_cast<int32_t>(desc.Width);
        entry->tex_height = static_cast<int32_t>(desc.Height);
        level0->Release();
    }
    entry->d3d_texture = texture;
    return entry;
}

static const DWORD LOAD_FILTER = D3DX_FILTER_LINEAR | D3DX_FILTER_MIRROR_U | D3DX_FILTER_MIRROR_V;

TextureEntry* texture_load(IDirect3DDevice9* device, const char* path) {
    char name[TEXTURE_NAME_SIZE];
    path_base_name(name, path);
    return registry_add(name, [&](TextureEntry* entry, IDirect3DTexture9** texture) {
        D3DXIMAGE_INFO info{};
        HRESULT hr = D3DXCreateTextureFromFileExA(
            device, path, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
            LOAD_FILTER, D3DX_FILTER_NONE, 0, &info, nullptr, texture);
        if (hr != D3D_OK) return false;
        entry->image_width = static_cast<int32_t>(info.Width);
        entry->image_height = static_cast<int32_t>(info.Height);
        return true;
    });
}

TextureEntry* texture_load_file(const char* path) { return texture_load(graphics_device(), path); }

TextureEntry* texture_load_memory(IDirect3DDevice9* device, const void* data, uint32_t size,
                                  const char* name) {
    return registry_add(name, [&](TextureEntry*, IDirect3DTexture9** texture) {
        return SUCCEEDED(D3DXCreateTextureFromFileInMemoryEx(
            device, data, size, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
            D3DPOOL_MANAGED, LOAD_FILTER, D3DX_FILTER_NONE, 0, nullptr, nullptr, texture));
    });
}

TextureEntry* texture_create(IDirect3DDevice9* device, const char* name, int32_t width,
                             int32_t height, D3DFORMAT format) {
    return registry_add(name, [&](TextureEntry*, IDirect3DTexture9** texture) {
        return SUCCEEDED(device->CreateTexture(static_cast<UINT>(width),
                                               static_cast<UINT>(height), 1, 0, format,
                                               D3DPOOL_MANAGED, texture, nullptr));
    });
}

TextureEntry* texture_find(const char* name) {
    return static_cast<TextureEntry*>(name_index_find(g_by_name, name));
}

// Maps the name to the oldest entry that bears it, or to none.
static void index_refresh(const char* name) {
    if (TextureEntry* held = texture_find(name)) name_index_remove(&g_by_name, name, held);
    for (TextureEntry* e = g_registry.textures; e != nullptr; e = e->next) {
        if (std::strcmp(e->name, name) == 0) {
            name_index_add(&g_by_name, e->name, e);
            return;
        }
    }
}

// The index borrows the entries' name texts, so both names are indexed anew once their
// texts have changed hands.
void texture_entries_swap(TextureEntry* a, TextureEntry* b) {
    if (a == b) return;
    TextureEntry* const a_next = a->next;
    TextureEntry* const b_next = b->next;
    const TextureEntry held = *a;
    *a = *b;
    *b = held;
    a->next = a_next;
    b->next = b_next;
    index_refresh(a->name);
    index_refresh(b->name);
}

void registry_mark(RegistryMark* mark) { *mark = g_registry.count; }

void registry_release_to(RegistryMark* mark) {
    const int32_t m = *mark;
    if (m < 0 || m > g_registry.count) return;
    TextureEntry* kept = nullptr;
    TextureEntry** cut = &g_registry.textures;
    for (int32_t k = 0; k < m && *cut != nullptr; ++k) {
        kept = *cut;
        cut = &kept->next;
    }
    TextureEntry* e = *cut;
    *cut = nullptr;
    g_last = kept;
    while (e != nullptr) {
        TextureEntry* next = e->next;
        name_index_remove(&g_by_name, e->name, e);
        e->d3d_texture->Release();
        std::free(e->name);
        std::free(e);
        e = next;
    }
    g_registry.count = m;
}

uint32_t name_hash(const char* text) {
    if (text == nullptr) return 0;
    uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        for (int i = 0; i < 6; ++i) {
            const uint32_t top = h >> 31;
            h = (h << 1) | ((*p >> i) & 1u);
            if (top != 0) h ^= 0x04C11DB7u;
        }
    }
    return h;
}

void path_base_name(char* dest, const char* path) {
    const char* start = std::strrchr(path, '\\');
    start = start != nullptr ? start + 1 : path;
    size_t n = 0;
    while (start[n] != '\0' && start[n] != '.' && n < TEXTURE_NAME_SIZE - 1) {
        dest[n] = start[n];
        ++n;
    }
    dest[n] = '\0';
}
