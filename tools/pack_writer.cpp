// pakro-pack: writes a texture pack that the program's pack reader loads, and lists what a
// pack holds.
//
//   pakro-pack OUTPUT [--crops LIST] [NAME=]IMAGE...
//   pakro-pack --list PACK
//
// Each image file becomes a texture chunk named NAME, or by default the file's base name
// up to its first '.', as texture files are named when loaded one by one; its bytes are
// stored as they are (any format the loader reads), scrambled with the pack key. LIST is a
// text file of crops, one per line: crop name, texture name, u, v, du, dv and an optional
// aux value (decimal or 0x hex), separated by white space; '#' starts a comment. All crops
// go into one crop chunk after the textures, each with the name_hash of its name. A crop
// whose texture is not in the pack is written with a warning: it may lie on another pack's.
//
// Only regular files are read (a device or a FIFO is refused unopened), each refused before
// it is read when it is larger than a pack can hold. Before anything is written every image
// is loaded with the program's own texture loader, so a pack holds only images that the
// program can show: a file that is no image, a format the loader does not read or a cut-off
// file is refused. So are a pack without an image, two textures or two crops of one name, a
// crop that reaches outside its texture (coordinates outside 0 to 1), and names or a pack
// beyond what the pack reader takes. So is an existing OUTPUT that is an image (the pack's
// name forgotten before the images), and a first argument that is an option (OUTPUT left
// out). The pack is written under a new name beside OUTPUT, made exclusively, and renamed
// over it; a write that fails (a full disk, the file size limit: SIGXFSZ is ignored) removes
// it, so an existing OUTPUT stays as it was. On any error the tool says what and where,
// writes no output and exits with 1; on success it lists what it wrote. --help (or -h)
// anywhere prints the usage and writes nothing.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/win32/win32.h"
#include "resources/texture_pack.h"
#include "resources/texture_registry.h"
#include "tools/pack_tool.h"

