// The D3DX 9 calls the subsystems make: texture loading from image files (PNG, JPEG,
// BMP) and the overlay font. Images with alpha load as A8R8G8B8, others as X8R8G8B8;
// D3DX_DEFAULT sides become the next power of two (capped at the device maximum) and the
// image is resampled into the texture. Bad data fails with a negative result and makes
// no texture. On Windows these are the real D3DX 9 calls.
#pragma once

#include "platform/d3d9/d3d9.h"

#ifdef _WIN32

#include <d3dx9.h>

#else

#define D3DX_DEFAULT 0xFFFFFFFFu
#define D3DX_DEFAULT_NONPOW2 0xFFFFFFFEu
#define D3DX_FROM_FILE 0xFFFFFFFDu

#define D3DX_FILTER_NONE 0x00000001u
#define D3DX_FILTER_POINT 0x00000002u
#define D3DX_FILTER_LINEAR 0x00000003u
#define D3DX_FILTER_TRIANGLE 0x00000004u
#define D3DX_FILTER_BOX 0x00000005u
#define D3DX_FILTER_MIRROR_U 0x00010000u
#define D3DX_FILTER_MIRROR_V 0x00020000u
#define D3DX_FILTER_MIRROR_W 0x00040000u
#define D3DX_FILTER_MIRROR 0x00070000u

#define D3DXERR_INVALIDDATA static_cast<HRESULT>(0x88760B59u)

enum D3DXIMAGE_FILEFORMAT : DWORD {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
};

struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

struct ID3DXSprite;

struct ID3DXFont : IUnknown {
    // Draws count bytes of text (code page 932; count -1: up to the zero byte) from the
    // rectangle's top-left corner, clipped to the rectangle unless DT_NOCLIP is given;
    // returns the height of the lines laid out, 0 for an empty text.
    virtual INT DrawTextA(ID3DXSprite* sprite, LPCSTR text, INT count, LPRECT rect,
                          DWORD format, D3DCOLOR color) = 0;
};

using LPD3DXFONT = ID3DXFont*;

HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, LPCSTR path, UINT width,
                                     UINT height, UINT mip_levels, DWORD usage,
                                     D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                     DWORD mip_filter, D3DCOLOR color_key,
                                     D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                     IDirect3DTexture9** texture);

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, LPCVOID data,
                                            UINT size, UINT width, UINT height,
                                            UINT mip_levels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, DWORD filter, DWORD mip_filter,
                                            D3DCOLOR color_key, D3DXIMAGE_INFO* info,
                                            PALETTEENTRY* palette,
                                            IDirect3DTexture9** texture);

HRESULT D3DXCreateFontA(IDirect3DDevice9* device, INT height, UINT width, UINT weight,
                        UINT mip_levels, BOOL italic, DWORD charset, DWORD output_precision,
                        DWORD quality, DWORD pitch_and_family, LPCSTR face_name,
                        ID3DXFont** font);

#endif  // _WIN32
