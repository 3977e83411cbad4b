// A hash index beside a list of named records, so that finding a name does not walk the
// list. It maps each name to one record (the first one added under that name) and keeps
// borrowed pointers to the records' own name texts, which must outlive their slots.
// Open addressing with linear probing on a hash of all the name's bytes; the table
// doubles when half full and starts empty (all fields zero).
#pragma once

#include <cstdint>

struct NameIndexSlot {
    const char* name;  // none: the slot is free
    void* record;
    uint32_t hash;
};

struct NameIndex {
    NameIndexSlot* slots;
    uint32_t capacity;  // 0 or a power of two
    uint32_t count;
};

// The record of that name, or none.
void* name_index_find(const NameIndex& index, const char* name);
// Maps the name to the record unless the name is already there (the older record stays);
// 0 when the table cannot grow, 1 otherwise.
int name_index_add(NameIndex* index, const char* name, void* record);
// Takes the name out when it maps to this record.
void name_index_remove(NameIndex* index, const char* name, const void* record);
// Frees the table; the index is then empty.
void name_index_clear(NameIndex* index);
