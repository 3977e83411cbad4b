#include "app/settings.h"

void settings_load(const char*) {}
const char* settings_get_text(const char*) { return nullptr; }
int settings_get_int(const char*, int32_t*) { return 0; }
void settings_end() {}
