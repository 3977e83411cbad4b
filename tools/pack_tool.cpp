// The shared parts of pakro-pack: messages, reading regular files only (a size limit
// checked before anything is read), the loader's device, and describing textures and crops.
#include "tools/pack_tool.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/d3dx9/d3dx9.h"
#include "platform/win32/win32.h"
#ifndef _WIN32
#include "platform/d3d9/d3d9_test.h"
#endif

// std::exit does not unwind the stack, so destructors of the callers' locals do not run. Whatever
// must not stay behind, such as a half-written file, has to be removed before this call.
void pack_fail(const std::string& message) {
    std::fprintf(stderr, "pakro-pack: %s\n", message.c_str());
    std::exit(1);
}

void pack_warn(const std::string& message) { std::fprintf(stderr, "pakro-pack: warning: %s\n", message.c_str()); }

// Callers set errno to 0 before the operation they report on; otherwise an older error could be
// given as the reason.
static std::string reason() { return errno != 0 ? std::strerror(errno) : "unknown error"; }

// The length of an open file, or UINT64_MAX when it cannot be learnt.
static uint64_t open_file_size(FILE* f) {
    // UINT64_MAX exceeds any smaller limit, so pack_read_file treats an unknown size as too large
    // without a case of its own.
    if (std::fseek(f, 0, SEEK_END) != 0) return UINT64_MAX;
    const long end = std::ftell(f);
    // The seek back to the start is needed as well: pack_read_file reads from the current
    // position.
    if (end < 0 || std::fseek(f, 0, SEEK_SET) != 0) return UINT64_MAX;
    return static_cast<uint64_t>(end);
}

// The error_code form of status turns a failed lookup into text in why instead of an exception. On
// success why is left untouched.
bool pack_regular_file(const std::string& path, std::string* why) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error) {
        *why = error.message();
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        *why = std::filesystem::is_directory(status) ? "it is a folder"
                                                      : "it is not a regular file (a device, FIFO or socket)";
        return false;
    }
    return true;
}

PackFileRead pack_read_file(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes,
                            std::string* why) {
    // The check before the open keeps a FIFO or a device from being opened at all (an open
    // of a FIFO waits for a writer); on Linux crt::fopen refuses anything swapped in since.
    if (!pack_regular_file(path, why)) return PACK_FILE_REFUSED;
    errno = 0;
    FILE* f = crt::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *why = reason();
        return PACK_FILE_REFUSED;
    }
    const uint64_t size = open_file_size(f);
    // A file of exactly limit bytes is accepted. The test precedes the resize, so an oversized
    // file costs no memory.
    if (size > limit) {
        std::fclose(f);
        return PACK_FILE_TOO_LARGE;
    }
    // An empty file is a successful read with no bytes, so callers that need content must test for
    // that themselves.
    bytes->resize(size);
    errno = 0;
    // A file that grew since it was measured is taken as it was.
    const bool whole = std::fread(bytes->data(), 1, bytes->size(), f) == bytes->size();
    *why = reason();
    // The reason is taken before closing, because fclose may change errno. It is also set after a
    // good read, so why means something only when the result is PACK_FILE_REFUSED.
    std::fclose(f);
    if (!whole) {
        // A short read leaves no partial bytes with the caller.
        bytes->clear();
        return PACK_FILE_REFUSED;
    }
    return PACK_FILE_READ;
}

// The caller owns the returned device and must release it, after everything made on it.
IDirect3DDevice9* pack_loader_device() {
#ifdef _WIN32
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (d3d == nullptr) return nullptr;
    D3DPRESENT_PARAMETERS params{};
    // The device only loads textures and presents nothing, so a tiny back buffer will do.
    params.BackBufferWidth = 16;
    params.BackBufferHeight = 16;
    params.BackBufferFormat = D3DFMT_UNKNOWN;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = TRUE;
    params.hDeviceWindow = GetDesktopWindow();
    IDirect3DDevice9* device = nullptr;
    // The result is not tested because device stays null on failure, and that null is what the
    // caller checks.
    d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, params.hDeviceWindow,
                      D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device);
    // The device holds its own reference to the Direct3D object, so this one can go.
    d3d->Release();
    return device;
#else
    return d3d9_test_create_device(16, 16, D3DFMT_X8R8G8B8);
#endif
}

// The names are string literals, so ImageFacts can keep the bare pointers for as long as it likes.
static const char* file_format_name(D3DXIMAGE_FILEFORMAT format) {
    switch (format) {
    case D3DXIFF_BMP: return "BMP";
    case D3DXIFF_JPG: return "JPEG";
    case D3DXIFF_PNG: return "PNG";
    default: return "other";
    }
}

// Loads the image once just to describe it; facts is written only on success.
int pack_image_facts(IDirect3DDevice9* device, const uint8_t* data, uint32_t size, ImageFacts* facts) {
    // The sides and format the program's in-memory load asks for; one level is enough here.
    D3DXIMAGE_INFO info{};
    IDirect3DTexture9* texture = nullptr;
    // D3DX_DEFAULT for the sides rounds each up to a power of two: a 40 x 30 image gives a 64 x 32
    // texture. That is why info supplies the image's size and the level description the texture's.
    if (FAILED(D3DXCreateTextureFromFileInMemoryEx(device, data, size, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                                   D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                   D3DX_FILTER_NONE, 0, &info, nullptr, &texture))) {
        return 0;
    }
    D3DSURFACE_DESC level{};
    const bool described = SUCCEEDED(texture->GetLevelDesc(0, &level));
    // Released before the result is tested, so both ways out drop the texture; level is a plain
    // copy and stays usable.
    texture->Release();
    if (!described) return 0;
    *facts = ImageFacts{info.Width,  info.Height,  file_format_name(info.ImageFileFormat),
                        level.Width, level.Height, level.Format == D3DFMT_A8R8G8B8 ? "A8R8G8B8" : "X8R8G8B8"};
    return 1;
}

std::string pack_texture_line(const std::string& name, const ImageFacts& facts, uint32_t bytes) {
    char line[160];
    std::snprintf(line, sizeof line, ": %u x %u %s image, texture %u x %u %s, %u bytes", facts.width,
                  facts.height, facts.file_format, facts.tex_width, facts.tex_height, facts.texture_format,
                  bytes);
    // The name is joined as a string, outside the fixed buffer, so a long name is not cut.
    return "texture '" + name + "'" + line;
}

std::string pack_crop_line(const std::string& name, const std::string& texture, float u, float v,
                           float du, float dv, uint32_t aux, const ImageFacts* texture_facts) {
    char line[200];
    std::snprintf(line, sizeof line, ": u %g v %g du %g dv %g, aux 0x%X", u, v, du, dv, aux);
    std::string out = "crop '" + name + "' on '" + texture + "'" + line;
    // Crop sizes are fractions of the texture, not of the image file: du 0.5 on a texture 128 wide
    // gives 64 texels. Without facts the size is left out.
    if (texture_facts != nullptr) {
        std::snprintf(line, sizeof line, " (%g x %g texels)", du * static_cast<float>(texture_facts->tex_width),
                      dv * static_cast<float>(texture_facts->tex_height));
        // The buffer can be reused above because its first text was already copied into out.
        out += line;
    }
    return out;
}

// Only 1 takes the singular, so 0 gives "0 textures". The noun must form its plural with a plain
// s.
std::string pack_count(uint64_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}
