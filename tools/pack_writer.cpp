// pakro-pack: writes a texture pack that the program's pack reader loads.
//
//   pakro-pack OUTPUT [--crops LIST] [NAME=]IMAGE...
//
// Each image file becomes a texture chunk named NAME, or by default the file's base name
// up to its first '.', as texture files are named when loaded one by one; its bytes are
// stored as they are (any format the loader reads), scrambled with the pack key. LIST is a
// text file of crops, one per line: crop name, texture name, u, v, du, dv and an optional
// aux value (decimal or 0x hex), separated by white space; '#' starts a comment. All crops
// go into one crop chunk after the textures, each with the name_hash of its name.
//
// Before anything is written every image is loaded with the program's own texture loader,
// so a pack holds only images that the program can show: a file that is no image, a
// format the loader does not read or a cut-off file is refused. So are a pack without an
// image, two textures or two crops of one name, a crop that reaches outside its texture
// (coordinates outside 0 to 1), and names or a pack beyond what the pack reader takes.
// So is an existing OUTPUT that is an image (the pack's name forgotten before the images).
// The pack is written beside OUTPUT and renamed over it, so a failed write leaves an existing
// OUTPUT as it was. On any error the tool says what and where, writes no output and exits
// with 1. --help (or -h) anywhere prints the usage and writes nothing.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/win32/win32.h"
#include "resources/texture_pack.h"
#include "resources/texture_registry.h"
#ifndef _WIN32
#include "platform/d3d9/d3d9_test.h"
#endif

namespace {

#define USAGE "usage: pakro-pack OUTPUT [--crops LIST] [NAME=]IMAGE..."

struct Image {
    std::string name, path;
    std::vector<uint8_t> data;
};

struct Crop {
    std::string name, texture;
    float u, v, du, dv;
    uint32_t aux;
    std::string where;  // "LIST:LINE" of its line
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "pakro-pack: %s\n", message.c_str());
    std::exit(1);
}

void put_le32(std::vector<uint8_t>* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void put_float(std::vector<uint8_t>* out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    put_le32(out, bits);
}

void put_chunk(std::vector<uint8_t>* pack, uint32_t kind, const std::vector<uint8_t>& body) {
    if (body.size() > UINT32_MAX) fail("a chunk is larger than 4 GiB");
    put_le32(pack, kind ^ PACK_KEY);
    put_le32(pack, static_cast<uint32_t>(body.size()));
    pack->insert(pack->end(), body.begin(), body.end());
}

bool read_all(const std::string& path, std::vector<uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string reason() { return errno != 0 ? std::strerror(errno) : "unknown error"; }

std::string default_name(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return base.substr(0, base.find('.'));
}

std::vector<uint8_t> texture_body(const std::string& name, std::vector<uint8_t> data) {
    std::vector<uint8_t> body;
    const uint32_t name_offset = PACK_TEXTURE_FIELDS_SIZE;
    const uint64_t data_offset = name_offset + name.size() + 1;
    if (data_offset + data.size() > UINT32_MAX) fail("texture '" + name + "' is larger than 4 GiB");
    put_le32(&body, name_offset);
    put_le32(&body, static_cast<uint32_t>(data_offset));
    put_le32(&body, static_cast<uint32_t>(data.size()));
    body.insert(body.end(), name.begin(), name.end());
    body.push_back(0);
    pack_scramble(data.data(), data.size(), PACK_KEY);
    body.insert(body.end(), data.begin(), data.end());
    return body;
}

bool parse_float(const std::string& token, float* out) {
    char* end = nullptr;
    errno = 0;
    *out = std::strtof(token.c_str(), &end);
    return !token.empty() && *end == '\0' && errno == 0;
}

std::vector<Crop> read_crops(const std::string& path) {
    errno = 0;
    std::ifstream in(path);
    if (!in) fail("cannot read crop list " + path + ": " + reason());
    std::vector<Crop> crops;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::vector<std::string> t;
        for (std::string token; fields >> token;) t.push_back(token);
        if (t.empty()) continue;
        const std::string line_at = path + ":" + std::to_string(number);
        const std::string where = line_at + ": ";
        if (t.size() != 6 && t.size() != 7) {
            fail(where + "expected: crop texture u v du dv [aux]");
        }
        if (t[0].size() > CROP_TEXT_MAX || t[1].size() > CROP_TEXT_MAX) {
            fail(where + "crop and texture names are at most " + std::to_string(CROP_TEXT_MAX) +
                 " characters in a crop (the pack reader refuses longer ones)");
        }
        Crop c{t[0], t[1], 0, 0, 0, 0, 0, line_at};
        if (!parse_float(t[2], &c.u) || !parse_float(t[3], &c.v) || !parse_float(t[4], &c.du) ||
            !parse_float(t[5], &c.dv)) {
            fail(where + "u, v, du and dv must be numbers");
        }
        if (t.size() == 7) {
            char* end = nullptr;
            errno = 0;
            unsigned long long aux = std::strtoull(t[6].c_str(), &end, 0);
            if (*end != '\0' || errno != 0 || aux > UINT32_MAX || t[6][0] == '-') {
                fail(where + "aux must be a 32-bit unsigned number");
            }
            c.aux = static_cast<uint32_t>(aux);
        }
        // Also refuses NaN, which compares false with everything.
        const bool inside = std::min(c.u, c.u + c.du) >= 0 && std::max(c.u, c.u + c.du) <= 1 &&
                            std::min(c.v, c.v + c.dv) >= 0 && std::max(c.v, c.v + c.dv) <= 1;
        if (!inside) {
            fail(where + "crop '" + c.name +
                 "' reaches outside its texture (u, v, u + du and v + dv must lie in 0 to 1)");
        }
        crops.push_back(c);
    }
    return crops;
}

// The device the program's texture loader decodes images on: the platform's windowless
// device, or on Windows a device on the desktop window.
IDirect3DDevice9* loader_device() {
#ifdef _WIN32
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (d3d == nullptr) return nullptr;
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = 16;
    params.BackBufferHeight = 16;
    params.BackBufferFormat = D3DFMT_UNKNOWN;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = TRUE;
    params.hDeviceWindow = GetDesktopWindow();
    IDirect3DDevice9* device = nullptr;
    d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, params.hDeviceWindow,
                      D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device);
    d3d->Release();
    return device;
#else
    return d3d9_test_create_device(16, 16, D3DFMT_X8R8G8B8);
#endif
}

