#include "resources/texture_registry.h"

TextureRegistry& texture_registry() { static TextureRegistry instance{}; return instance; }
void texture_registry_init() {}
void texture_registry_shutdown() {}
TextureEntry* texture_load(IDirect3DDevice9*, const char*) { return nullptr; }
TextureEntry* texture_load_file(const char*) { return nullptr; }
TextureEntry* texture_load_memory(IDirect3DDevice9*, const void*, uint32_t, const char*) { return nullptr; }
TextureEntry* texture_create(IDirect3DDevice9*, const char*, int32_t, int32_t, D3DFORMAT) { return nullptr; }
TextureEntry* texture_find(const char*) { return nullptr; }
void registry_mark(RegistryMark*) {}
void registry_release_to(RegistryMark*) {}
uint32_t name_hash(const char*) { return 0; }
void path_base_name(char*, const char*) {}
