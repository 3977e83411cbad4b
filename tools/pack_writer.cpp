// pakro-pack: writes a texture pack that the program's pack reader loads.
//
//   pakro-pack OUTPUT [--crops LIST] [NAME=]IMAGE...
//
// Each image file becomes a texture chunk named NAME, or by default the file's base name
// up to its first '.', as texture files are named when loaded one by one; its bytes are
// stored as they are (any format the loader reads), scrambled with the pack key. LIST is a
// text file of crops, one per line: crop name, texture name, u, v, du, dv and an optional
// aux value (decimal or 0x hex), separated by white space; '#' starts a comment. All crops
// go into one crop chunk after the textures, each with the name_hash of its name. On any
// error the tool says what and where, writes no output and exits with 1.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "resources/texture_pack.h"
#include "resources/texture_registry.h"

namespace {

struct Crop {
    std::string name, texture;
    float u, v, du, dv;
    uint32_t aux;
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
    std::ifstream in(path);
    if (!in) fail("cannot read crop list " + path);
    std::vector<Crop> crops;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::vector<std::string> t;
        for (std::string token; fields >> token;) t.push_back(token);
        if (t.empty()) continue;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (t.size() != 6 && t.size() != 7) {
            fail(where + "expected: crop texture u v du dv [aux]");
        }
        Crop c{t[0], t[1], 0, 0, 0, 0, 0};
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
        crops.push_back(c);
    }
    return crops;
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) fail("usage: pakro-pack OUTPUT [--crops LIST] [NAME=]IMAGE...");
    const std::string output = argv[1];
    std::vector<uint8_t> pack;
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
        std::string name = equals == std::string::npos ? default_name(arg) : arg.substr(0, equals);
        std::string path = equals == std::string::npos ? arg : arg.substr(equals + 1);
        if (name.empty()) fail("no texture name for " + path);
        std::vector<uint8_t> data;
        if (!read_all(path, &data) || data.empty()) fail("cannot read image " + path);
        put_chunk(&pack, PACK_TAG_TEXTURE, texture_body(name, std::move(data)));
    }
    if (have_crops) put_chunk(&pack, PACK_TAG_CROP, crop_body(crops));

    FILE* out = std::fopen(output.c_str(), "wb");
    if (out == nullptr) fail("cannot write " + output);
    bool written = std::fwrite(pack.data(), 1, pack.size(), out) == pack.size();
    if (std::fclose(out) != 0 || !written) {
        std::remove(output.c_str());
        fail("cannot write " + output);
    }
    return 0;
}
