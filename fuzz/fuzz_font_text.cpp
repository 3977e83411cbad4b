// The overlay font and the text overlay on arbitrary bytes: the first 9 bytes give a
// rectangle (four 16-bit values) and the format, the rest is the text, drawn once with an
// exact count and once through a text record and the draw pass.
#include <cstdint>
#include <cstring>
#include <string>

#include "app/window.h"
#include "fuzz/device.h"
#include "render/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static IDirect3DDevice9* device = [] {
        screen_size_set(128, 64);
        IDirect3DDevice9* created = fuzz_device();
        font_create(created);
        text_buffers_clear();
        text_buffer_alloc(65536);
        return created;
    }();
    if (device == nullptr || overlay_font() == nullptr || size < 9) return 0;

    int16_t sides[4];
    std::memcpy(sides, data, sizeof(sides));
    RECT rect{sides[0], sides[1], sides[2], sides[3]};
    DWORD format = (data[8] & 1) != 0 ? DT_NOCLIP : 0;
    const char* text = reinterpret_cast<const char*>(data + 9);
    const INT count = static_cast<INT>(size - 9);

    device->BeginScene();
    overlay_font()->DrawTextA(nullptr, text, count, &rect, format, 0xFFFFFFFFu);
    std::string terminated(text, static_cast<size_t>(count));
    text_print_at(0, sides[0], sides[1], 0x80FF8040u, "%s", terminated.c_str());
    text_draw(device, 0);
    device->EndScene();
    return 0;
}
