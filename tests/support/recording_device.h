// A device wrapper for tests: it forwards every IDirect3DDevice9 call to a real device
// and records each call, in order, with its arguments (states, values, texture pointers,
// and copies of vertex and index data), so tests can check the calls and their order.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace test {

struct DeviceCall {
    std::string name;              // the method's name, e.g. "SetRenderState"
    std::vector<uint64_t> args;    // integer and pointer arguments in order (see text())
    float z = 0.0f;                // Clear's z
    std::vector<uint8_t> vertices; // DrawIndexedPrimitiveUP: bytes of vertices 0 .. min + count
    std::vector<uint32_t> indices; // DrawIndexedPrimitiveUP: the indices of every primitive
    D3DPRESENT_PARAMETERS params{};  // Reset's parameters
    HRESULT result = 0;

    // "SetRenderState(27,1)", "SetTexture(0,tex)", "Clear(0,null,1,0xFF000000,0)": values
    // above 0xFFFF in hexadecimal, pointers as "null" or "ptr" ("tex" for SetTexture), so
    // a call list compares as text.
    std::string text() const;

    // The recorded vertices as records of the caller's vertex type (stride as passed).
    template <typename Vertex>
    std::vector<Vertex> vertices_as() const {
        std::vector<Vertex> out;
        size_t stride = args.size() > 6 ? static_cast<size_t>(args[6]) : sizeof(Vertex);
        for (size_t off = 0; stride >= sizeof(Vertex) && off + sizeof(Vertex) <= vertices.size();
             off += stride) {
            Vertex v;
            std::memcpy(&v, vertices.data() + off, sizeof(Vertex));
            out.push_back(v);
        }
        return out;
    }
};

class RecordingDevice final : public IDirect3DDevice9 {
public:
    // Holds one reference to the real device for as long as the wrapper lives; the
    // wrapper starts with one reference of its own.
    explicit RecordingDevice(IDirect3DDevice9* real);

    IDirect3DDevice9* real() const { return real_; }
    const std::vector<DeviceCall>& calls() const { return calls_; }
    void clear() { calls_.clear(); }
    // Every call's text(), in order, optionally only the calls with one of these names.
    std::vector<std::string> texts(const std::vector<std::string>& only = {}) const;
    int count(const std::string& name) const;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT TestCooperativeLevel() override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND override_window,
                    const RGNDATA* dirty) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_vertex_index,
                                   UINT vertex_count, UINT primitive_count, const void* indices,
                                   D3DFORMAT index_format, const void* vertices,
                                   UINT vertex_stride) override;

private:
    ~RecordingDevice() override;
    HRESULT record(const char* name, std::vector<uint64_t> args, HRESULT result);

    IDirect3DDevice9* real_;
    ULONG refs_ = 1;
    std::vector<DeviceCall> calls_;
};

}  // namespace test