// True when the bytes load as the program loads a pack's images; the texture is released again.
bool loads_as_image(IDirect3DDevice9* device, const std::vector<uint8_t>& data, const char* name) {
    RegistryMark mark;
    registry_mark(&mark);
    TextureEntry* loaded =
        texture_load_memory(device, data.data(), static_cast<uint32_t>(data.size()), name);
    registry_release_to(&mark);
    return loaded != nullptr;
}

// Every image must load. An existing OUTPUT that is itself an image is refused: its name was
// most likely meant as the first image, with the pack's name forgotten.
void check_images(const std::vector<Image>& images, const std::string& output) {
    IDirect3DDevice9* device = loader_device();
    if (device == nullptr) fail("cannot start the texture loader to check the images");
    texture_registry_init();
    for (const Image& image : images) {
        if (!loads_as_image(device, image.data, image.name.c_str())) {
            fail("image " + image.path + " (texture '" + image.name +
                 "') does not load: it is no PNG, JPEG or BMP image, or it is damaged or cut off");
        }
    }
    std::vector<uint8_t> existing;
    std::error_code error;
    if (std::filesystem::is_regular_file(output, error) && read_all(output, &existing) &&
        !existing.empty() && loads_as_image(device, existing, "output")) {
        fail("the output " + output + " is an image, not a pack: the first argument names the " +
             "pack to write (" + USAGE + ")");
    }
    texture_registry_shutdown();
    device->Release();
}

// Names are unique within a pack: a second texture or crop of one name could never be found.
void check_names(const std::vector<Image>& images, const std::vector<Crop>& crops) {
    std::map<std::string, const Image*> textures;
    for (const Image& image : images) {
        auto [first, added] = textures.emplace(image.name, &image);
        if (!added) {
            fail("texture '" + image.name + "' is given twice: " + first->second->path + " and " +
                 image.path);
        }
    }
    std::map<std::string, const Crop*> named;
    for (const Crop& crop : crops) {
        auto [first, added] = named.emplace(crop.name, &crop);
        if (!added) {
            fail(crop.where + ": crop '" + crop.name + "' is given twice (first at " +
                 first->second->where + ")");
        }
    }
}

