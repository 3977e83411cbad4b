// The variable store: a singly linked list in order of creation, every name and value on
// the heap. Beside the list a tail pointer makes appending constant and a name index makes
// finding a name constant (expected), so a file of many variables loads in linear time. The file is written with "%s\t%d\t" and "%d", "%f"
// (the float widened to double) or "%s", and read back as white-space-separated tokens.
// Tokens longer than 4095 characters are cut to their first 4095 and the rest of the token
// is skipped, so a long name or text never spills into the next field.
#include "util/var_store.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/win32.h"
#include "util/name_index.h"

static constexpr size_t VAR_TOKEN_MAX = 4095;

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

// The variable of a name with the given type and a fresh value of the given bytes, or none.
static Variable* set_value(const char* name, int32_t type, const void* bytes, size_t size) {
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

void var_set_int(const char* name, int32_t value) { set_value(name, VAR_INT, &value, sizeof value); }
void var_set_real(const char* name, float value) { set_value(name, VAR_REAL, &value, sizeof value); }

const char* var_set_text(const char* name, const char* text) {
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
    } while (c != EOF && std::isspace(c));
    if (c == EOF) return false;
    size_t n = 0;
    for (; c != EOF && !std::isspace(c); c = std::fgetc(f)) {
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

int var_store_load(const char* path, const VarDefault* defaults, int count) {
    char* name = static_cast<char*>(std::malloc(VAR_TOKEN_MAX + 1));
    char* text = static_cast<char*>(std::malloc(VAR_TOKEN_MAX + 1));
    std::free(g_store.path);
    g_store.path = copy_text(path);
    if (name != nullptr && text != nullptr) {
        if (FILE* f = crt::fopen(path, "r")) {
            read_variables(f, name, text);
            std::fclose(f);
        }
    }
    std::free(name);
    std::free(text);
    for (int i = 0; i < count; ++i) {
        const VarDefault& d = defaults[i];
        if (var_find(d.name) != nullptr) continue;
        if (d.type == VAR_INT) var_set_int(d.name, *static_cast<const int32_t*>(d.value));
        if (d.type == VAR_REAL) var_set_real(d.name, *static_cast<const float*>(d.value));
        if (d.type == VAR_TEXT) var_set_text(d.name, static_cast<const char*>(d.value));
    }
    return var_store_save();
}

int var_store_save() {
    if (g_store.path == nullptr) return 0;
    FILE* f = crt::fopen(g_store.path, "w");
    if (f == nullptr) return 0;
    bool ok = true;
    for (const Variable* v = g_store.first; v && ok; v = v->next) {
        if (v->value == nullptr) continue;  // made by var_add and never set: nothing to write
        int n = std::fprintf(f, "%s\t%d\t", v->name, static_cast<int>(v->type));
        if (v->type == VAR_INT) {
            n = n < 0 ? n : std::fprintf(f, "%d\n", *static_cast<const int32_t*>(v->value));
        } else if (v->type == VAR_REAL) {
            n = n < 0 ? n : std::fprintf(f, "%f\n", static_cast<double>(*static_cast<const float*>(v->value)));
        } else {
            n = n < 0 ? n : std::fprintf(f, "%s\n", static_cast<const char*>(v->value));
        }
        ok = n >= 0;
    }
    if (std::ferror(f)) ok = false;
    if (std::fclose(f) != 0) ok = false;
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
