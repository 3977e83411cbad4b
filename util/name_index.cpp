// The name index. Slots are found from FNV-1a of the name, finished with a multiply-shift
// so that names differing only in their last bytes spread over the table. Removal shifts
// the following run of slots back, so the table never holds tombstones.
#include "util/name_index.h"

#include <cstdlib>
#include <cstring>

static uint32_t hash_of(const char* name) {
    uint32_t h = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p) {
        h = (h ^ *p) * 16777619u;
    }
    return h;
}

static uint32_t home_of(uint32_t hash, uint32_t capacity) {
    return static_cast<uint32_t>((static_cast<uint64_t>(hash) * 0x9E3779B97F4A7C15ull) >> 32) &
           (capacity - 1);
}

// The slot holding the name, or the free slot where it would go.
static NameIndexSlot* slot_of(const NameIndex& index, const char* name, uint32_t hash) {
    uint32_t i = home_of(hash, index.capacity);
    for (;;) {
        NameIndexSlot* s = &index.slots[i];
        if (s->name == nullptr || (s->hash == hash && std::strcmp(s->name, name) == 0)) return s;
        i = (i + 1) & (index.capacity - 1);
    }
}

static bool grow(NameIndex* index) {
    const uint32_t capacity = index->capacity == 0 ? 64 : index->capacity * 2;
    if (capacity < index->capacity) return false;
    auto* slots = static_cast<NameIndexSlot*>(std::calloc(capacity, sizeof(NameIndexSlot)));
    if (slots == nullptr) return false;
    NameIndex bigger{slots, capacity, index->count};
    for (uint32_t i = 0; i < index->capacity; ++i) {
        const NameIndexSlot& s = index->slots[i];
        if (s.name != nullptr) *slot_of(bigger, s.name, s.hash) = s;
    }
    std::free(index->slots);
    *index = bigger;
    return true;
}

void* name_index_find(const NameIndex& index, const char* name) {
    if (index.count == 0 || name == nullptr) return nullptr;
    return slot_of(index, name, hash_of(name))->record;
}

int name_index_add(NameIndex* index, const char* name, void* record) {
    if ((index->count + 1) * 2 > index->capacity && !grow(index)) return 0;
    const uint32_t hash = hash_of(name);
    NameIndexSlot* s = slot_of(*index, name, hash);
    if (s->name == nullptr) {
        *s = NameIndexSlot{name, record, hash};
        index->count += 1;
    }
    return 1;
}

void name_index_remove(NameIndex* index, const char* name, const void* record) {
    if (index->count == 0) return;
    const uint32_t mask = index->capacity - 1;
    NameIndexSlot* s = slot_of(*index, name, hash_of(name));
    if (s->name == nullptr || s->record != record) return;
    uint32_t hole = static_cast<uint32_t>(s - index->slots);
    *s = NameIndexSlot{};
    index->count -= 1;
    // Moves back every later slot of the run whose home does not lie between the hole and it.
    for (uint32_t i = (hole + 1) & mask; index->slots[i].name != nullptr; i = (i + 1) & mask) {
        const uint32_t home = home_of(index->slots[i].hash, index->capacity);
        const bool stays = ((i - home) & mask) < ((i - hole) & mask);
        if (stays) continue;
        index->slots[hole] = index->slots[i];
        index->slots[i] = NameIndexSlot{};
        hole = i;
    }
}

void name_index_clear(NameIndex* index) {
    std::free(index->slots);
    *index = NameIndex{};
}
