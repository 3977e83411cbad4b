// The recording device wrapper: forward, then record.
#include "tests/support/recording_device.h"

#include <algorithm>
#include <cstdio>

namespace test {

namespace {

// Turns an address into a number, so that pointers and integers share one argument list. The
// number is for comparing only and keeps nothing alive.
uint64_t ptr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Which arguments of a call are pointers, by position, for text().
bool is_pointer_arg(const std::string& name, size_t i) {
    if (name == "SetTexture") return i == 1;
    if (name == "SetVertexShader") return i == 0;
    if (name == "Present") return true;
    if (name == "Clear") return i == 1;
    if (name == "Reset") return i == 0;
    if (name == "DrawIndexedPrimitiveUP") return i == 4;
    return false;
}

}  // namespace

std::string DeviceCall::text() const {
    std::string out = name + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) out += ",";
        if (is_pointer_arg(name, i)) {
            // Addresses differ between runs, so only null or non-null reaches the text. Otherwise
            // expected call lists could not be written down.
            out += args[i] == 0 ? "null" : (name == "SetTexture" ? "tex" : "ptr");
        } else if (args[i] > 0xFFFF) {
            // 65535 is printed in decimal and 65536 as 0x10000. The longest result, 0x and sixteen
            // digits, fits the buffer.
            char hex[24];
            std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(args[i]));
            out += hex;
        } else {
            out += std::to_string(args[i]);
        }
    }
    return out + ")";
}

RecordingDevice::RecordingDevice(IDirect3DDevice9* real) : real_(real) { real_->AddRef(); }

RecordingDevice::~RecordingDevice() { real_->Release(); }

std::vector<std::string> RecordingDevice::texts(const std::vector<std::string>& only) const {
    std::vector<std::string> out;
    for (const DeviceCall& c : calls_) {
        // An empty filter lets all calls through.
        if (only.empty() || std::find(only.begin(), only.end(), c.name) != only.end())
            out.push_back(c.text());
    }
    return out;
}

int RecordingDevice::count(const std::string& name) const {
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                          [&](const DeviceCall& c) { return c.name == name; }));
}

// Callers pass the real call as an argument, so it has finished before this body runs, and the
// entry is appended afterwards. The device's result is handed back unchanged, so failures reach
// the code under test.
HRESULT RecordingDevice::record(const char* name, std::vector<uint64_t> args, HRESULT result) {
    DeviceCall call;
    call.name = name;
    call.args = std::move(args);
    call.result = result;
    calls_.push_back(std::move(call));
    return result;
}

ULONG RecordingDevice::AddRef() { return ++refs_; }

// The count is kept in a local because the members are gone after the delete. The destructor is
// private, so the wrapper must live on the heap and end through this method, which also drops its
// reference to the real device.
ULONG RecordingDevice::Release() {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT RecordingDevice::TestCooperativeLevel() {
    return record("TestCooperativeLevel", {}, real_->TestCooperativeLevel());
}

HRESULT RecordingDevice::Reset(D3DPRESENT_PARAMETERS* params) {
    // Direct3D may write actual values back into the structure during Reset, so the caller's
    // request is copied first. It is attached to the entry that record has just appended; a null
    // pointer leaves it zeroed.
    D3DPRESENT_PARAMETERS given{};
    if (params != nullptr) given = *params;
    HRESULT r = record("Reset", {ptr(params)}, real_->Reset(params));
    calls_.back().params = given;
    return r;
}

HRESULT RecordingDevice::Present(const RECT* source, const RECT* dest, HWND override_window,
                                 const RGNDATA* dirty) {
    return record("Present", {ptr(source), ptr(dest), ptr(override_window), ptr(dirty)},
                  real_->Present(source, dest, override_window, dirty));
}

HRESULT RecordingDevice::GetDeviceCaps(D3DCAPS9* caps) {
    // Output pointers are left out of the recorded arguments here, and likewise for the render
    // target and texture creation below.
    return record("GetDeviceCaps", {}, real_->GetDeviceCaps(caps));
}

HRESULT RecordingDevice::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    return record("GetRenderTarget", {index}, real_->GetRenderTarget(index, surface));
}

