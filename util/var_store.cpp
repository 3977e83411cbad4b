// The variable store: a singly linked list in order of creation, every name and value on
// the heap. Beside the list a tail pointer makes appending constant and a name index makes
// finding a name constant (expected), so a file of many variables loads in linear time. The file is written with "%s\t%d\t" and "%d", "%f"
// (the float widened to double) or "%s", and read back as white-space-separated tokens.
// Tokens longer than 4095 characters are cut to their first 4095 and the rest of the token
// is skipped, so a long name or text never spills into the next field.
//
// Every value a setter accepts reads back the same after a save and a load:
// - a name or text must be one token of the file: 1 to 4095 bytes, none of them white space
//   (space, tab, line feed, vertical tab, form feed, carriage return) or Ctrl-Z (which ends
//   a text-mode file on Windows); setters refuse any other with a failing result;
// - a real must be finite; it is written "%f" when that reads back as the same float, else
//   "%.9g", which always does (0.0000001 is written 1.00000001e-07, not 0.000000);
// - a save writes "<file>.new" beside the file the path leads to (a link's target, so that
//   the link stays and the rename never crosses file systems), gives it that file's mode
//   before anything is written, and renames it over the file, so a save that fails (a full
//   disk, a file size limit) leaves the last good file whole and no ".new" behind.
// A load writes the file back only when it read it whole, or there is none: a file that
// exists but cannot be opened, gives a read error, or holds a Ctrl-Z before its end (text
// mode stops there, so the rest would be lost) stays as it is, the store holding what was
// read and the defaults.
#include "util/var_store.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/win32.h"
#include "util/name_index.h"

static constexpr size_t VAR_TOKEN_MAX = 4095;
static constexpr char CTRL_Z = 0x1A;

static VarStore g_store;
static Variable* g_last;     // the list's tail; none when empty
static NameIndex g_by_name;  // every variable by name

VarStore& var_store() { return g_store; }

static char* copy_text(const char* text) {
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy != nullptr) std::memcpy(copy, text, n);
    return copy;
}

Variable* var_find(const char* name) { return static_cast<Variable*>(name_index_find(g_by_name, name)); }

Variable* var_add(const char* name) {
    auto* v = static_cast<Variable*>(std::calloc(1, sizeof(Variable)));
    if (v == nullptr) return nullptr;
    v->name = copy_text(name);
    if (v->name == nullptr || !name_index_add(&g_by_name, v->name, v)) {
        std::free(v->name);
        std::free(v);
        return nullptr;
    }
    if (g_last != nullptr) g_last->next = v;
    else g_store.first = v;
    g_last = v;
    return v;
}