namespace {

#define USAGE_LINE "usage: pakro-pack OUTPUT [--crops LIST] [NAME=]IMAGE..."
#define USAGE_TEXT USAGE_LINE "\n       pakro-pack --list PACK"

const char* const HELP =
    USAGE_TEXT
    "\n\n"
    "Writes the texture pack OUTPUT. Each IMAGE (PNG, JPEG or BMP, stored as it is) becomes\n"
    "a texture named NAME, or by default the file's name up to its first '.'\n"
    "(ui/buttons.v2.png: buttons). LIST adds named crops. Every image is loaded first as the\n"
    "program loads it; on any error nothing is written and the exit code is 1. After writing,\n"
    "the textures, the crops and the pack's size are listed.\n"
    "\n"
    "LIST has one crop per line, fields separated by spaces or tabs, '#' starting a comment:\n"
    "  CROP TEXTURE U V DU DV [AUX]\n"
    "U and V are the crop's left and top edge, DU and DV its width and height, in texture\n"
    "coordinates from 0 to 1 (U + DU and V + DV at most 1); AUX is an optional 32-bit value\n"
    "(decimal or 0x hex) that the crop carries. A crop may name a texture of another pack\n"
    "(a warning says so).\n"
    "\n"
    "For example, two buttons side by side on one image, crops.txt:\n"
    "  # crop  texture  u    v  du   dv  aux\n"
    "  play    buttons  0    0  0.5  1\n"
    "  stop    buttons  0.5  0  0.5  1   0x10\n"
    "and the pack:\n"
    "  pakro-pack ui.pak --crops crops.txt ui/buttons.v2.png\n"
    "\n"
    "--list PACK prints every chunk of PACK as the program's pack reader takes it: textures\n"
    "(name, size, format), crops (name, texture, rectangle, aux) and damaged chunks; the exit\n"
    "code is 0 when the whole pack is sound, 1 otherwise.\n";

// Tries for the name of the new pack beside OUTPUT: OUTPUT.new, then OUTPUT.new1 and on.
#define FRESH_NAME_TRIES 100

struct Image {
    std::string name, path;
    std::vector<uint8_t> data;
    ImageFacts facts;
};

struct Crop {
    std::string name, texture;
    float u, v, du, dv;
    uint32_t aux;
    std::string where;  // "LIST:LINE" of its line
};

void put_le32(std::vector<uint8_t>* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void put_float(std::vector<uint8_t>* out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    put_le32(out, bits);
}

void put_chunk(std::vector<uint8_t>* pack, uint32_t kind, const std::vector<uint8_t>& body) {
    if (body.size() > UINT32_MAX) pack_fail("a chunk is larger than 4 GiB");
    put_le32(pack, kind ^ PACK_KEY);
    put_le32(pack, static_cast<uint32_t>(body.size()));
    pack->insert(pack->end(), body.begin(), body.end());
}

std::string reason() { return errno != 0 ? std::strerror(errno) : "unknown error"; }

std::string pack_limit_text() { return std::to_string(PACK_FILE_MAX >> 20) + " MiB"; }

// Reads a file that must fit in what is left of a pack; fails with what kind of file it is.
std::vector<uint8_t> read_input(const std::string& what, const std::string& path, uint64_t room) {
    std::vector<uint8_t> bytes;
    std::string why;
    switch (pack_read_file(path, room, &bytes, &why)) {
    case PACK_FILE_READ: return bytes;
    case PACK_FILE_REFUSED: pack_fail("cannot read " + what + " " + path + ": " + why);
    case PACK_FILE_TOO_LARGE:
        pack_fail(what + " " + path + " is larger than a pack can hold: the pack reader reads packs of at most " +
                  pack_limit_text());
    }
    pack_fail("cannot read " + what + " " + path);
}

std::string default_name(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return base.substr(0, base.find('.'));
}

std::vector<uint8_t> texture_body(const std::string& name, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> body;
    const uint32_t name_offset = PACK_TEXTURE_FIELDS_SIZE;
    const uint64_t data_offset = name_offset + name.size() + 1;
    if (data_offset + data.size() > UINT32_MAX) pack_fail("texture '" + name + "' is larger than 4 GiB");
    put_le32(&body, name_offset);
    put_le32(&body, static_cast<uint32_t>(data_offset));
    put_le32(&body, static_cast<uint32_t>(data.size()));
    body.insert(body.end(), name.begin(), name.end());
    body.push_back(0);
    body.insert(body.end(), data.begin(), data.end());
    pack_scramble(body.data() + data_offset, data.size(), PACK_KEY);
    return body;
}

bool parse_float(const std::string& token, float* out) {
    char* end = nullptr;
    errno = 0;
    *out = std::strtof(token.c_str(), &end);
    return !token.empty() && *end == '\0' && errno == 0;
}

// Reads a crop list into crops; what the list holds must fit one pack.
void read_crops(const std::string& path, std::vector<Crop>* crops) {
    const std::vector<uint8_t> bytes = read_input("crop list", path, PACK_FILE_MAX);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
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
            pack_fail(where + "expected: crop texture u v du dv [aux]");
        }
        if (t[0].size() > CROP_TEXT_MAX || t[1].size() > CROP_TEXT_MAX) {
            pack_fail(where + "crop and texture names are at most " + std::to_string(CROP_TEXT_MAX) +
                      " characters in a crop (the pack reader refuses longer ones)");
        }
        Crop c{t[0], t[1], 0, 0, 0, 0, 0, line_at};
        if (!parse_float(t[2], &c.u) || !parse_float(t[3], &c.v) || !parse_float(t[4], &c.du) ||
            !parse_float(t[5], &c.dv)) {
            pack_fail(where + "u, v, du and dv must be numbers");
        }
        if (t.size() == 7) {
            char* end = nullptr;
            errno = 0;
            unsigned long long aux = std::strtoull(t[6].c_str(), &end, 0);
            if (*end != '\0' || errno != 0 || aux > UINT32_MAX || t[6][0] == '-') {
                pack_fail(where + "aux must be a 32-bit unsigned number");
            }
            c.aux = static_cast<uint32_t>(aux);
        }
        // Also refuses NaN, which compares false with everything.
        const bool inside = std::min(c.u, c.u + c.du) >= 0 && std::max(c.u, c.u + c.du) <= 1 &&
                            std::min(c.v, c.v + c.dv) >= 0 && std::max(c.v, c.v + c.dv) <= 1;
        if (!inside) {
            pack_fail(where + "crop '" + c.name +
                      "' reaches outside its texture (u, v, u + du and v + dv must lie in 0 to 1)");
        }
        // The records alone of a crop chunk beyond the pack's limit could never be read.
        if (4 + static_cast<uint64_t>(PACK_CROP_RECORD_SIZE) * (crops->size() + 1) > PACK_FILE_MAX) {
            pack_fail(where + "more crops than a pack of at most " + pack_limit_text() + " holds");
        }
        crops->push_back(c);
    }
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

// Every image must load, and each gets its facts for the summary. An existing OUTPUT that
// is itself an image is refused: its name was most likely meant as the first image, with
// the pack's name forgotten.
void check_images(std::vector<Image>* images, const std::string& output) {
    IDirect3DDevice9* device = pack_loader_device();
    if (device == nullptr) pack_fail("cannot start the texture loader to check the images");
    texture_registry_init();
    for (Image& image : *images) {
        if (!loads_as_image(device, image.data, image.name.c_str()) ||
            !pack_image_facts(device, image.data.data(), static_cast<uint32_t>(image.data.size()),
                              &image.facts)) {
            pack_fail("image " + image.path + " (texture '" + image.name +
                      "') does not load: it is no PNG, JPEG or BMP image, or it is damaged or cut off");
        }
    }
    std::vector<uint8_t> existing;
    std::string why;
    if (pack_read_file(output, PACK_FILE_MAX, &existing, &why) == PACK_FILE_READ && !existing.empty() &&
        loads_as_image(device, existing, "output")) {
        pack_fail("the output " + output + " is an image, not a pack: the first argument names the " +
                  "pack to write (" USAGE_LINE ")");
    }
    texture_registry_shutdown();
    device->Release();
}

// Names are unique within a pack: a second texture or crop of one name could never be found.
// A crop on a texture the pack does not hold is only warned of: another pack may hold it.
void check_names(const std::vector<Image>& images, const std::vector<Crop>& crops) {
    std::map<std::string, const Image*> textures;
    for (const Image& image : images) {
        auto [first, added] = textures.emplace(image.name, &image);
        if (!added) {
            pack_fail("texture '" + image.name + "' is given twice: " + first->second->path + " and " +
                      image.path);
        }
    }
    std::map<std::string, const Crop*> named;
    for (const Crop& crop : crops) {
        auto [first, added] = named.emplace(crop.name, &crop);
        if (!added) {
            pack_fail(crop.where + ": crop '" + crop.name + "' is given twice (first at " +
                      first->second->where + ")");
        }
        if (textures.count(crop.texture) == 0) {
            pack_warn(crop.where + ": crop '" + crop.name + "' lies on texture '" + crop.texture +
                      "', which is not in this pack (it is found only when another pack holds it)");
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
        if (at + text.size() + 1 > UINT32_MAX) pack_fail("the crop list is larger than 4 GiB");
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

// Writes the pack under a new name beside OUTPUT, made exclusively (never through a link or
// over anything there), and renames it over, so a failed write leaves what was there; the
// new file is removed on every failure.
void write_pack(const std::string& output, const std::vector<uint8_t>& pack) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(output, error);
    if (std::filesystem::is_directory(status)) pack_fail("cannot write " + output + ": " + std::strerror(EISDIR));
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        pack_fail("cannot write " + output + ": it is not a regular file");
    }
    std::string fresh;
    FILE* out = nullptr;
    errno = 0;
    for (int i = 0; i < FRESH_NAME_TRIES && out == nullptr && (i == 0 || errno == EEXIST); ++i) {
        fresh = output + ".new" + (i == 0 ? "" : std::to_string(i));
        errno = 0;
        out = crt::fopen(fresh.c_str(), "wbx");
    }
    if (out == nullptr) pack_fail("cannot write " + output + ": " + reason());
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
        crt::remove(fresh.c_str());
        pack_fail("cannot write " + output + ": " + why);
    }
}

// What was written: the pack's size, then a line per texture and per crop.
void print_summary(const std::string& output, uint64_t bytes, const std::vector<Image>& images,
                   const std::vector<Crop>& crops) {
    std::printf("wrote %s: %s, %s, %s\n", output.c_str(), pack_count(bytes, "byte").c_str(),
                pack_count(images.size(), "texture").c_str(), pack_count(crops.size(), "crop").c_str());
    std::map<std::string, const ImageFacts*> textures;
    for (const Image& image : images) {
        textures.emplace(image.name, &image.facts);
        std::printf("  %s\n", pack_texture_line(image.name, image.facts, static_cast<uint32_t>(image.data.size())).c_str());
    }
    for (const Crop& c : crops) {
        auto found = textures.find(c.texture);
        std::string line = pack_crop_line(c.name, c.texture, c.u, c.v, c.du, c.dv, c.aux,
                                          found != textures.end() ? found->second : nullptr);
        if (found == textures.end()) line += " (its texture is not in this pack)";
        std::printf("  %s\n", line.c_str());
    }
}

int write_command(int argc, char** argv) {
    const std::string output = argv[1];
    if (output.rfind("--", 0) == 0) {
        pack_fail("missing OUTPUT: the first argument names the pack to write, not '" + output + "'\n" + USAGE_TEXT);
    }
    std::vector<Image> images;
    std::vector<Crop> crops;
    bool have_crops = false;
    uint64_t room = PACK_FILE_MAX;  // what the images read so far leave of a pack
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--crops") {
            if (i + 1 >= argc) pack_fail("--crops needs a file");
            read_crops(argv[++i], &crops);
            have_crops = true;
            continue;
        }
        if (arg.rfind("--", 0) == 0) pack_fail("unknown option '" + arg + "' (--help lists the options)");
        size_t equals = arg.find('=');
        Image image;
        image.name = equals == std::string::npos ? default_name(arg) : arg.substr(0, equals);
        image.path = equals == std::string::npos ? arg : arg.substr(equals + 1);
        if (image.name.empty()) pack_fail("no texture name for " + image.path);
        image.data = read_input("image", image.path, room);
        if (image.data.empty()) pack_fail("image " + image.path + " is empty");
        room -= image.data.size();
        images.push_back(std::move(image));
    }
    if (images.empty()) pack_fail("no image given: a pack holds at least one image");
    check_names(images, crops);
    check_images(&images, output);

    std::vector<uint8_t> pack;
    for (const Image& image : images) {
        put_chunk(&pack, PACK_TAG_TEXTURE, texture_body(image.name, image.data));
    }
    if (have_crops) put_chunk(&pack, PACK_TAG_CROP, crop_body(crops));
    if (pack.size() > PACK_FILE_MAX) {
        pack_fail("the pack would be larger than the pack reader reads (" + pack_limit_text() + ")");
    }
    write_pack(output, pack);
    print_summary(output, pack.size(), images, crops);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
    // A write beyond the file size limit fails (and is cleaned up) instead of ending the tool.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(HELP, stdout);
            return 0;
        }
    }
    if (argc < 2) pack_fail(std::string("missing OUTPUT\n") + USAGE_TEXT);
    if (std::strcmp(argv[1], "--list") == 0) {
        if (argc != 3) pack_fail(std::string("--list takes one pack\n") + USAGE_TEXT);
        return pack_list(argv[2]);
    }
    return write_command(argc, argv);
}
