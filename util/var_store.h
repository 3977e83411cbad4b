// The typed variable store: named integers, reals and texts kept in a list and persisted
// in a text file, one "name<TAB>type<TAB>value" line per variable. Loading merges a table
// of defaults for names missing from the file and writes the merged set back at once.
// Names and texts are byte strings compared exactly; in the file they are single tokens, so
// setters refuse (with a failing result, changing nothing) a name or text that is empty,
// holds white space or Ctrl-Z, or is longer than 4095 bytes, and a real that is not finite:
// whatever a setter accepts reads back the same after a save and a load.
// Not thread-safe: meant for the main thread.
#pragma once

#include <cstdint>

enum VarType : int32_t { VAR_INT = 0, VAR_REAL = 1, VAR_TEXT = 2 };

struct Variable {
    char* name;      // owned copy; unique in the store
    int32_t type;    // VAR_INT, VAR_REAL or VAR_TEXT
    void* value;     // owned: an int32_t, a float or a NUL-terminated text, by type; none at first
    Variable* next;  // in order of creation
};

struct VarStore {
    char* path;       // the file of the last load; none before
    Variable* first;  // none when empty
};

// One entry of a caller's defaults: value points at an int32_t, a float, or is the text.
struct VarDefault {
    const char* name;
    int32_t type;
    const void* value;
};

// The one store.
VarStore& var_store();

// Remembers the path, reads the file (when it opens), adds the missing defaults and saves;
// returns what the save returns. A file that exists but cannot be read whole (it does not
// open, a read fails, or a Ctrl-Z comes before its end) is not saved over: the store keeps
// what was read and the defaults, and the result is 0.
int var_store_load(const char* path, const VarDefault* defaults, int count);
// Writes every variable to "<file>.new" beside the file the remembered path leads to (a
// link's target) and renames it over that file, keeping the file's mode: 1, or 0 when
// there is no path or the new file cannot be written whole (the old file then stays).
int var_store_save();
// Frees every variable and the remembered path.
void var_store_release();

// Setters: 1 when stored, 0 when refused (see above) or out of memory.
int var_set_int(const char* name, int32_t value);
int var_get_int(const char* name, int32_t* out);  // 1 with the value for a VAR_INT, else 0
int var_set_real(const char* name, float value);
int var_get_real(const char* name, float* out);   // 1 with the value for a VAR_REAL, else 0
const char* var_set_text(const char* name, const char* text);  // the stored copy, or none
const char* var_get_text(const char* name);  // the text of a VAR_TEXT, else none

// The variable of that name, or none.
Variable* var_find(const char* name);
// Appends a variable with a copy of the name, type 0 and no value.
Variable* var_add(const char* name);