HRESULT RecordingDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                       D3DFORMAT format, D3DPOOL pool,
                                       IDirect3DTexture9** texture, HANDLE* shared) {
    return record("CreateTexture", {width, height, levels, usage, format, pool},
                  real_->CreateTexture(width, height, levels, usage, format, pool, texture, shared));
}

HRESULT RecordingDevice::BeginScene() { return record("BeginScene", {}, real_->BeginScene()); }

HRESULT RecordingDevice::EndScene() { return record("EndScene", {}, real_->EndScene()); }

HRESULT RecordingDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color,
                               float z, DWORD stencil) {
    HRESULT r = record("Clear", {count, ptr(rects), flags, color, stencil},
                       real_->Clear(count, rects, flags, color, z, stencil));
    // The depth is a float and does not belong in the integer list, so it goes into its own field
    // of the newest entry. As a result text() does not show it.
    calls_.back().z = z;
    return r;
}

HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    return record("SetRenderState", {state, value}, real_->SetRenderState(state, value));
}

HRESULT RecordingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                              DWORD value) {
    return record("SetTextureStageState", {stage, type, value},
                  real_->SetTextureStageState(stage, type, value));
}

HRESULT RecordingDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    return record("SetSamplerState", {sampler, type, value},
                  real_->SetSamplerState(sampler, type, value));
}

HRESULT RecordingDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    // Only the address is noted and no reference is taken, so a recorded texture may already be
    // released when a test looks at it.
    return record("SetTexture", {stage, ptr(texture)}, real_->SetTexture(stage, texture));
}

HRESULT RecordingDevice::SetVertexShader(IDirect3DVertexShader9* shader) {
    return record("SetVertexShader", {ptr(shader)}, real_->SetVertexShader(shader));
}

HRESULT RecordingDevice::SetFVF(DWORD fvf) { return record("SetFVF", {fvf}, real_->SetFVF(fvf)); }

HRESULT RecordingDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_vertex_index,
                                                UINT vertex_count, UINT primitive_count,
                                                const void* indices, D3DFORMAT index_format,
                                                const void* vertices, UINT vertex_stride) {
    DeviceCall call;
    call.name = "DrawIndexedPrimitiveUP";
    // The vertex pointer is left out, which puts the stride at position 6, where vertices_as reads
    // it. The indices stay at position 4, as is_pointer_arg expects.
    call.args = {type,         min_vertex_index, vertex_count, primitive_count, ptr(indices),
                 index_format, vertex_stride};
    // Copied before the call, as the caller's buffers may change afterwards.
    size_t index_count = type == D3DPT_TRIANGLELIST ? 3 * size_t{primitive_count}
                         : type == D3DPT_TRIANGLESTRIP || type == D3DPT_TRIANGLEFAN
                             ? size_t{primitive_count} + 2
                             : 0;
    // Two triangles need 6 indices as a list but 4 as a strip or fan. Other primitive types get a
    // count of 0, so no indices are recorded for them.
    if (indices != nullptr) {
        for (size_t i = 0; i < index_count; ++i) {
            // Both index widths are widened to 32 bits, so tests need not care which was used. A
            // format other than D3DFMT_INDEX32 is read as 16-bit.
            call.indices.push_back(index_format == D3DFMT_INDEX32
                                       ? static_cast<const uint32_t*>(indices)[i]
                                       : static_cast<const uint16_t*>(indices)[i]);
        }
    }
    if (vertices != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(vertices);
        // The copy starts at vertex 0, not at the minimum index, so the recorded indices can be
        // used on it directly. A minimum of 2, a count of 4 and a stride of 20 give 6 * 20 = 120
        // bytes.
        call.vertices.assign(bytes, bytes + size_t{vertex_stride} * (size_t{min_vertex_index} + vertex_count));
    }
    call.result = real_->DrawIndexedPrimitiveUP(type, min_vertex_index, vertex_count,
                                                primitive_count, indices, index_format, vertices,
                                                vertex_stride);
    calls_.push_back(std::move(call));
    return calls_.back().result;
}

}  // namespace test