std::vector<uint8_t> crop_body(const std::vector<Crop>& crops) {
    // Texts follow the records, each distinct text once.
    std::vector<uint8_t> texts;
    std::map<std::string, uint32_t> offsets;
    const uint64_t texts_start = 4 + static_cast<uint64_t>(PACK_CROP_RECORD_SIZE) * crops.size();
    auto offset_of = [&](const std::string& text) {
        auto found = offsets.find(text);
        if (found != offsets.end()) return found->second;
        uint64_t at = texts_start + texts.size();
        if (at + text.size() + 1 > UINT32_MAX) fail("the crop list is larger than 4 GiB");
        texts.insert(texts.end(), text.begin(), text.end());
        texts.push_back(0);
        return offsets[text] = static_cast<uint32_t>(at);
    };
    std::vector<uint8_t> body;
    put_le32(&body, static_cast<uint32_t>(crops.size()));
    for (const Crop& c : crops) {
        put_le32(&body, offset_of(c.name));
        put_le32(&body, offset_of(c.texture));
        put_le32(&body, name_hash(c.name.c_str()));
        put_le32(&body, c.aux);
        put_float(&body, c.u);
        put_float(&body, c.v);
        put_float(&body, c.du);
        put_float(&body, c.dv);
    }
    body.insert(body.end(), texts.begin(), texts.end());
    return body;
}

// Writes the pack beside OUTPUT and renames it over, so a failed write leaves what was there.
void write_pack(const std::string& output, const std::vector<uint8_t>& pack) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(output, error);
    if (std::filesystem::is_directory(status)) fail("cannot write " + output + ": " + std::strerror(EISDIR));
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        fail("cannot write " + output + ": it is not a regular file");
    }
    const std::string fresh = output + ".new";
    errno = 0;
    FILE* out = std::fopen(fresh.c_str(), "wb");
    if (out == nullptr) fail("cannot write " + output + ": " + reason());
    errno = 0;
    bool written = std::fwrite(pack.data(), 1, pack.size(), out) == pack.size();
    std::string why = reason();
    if (std::fclose(out) != 0 && written) {
        written = false;
        why = reason();
    }
    if (written && !MoveFileExA(fresh.c_str(), output.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        written = false;
        why = "the new pack " + fresh + " could not replace it";
    }
    if (!written) {
        std::remove(fresh.c_str());
        fail("cannot write " + output + ": " + why);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::puts(USAGE);
            return 0;
        }
    }
    if (argc < 2) fail(USAGE);
    const std::string output = argv[1];
    std::vector<Image> images;
    std::vector<Crop> crops;
    bool have_crops = false;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--crops") {
            if (i + 1 >= argc) fail("--crops needs a file");
            std::vector<Crop> more = read_crops(argv[++i]);
            crops.insert(crops.end(), more.begin(), more.end());
            have_crops = true;
            continue;
        }
        size_t equals = arg.find('=');
        Image image;
        image.name = equals == std::string::npos ? default_name(arg) : arg.substr(0, equals);
        image.path = equals == std::string::npos ? arg : arg.substr(equals + 1);
        if (image.name.empty()) fail("no texture name for " + image.path);
        errno = 0;
        if (!read_all(image.path, &image.data)) {
            fail("cannot read image " + image.path + ": " + reason());
        }
        if (image.data.empty()) fail("image " + image.path + " is empty");
        images.push_back(std::move(image));
    }
    if (images.empty()) fail("no image given: a pack holds at least one image");
    check_names(images, crops);
    check_images(images, output);

    std::vector<uint8_t> pack;
    for (Image& image : images) {
        put_chunk(&pack, PACK_TAG_TEXTURE, texture_body(image.name, std::move(image.data)));
    }
    if (have_crops) put_chunk(&pack, PACK_TAG_CROP, crop_body(crops));
    if (pack.size() > PACK_FILE_MAX) {
        fail("the pack would be larger than the pack reader reads (" +
             std::to_string(PACK_FILE_MAX >> 20) + " MiB)");
    }

    write_pack(output, pack);
    return 0;
}