static bool is_separator(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// True when the text is one token the reader takes back whole.
static bool is_token(const char* text) {
    size_t n = 0;
    for (; text[n] != '\0'; ++n) {
        if (n == VAR_TOKEN_MAX || is_separator(text[n]) || text[n] == CTRL_Z) return false;
    }
    return n > 0;
}

// The variable of a name with the given type and a fresh value of the given bytes, or none.
static Variable* set_value(const char* name, int32_t type, const void* bytes, size_t size) {
    if (!is_token(name)) return nullptr;
    Variable* v = var_find(name);
    if (v == nullptr) v = var_add(name);
    if (v == nullptr) return nullptr;
    void* value = std::malloc(size);
    if (value == nullptr) return nullptr;
    std::memcpy(value, bytes, size);
    std::free(v->value);
    v->type = type;
    v->value = value;
    return v;
}

int var_set_int(const char* name, int32_t value) {
    return set_value(name, VAR_INT, &value, sizeof value) != nullptr ? 1 : 0;
}

int var_set_real(const char* name, float value) {
    if (!std::isfinite(value)) return 0;
    return set_value(name, VAR_REAL, &value, sizeof value) != nullptr ? 1 : 0;
}

const char* var_set_text(const char* name, const char* text) {
    if (!is_token(text)) return nullptr;
    Variable* v = set_value(name, VAR_TEXT, text, std::strlen(text) + 1);
    return v != nullptr ? static_cast<const char*>(v->value) : nullptr;
}

static const Variable* typed(const char* name, int32_t type) {
    const Variable* v = var_find(name);
    return v != nullptr && v->type == type && v->value != nullptr ? v : nullptr;
}

int var_get_int(const char* name, int32_t* out) {
    const Variable* v = typed(name, VAR_INT);
    if (v == nullptr) return 0;
    if (out != nullptr) std::memcpy(out, v->value, sizeof *out);
    return 1;
}

int var_get_real(const char* name, float* out) {
    const Variable* v = typed(name, VAR_REAL);
    if (v == nullptr) return 0;
    if (out != nullptr) std::memcpy(out, v->value, sizeof *out);
    return 1;
}

const char* var_get_text(const char* name) {
    const Variable* v = typed(name, VAR_TEXT);
    return v != nullptr ? static_cast<const char*>(v->value) : nullptr;
}

// Reads one white-space-separated token into buffer (4096 bytes), cut as described above;
// false at the end of the file.
static bool read_token(FILE* f, char* buffer) {
    int c;
    do {
        c = std::fgetc(f);
    } while (c != EOF && is_separator(c));
    if (c == EOF) return false;
    size_t n = 0;
    for (; c != EOF && !is_separator(c); c = std::fgetc(f)) {
        if (n < VAR_TOKEN_MAX) buffer[n++] = static_cast<char>(c);
    }
    if (c != EOF) std::ungetc(c, f);
    buffer[n] = '\0';
    return true;
}

// Reads the variables of an open file; a line cut short by the end of the file is ignored.
static void read_variables(FILE* f, char* name, char* text) {
    while (read_token(f, name)) {
        int32_t type = 0;
        int got = std::fscanf(f, "%d", &type);
        if (got == EOF) return;
        if (got == 0) type = VAR_INT;  // not a number: type 0, the token stays unread
        if (type == VAR_INT) {
            int32_t value = 0;
            got = std::fscanf(f, "%d", &value);
            if (got == EOF) return;
            var_set_int(name, got == 1 ? value : 0);
        } else if (type == VAR_REAL) {
            float value = 0.0f;
            got = std::fscanf(f, "%f", &value);
            if (got == EOF) return;
            var_set_real(name, got == 1 ? value : 0.0f);
        } else if (type == VAR_TEXT) {
            if (!read_token(f, text)) return;
            var_set_text(name, text);
        }
        // Any other type has no value: the next token is the next name.
    }
}

// Whether text mode reads the whole file: every byte reads, and no Ctrl-Z comes before the last.
static bool text_mode_reads_whole(const char* path) {
    FILE* f = crt::fopen(path, "rb");
    if (f == nullptr) return false;
    bool ended = false;
    bool whole = true;
    char block[4096];
    for (size_t n; whole && (n = std::fread(block, 1, sizeof block, f)) > 0;) {
        for (size_t i = 0; i < n && whole; ++i) {
            whole = !ended;
            ended = block[i] == CTRL_Z;
        }
    }
    whole = whole && std::ferror(f) == 0;
    std::fclose(f);
    return whole;
}

// Reads the file into the store (nothing without the buffers); true when it may be written
// over: it was read whole, or there is none.
static bool read_file(const char* path, char* name, char* text) {
    FILE* f = crt::fopen(path, "r");
    if (f == nullptr) return errno == ENOENT;
    bool whole = name != nullptr && text != nullptr;
    if (whole) read_variables(f, name, text);
    whole = whole && std::ferror(f) == 0;
    std::fclose(f);
    return whole && text_mode_reads_whole(path);
}

int var_store_load(const char* path, const VarDefault* defaults, int count) {
    char* name = static_cast<char*>(std::malloc(VAR_TOKEN_MAX + 1));
    char* text = static_cast<char*>(std::malloc(VAR_TOKEN_MAX + 1));
    char* remembered = copy_text(path);  // before the old copy goes: path may be that copy
    std::free(g_store.path);
    g_store.path = remembered;
    const bool may_save = remembered != nullptr && read_file(remembered, name, text);
    std::free(name);
    std::free(text);
    for (int i = 0; i < count; ++i) {
        const VarDefault& d = defaults[i];
        if (var_find(d.name) != nullptr) continue;
        if (d.type == VAR_INT) var_set_int(d.name, *static_cast<const int32_t*>(d.value));
        if (d.type == VAR_REAL) var_set_real(d.name, *static_cast<const float*>(d.value));
        if (d.type == VAR_TEXT) var_set_text(d.name, static_cast<const char*>(d.value));
    }
    return may_save ? var_store_save() : 0;
}

// Writes a real so that the reader's "%f" takes back exactly the same float.
static int write_real(FILE* f, float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    float back = 0.0f;
    if (std::sscanf(text, "%f", &back) != 1 || std::memcmp(&back, &value, sizeof value) != 0) {
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    }
    return std::fprintf(f, "%s\n", text);
}

static bool write_variables(FILE* f) {
    for (const Variable* v = g_store.first; v; v = v->next) {
        if (v->value == nullptr) continue;  // made by var_add and never set: nothing to write
        int n = std::fprintf(f, "%s\t%d\t", v->name, static_cast<int>(v->type));
        if (n < 0) return false;
        if (v->type == VAR_INT) {
            n = std::fprintf(f, "%d\n", *static_cast<const int32_t*>(v->value));
        } else if (v->type == VAR_REAL) {
            n = write_real(f, *static_cast<const float*>(v->value));
        } else {
            n = std::fprintf(f, "%s\n", static_cast<const char*>(v->value));
        }
        if (n < 0) return false;
    }
    return true;
}

int var_store_save() {
    if (g_store.path == nullptr) return 0;
    const std::string target = crt::link_target(g_store.path);
    const std::string fresh = target + ".new";
    FILE* f = crt::fopen(fresh.c_str(), "w");
    if (f == nullptr) return 0;
    bool ok = crt::copy_mode(target.c_str(), fresh.c_str()) == 0 && write_variables(f) && !std::ferror(f);
    ok = std::fclose(f) == 0 && ok;
    ok = ok && MoveFileExA(fresh.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) crt::remove(fresh.c_str());
    return ok ? 1 : 0;
}

void var_store_release() {
    for (Variable* v = g_store.first; v;) {
        Variable* next = v->next;
        std::free(v->value);
        std::free(v->name);
        std::free(v);
        v = next;
    }
    g_store.first = nullptr;
    g_last = nullptr;
    name_index_clear(&g_by_name);
    std::free(g_store.path);
    g_store.path = nullptr;
}
