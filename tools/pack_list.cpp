// pakro-pack --list: the pack read by the program's own pack reader, on the loader's device,
// and every chunk printed in file order with the reader's verdict: the textures it
// registered, the crops it listed (with what crop_find makes of them), and why a damaged
// chunk was skipped or ended the reading.
#include <cstdio>

#include "render/graphics.h"
#include "resources/texture_pack.h"
#include "resources/texture_registry.h"
#include "tools/pack_tool.h"

namespace {

// keep_chunk fills one of these per reported chunk while the pack is being read, and print_chunk
// prints them only after the read has ended. The wait matters: whether a name finds this entry or
// another, and whether a crop's texture is in the pack, can only be told once the last chunk is
// in.
struct ListedChunk {
    PackChunkReport report;  // its crop pointers stay valid: the crop list is kept to the end
    ImageFacts facts;
    // When false, facts holds only zeros and must not be printed.
    bool have_facts;
};

// Handed to the reader as the callback's context pointer. The device is owned by pack_list, which
// releases it after printing.
struct Listing {
    IDirect3DDevice9* device;
    std::vector<ListedChunk> chunks;
};

void keep_chunk(const PackChunkReport& report, void* context) {
    auto* listing = static_cast<Listing*>(context);
    ListedChunk chunk{report, {}, false};
    if (report.verdict == PACK_CHUNK_TEXTURE) {
        // The image bytes are read here, inside the callback, so nothing depends on them after it
        // returns.
        chunk.have_facts = pack_image_facts(listing->device, report.data, report.data_size, &chunk.facts) != 0;
    }
    // The kept copy gives up its pointer to the image bytes, while data_size stays for the printed
    // line.
    chunk.report.data = nullptr;
    listing->chunks.push_back(chunk);
}

// The blank in "TEX " pads it to the width of "CROP". An unknown kind is shown as its number, so
// 0x1F prints as "tag 0x0000001F".
std::string kind_text(uint32_t kind) {
    if (kind == PACK_TAG_TEXTURE) return "TEX ";
    if (kind == PACK_TAG_CROP) return "CROP";
    char text[32];
    std::snprintf(text, sizeof text, "tag 0x%08X", kind);
    return text;
}

// The facts of the texture the program finds under a name, when this pack holds it.
const ImageFacts* facts_of(const Listing& listing, const char* name) {
    const TextureEntry* found = texture_find(name);
    for (const ListedChunk& c : listing.chunks) {
        // The null test comes first because found is null for an unknown name, which would
        // otherwise equal the null texture of a chunk that registered none. Comparing entries, not
        // names, picks the one a lookup really returns.
        if (c.report.texture != nullptr && c.report.texture == found && c.have_facts) return &c.facts;
    }
    return nullptr;
}

// Prints a chunk; true when it is sound.
bool print_chunk(const Listing& listing, const ListedChunk& chunk) {
    const PackChunkReport& r = chunk.report;
    std::printf("chunk at byte %llu: %s, body %u bytes: %s\n", static_cast<unsigned long long>(r.offset),
                kind_text(r.kind).c_str(), r.size, pack_chunk_verdict_text(r.verdict));
    if (r.verdict == PACK_CHUNK_TEXTURE) {
        const char* name = r.texture->name;
        std::string line = chunk.have_facts ? pack_texture_line(name, chunk.facts, r.data_size)
                                            : "texture '" + std::string(name) + "'";
        // A lookup by name gives one entry, so a different result means this texture is hidden.
        // That is noted but does not make the chunk unsound.
        if (texture_find(name) != r.texture) line += " (never found: an earlier texture has this name)";
        std::printf("  %s\n", line.c_str());
        return true;
    }
    // Other verdicts have no entries to print; the line above already gave the reason.
    if (r.verdict != PACK_CHUNK_CROPS) return false;
    const CropEntry* crop = r.crops;
    // The loop is bounded by crop_count, not by a null next, so the count must not exceed the
    // crops linked from r.crops.
    for (uint32_t i = 0; i < r.crop_count; ++i, crop = crop->next) {
        const ImageFacts* texture = facts_of(listing, crop->texture_name);
        std::string line = pack_crop_line(crop->name, crop->texture_name, crop->u, crop->v, crop->du, crop->dv,
                                          crop->aux, texture);
        // The hash is tested first, so a crop that fails both tests gets the more exact reason.
        // The texture note below is independent and can follow either one.
        if (crop->hash != name_hash(crop->name)) line += " (never found: its stored hash is not its name's)";
        else if (crop_find(crop->name) != crop) line += " (never found: an earlier crop has this name)";
        if (texture == nullptr) line += " (its texture is not in this pack)";
        std::printf("  %s\n", line.c_str());
    }
    // With 10 records and 7 crops listed, this reports 3 more and the chunk counts as unsound.
    if (r.crop_count < r.record_count) {
        std::printf("  %u more crops not listed: no memory for them\n", r.record_count - r.crop_count);
        return false;
    }
    return true;
}

}  // namespace

int pack_list(const std::string& path) {
    std::string why;
    if (!pack_regular_file(path, &why)) pack_fail("cannot read pack " + path + ": " + why);
    Listing listing{pack_loader_device(), {}};
    if (listing.device == nullptr) pack_fail("cannot start the texture loader to read the pack");
    // The reader call takes no device argument, so the device is put in the shared graphics state,
    // and the registry set up, before reading starts.
    graphics_state().device = listing.device;
    texture_registry_init();
    const PackReadEnd end = texture_pack_read_reported(path.c_str(), PACK_KEY, keep_chunk, &listing);
    if (!end.opened) pack_fail("cannot read pack " + path);
    if (end.too_large) {
        pack_fail("pack " + path + " is larger than the " + std::to_string(PACK_FILE_MAX >> 20) +
                  " MiB the pack reader reads: it reads nothing of it");
    }
    std::printf("%s: %s\n", path.c_str(), pack_count(end.size, "byte").c_str());
    // A pack without chunks, or with bytes left over at its end, is unsound from the start.
    bool sound = !listing.chunks.empty() && end.unread == 0;
    int textures = 0;
    int crops = 0;
    for (const ListedChunk& chunk : listing.chunks) {
        // print_chunk must stand left of &&: the other way round, the first unsound chunk would
        // stop all later ones from being printed.
        sound = print_chunk(listing, chunk) && sound;
        textures += chunk.report.verdict == PACK_CHUNK_TEXTURE;
        crops += static_cast<int>(chunk.report.crop_count);
    }
    if (end.unread != 0) {
        std::printf("the last %llu bytes are not read: they hold no whole chunk\n",
                    static_cast<unsigned long long>(end.unread));
    }
    std::printf("%s and %s registered; %s\n", pack_count(textures, "texture").c_str(),
                pack_count(crops, "crop").c_str(),
                listing.chunks.empty() ? "the pack holds no chunk"
                : sound                ? "every chunk is sound"
                                       : "the pack is damaged");
    // Textures and crops go only now, since the printed reports point into them. The device they
    // were loaded on is released last, after the shared pointer to it is cleared.
    texture_registry_shutdown();
    crop_table_release();
    graphics_state().device = nullptr;
    listing.device->Release();
    return sound ? 0 : 1;
}
